// SPDX-License-Identifier: MIT
#include "programs/common/info_options.h"

#include <cstring>

#include "core/console.h"
#include "core/string.h"
#include "tools/version.h"

namespace Ostrak {

InfoOption infoOption(int argc, char** argv) {
    if (argc < 2) return InfoOption::None;
    if (std::strcmp(argv[1], "--help") == 0) return InfoOption::Help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoOption::Version;
    return InfoOption::None;
}

int answerInfoOption(InfoOption option, const ProgramInfo& info) {
    if (option == InfoOption::Help) {
        Print(info.help);
        return 0;
    }
    // The first line is what version readers take: the program's name and the
    // release it belongs to.
    String text(info.name);
    text.append(" ").append(OSTRAK_VERSION);
    if (info.patchVersion != nullptr) text.append(" (Patch ").append(info.patchVersion).append(")");
    PrintPlain(text.append("\n"));
    return 0;
}

}  // namespace Ostrak
