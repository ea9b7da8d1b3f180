// SPDX-License-Identifier: MIT
// vorna_undub: restores the Japanese voices, videos and subtitles on the two discs of
// Vorna (US or already translated to French) and writes the new images into the
// folder "Undub_patched". The optional argument names the folder that holds the
// discs; the package "jap_data.dat", a separate track-2 file and the output folder
// are always taken from the current folder. Exit status 0 after success, 1 after a
// failure.
#include "core/console.h"
#include "platform/folder.h"
#include "programs/common/info_options.h"
#include "programs/common/run_guard.h"
#include "programs/vorna_undub/undub_run.h"

using namespace Ostrak;
using namespace Ostrak::Undub;

int main(int argc, char** argv) {
    setMessageMode(MessageMode::Bilingual);
    // A folder that happens to be named "--help" is still a folder to search.
    if (const InfoOption option = infoOption(argc, argv);
        option != InfoOption::None && !Platform::isFolder(argv[1])) {
        const bool french = GetLanguage() == kLanguageFrench;
        return answerInfoOption(
            option, {"vorna_undub", nullptr, french ? Text::help.french : Text::help.english});
    }
    UndubRun run;
    if (argc > 1) run.searchFolder = argv[1];
    const bool alone = lockRunFolder(false);
    print(Text::banner);
    if (!alone) {
        fail(run.outputs, Text::runBusy);
        return 1;
    }

    if (!checkPackage(run)) return 1;
    if (!findDiscs(run) || !findSeparateTrack2(run) || !claimOutputs(run)) return 1;
    chooseCatalogue(run);
    if (!buildArchive(run)) return 1;                       // step 1
    if (!replaceFiles(run) || !writeImages(run)) return 1;  // step 2

    print(Text::success);
    waitForEnter();
    return 0;
}
