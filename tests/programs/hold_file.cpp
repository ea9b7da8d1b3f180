// SPDX-License-Identifier: MIT
// Holds a file open the way the programs open theirs (exclusively: share mode 0 on
// Windows, an flock on POSIX) until a line or the end comes on standard input, as
// another program holding a player's file would: "hold_file PATH". Prints "held" once
// the file is open; exit status 1 when it cannot be opened.
#include <cstdio>

#include "platform/file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Ostrak::Platform::File file;
    if (!file.open(argv[1], Ostrak::Platform::OpenMode::Read, false)) return 1;
    std::puts("held");
    std::fflush(stdout);
    std::getchar();
    return 0;
}
