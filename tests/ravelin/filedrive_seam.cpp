// SPDX-License-Identifier: MIT
// Puts drives backed by image files of the current folder in place of the machine's
// drives as soon as the library is loaded (see native/ravelin/filedrive.h).
#include "native/ravelin/filedrive.h"

namespace {

Ostrak::Ravelin::FileCdDrives fileDrives(".");

struct Install {
    Install() { Ostrak::Platform::setCdDrives(&fileDrives); }
} install;

}  // namespace
