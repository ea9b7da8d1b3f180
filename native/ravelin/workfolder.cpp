// SPDX-License-Identifier: MIT
#include "native/ravelin/workfolder.h"

#include <cctype>
#include <cstdio>

namespace Ostrak::Ravelin {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// ".." and the forms Win32 reads as ".." once it strips trailing dots and spaces
// ("...", ".. ").
bool climbsUp(const std::string& component) {
    std::size_t dots = 0;
    for (char c : component) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

// Win32 opens its devices (CON, NUL, COM1, ...) under these names in every folder,
// whatever extension follows.
bool namesDevice(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (base == device) return true;
    }
    bool numbered =
        base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    return numbered && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool isNameInsideFolder(const std::string& name) {
    if (name.empty() || isSeparator(name[0])) return false;
    // A colon names a drive ("C:x") or a stream on Windows; neither stays inside.
    if (name.find(':') != std::string::npos) return false;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        std::string component = name.substr(begin, end - begin);
        if (climbsUp(component) || namesDevice(component)) return false;
        begin = end + 1;
    }
    return true;
}

bool reachName(const std::string& folder, const std::string& name, Place& place) {
    if (!isNameInsideFolder(name) || !place.folder.open(folder.c_str())) return false;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = name.find_first_of("\\/", begin);
        std::string component = name.substr(begin, end == std::string::npos ? end : end - begin);
        if (end == std::string::npos) {
            place.leaf = component;
            return !component.empty() && component != ".";
        }
        // "a//b" and "a/./b" name a/b.
        if (!component.empty() && component != ".") {
            Platform::FolderHandle child;
            if (!child.openChild(place.folder, component)) return false;
            place.folder = std::move(child);
        }
        begin = end + 1;
    }
}

std::string numberedName(int index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", index);
    return digits;
}

std::string numberedPath(const std::string& folder, int index) {
    return folder + "\\" + numberedName(index);
}

}  // namespace Ostrak::Ravelin
