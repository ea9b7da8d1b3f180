// SPDX-License-Identifier: MIT
#include "core/folders.h"

#include <cctype>
#include <string>

#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::FileIo {

namespace {

// A component such as "C:".
bool isDrive(const String& component) {
    return component.size() == 2 && std::isalpha(static_cast<unsigned char>(component.at(0))) &&
           component.at(1) == ':';
}

// Deeper trees make deleteTree fail rather than recurse further.
constexpr std::uint32_t kMaxFolderDepth = 255;

// Removes only the content of folder; the caller removes the folder itself. A failed subtree stops
// the walk at once, while a failed single removal is noted and the walk goes on.
bool deleteTree(const std::string& folder, std::uint32_t level) {
    if (level >= kMaxFolderDepth) return false;
    Platform::FolderListing listing;
    if (!listing.start(folder.c_str())) return false;
    Platform::FolderEntry entry;
    bool removedAll = true;
    while (listing.next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child = folder + "\\" + entry.name;
        if (entry.isFolder) {
            if (entry.name.find('?') != std::string::npos) continue;
            if (!deleteTree(child, level + 1)) return false;
            removedAll = Platform::removeFolder(child.c_str()) && removedAll;
        } else {
            removedAll = Platform::removeFile(child.c_str()) && removedAll;
        }
    }
    return removedAll;
}

}  // namespace

// Only text followed by a "\" is created. For "C:\a\b\", "C:" is passed over, then "C:\a" and
// "C:\a\b" are made. The call comes before && made, so every prefix is still tried after a
// failure.
bool makeFolders(const Dir& path) {
    Dir folders(path);
    if (folders.isFile()) folders.dropFileName();
    const String& text = folders.text();
    bool made = true;
    // Each prefix up to a "\" is one folder to create; the root, drives, "." and ".."
    // already exist.
    String component;
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\') {
            component.appendChar(text.at(i));
            continue;
        }
        const bool existing =
            component.empty() || isDrive(component) || component == "." || component == "..";
        if (!existing) {
            String prefix;
            text.substring(0, i, prefix);
            made = Platform::makeFolder(prefix.c_str()) && made;
        }
        component.clear();
    }
    return made;
}

bool deleteFolder(const Dir& path) {
    // Trailing backslashes are trimmed so the checks get the folder's own name; size > 1 keeps a
    // lone "\".
    std::string folder(path.c_str());
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    if (folder.empty() || !Platform::isFolder(folder.c_str())) return false;
    const bool emptied = deleteTree(folder, 0);
    // The removal comes first so it is tried even when emptying failed.
    return Platform::removeFolder(folder.c_str()) && emptied;
}

Dir copyDestination(const Dir& source, const Dir& target) {
    // A target that is already a file name is used unchanged.
    Dir destination(target);
    if (!destination.isFile()) destination.append(source.fileNamePart());
    return destination;
}

}  // namespace Ostrak::FileIo
