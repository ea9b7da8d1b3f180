// SPDX-License-Identifier: MIT
// The two options every console program and command-line tool answers: "--help"
// prints what the program does and how to run it, "--version" its name and release.
// Either ends the program with status 0 at once: no banner, no search, no file
// touched, no wait for Enter, so that a script (a manual page generator, a package
// check) can ask without a console.
#pragma once

namespace Ostrak {

enum class InfoOption { None, Help, Version };

// The option that argv[1] names ("--help" or "--version"), or None.
InfoOption infoOption(int argc, char** argv);

// What a program prints for the two options. help is Latin-1 text, printed through
// the console's conversion (Print); a program with two languages passes the text of
// the user's.
struct ProgramInfo {
    const char* name;
    const char* patchVersion;  // the version the banner shows, such as "v1.01"; or null
    const char* help;
};

// Prints the answer to option (not None) and returns the exit status, 0.
int answerInfoOption(InfoOption option, const ProgramInfo& info);

}  // namespace Ostrak
