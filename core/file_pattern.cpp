// SPDX-License-Identifier: MIT
#include "core/file_pattern.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::FileIo {

namespace {

// "*" any run, "?" any one character; letters compare without regard to case.
bool wildcardMatch(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (wildcardMatch(pattern + 1, rest)) return true;
            if (*rest == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                             std::tolower(static_cast<unsigned char>(*name));
    return same && wildcardMatch(pattern + 1, name + 1);
}

}  // namespace

bool exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const char* lastSeparator = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') lastSeparator = c;
    }
    const char* name = lastSeparator ? lastSeparator + 1 : path;
    if (std::strpbrk(name, "*?") == nullptr) return Platform::isFile(path);
    // Patterns are bounded by the wildcard matcher's recursion: a name part this long
    // is no pattern any caller writes.
    if (std::strlen(name) > 255) return false;
    const std::string folder = lastSeparator ? std::string(path, lastSeparator + 1) : std::string();
    Platform::FolderListing listing;
    if (!listing.start(folder.empty() ? "." : folder.c_str())) return false;
    Platform::FolderEntry entry;
    while (listing.next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        if (wildcardMatch(name, entry.name.c_str())) return !entry.isFolder;
    }
    return false;
}

}  // namespace Ostrak::FileIo
