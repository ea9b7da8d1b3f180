// SPDX-License-Identifier: MIT
#include "platform/web/volume.h"

#include <emscripten.h>

#include <cstdlib>
#include <vector>

// The calls into the page's volume. Each awaits the member's promise; a member that
// throws counts as a failure.
// NOLINTBEGIN
// clang-format off
EM_ASYNC_JS(int, ostrak_volume_open, (const char* path, int mode, int exclusive), {
    try {
        // exclusive crosses as an int and is turned into a JavaScript boolean. Any thrown error
        // becomes -1, which the C++ side reads as failure.
        return await Module.ostrakVolume.open(UTF8ToString(path), mode, exclusive != 0);
    } catch (e) {
        return -1;
    }
});
EM_ASYNC_JS(void, ostrak_volume_close, (int handle), {
    try {
        // Errors on close are swallowed, since close has no result to report.
        await Module.ostrakVolume.close(handle);
    } catch (e) {
    }
});
EM_ASYNC_JS(double, ostrak_volume_size, (int handle), {
    try {
        return await Module.ostrakVolume.size(handle);
    } catch (e) {
        return -1;
    }
});
// The offset crosses as a double, which is exact for offsets up to 2^53.
EM_ASYNC_JS(int, ostrak_volume_read, (int handle, double position, void* data, int length), {
    try {
        const bytes = await Module.ostrakVolume.read(handle, position, length);
        // The returned bytes are copied into the wasm heap at data, and the count returned is the
        // number actually copied, which can be less than length.
        HEAPU8.set(bytes, data);
        return bytes.length;
    } catch (e) {
        return -1;
    }
});
EM_ASYNC_JS(int, ostrak_volume_write, (int handle, double position, const void* data, int length), {
    try {
        // slice copies the bytes out of the heap, so the volume keeps its own buffer across the
        // await.
        return await Module.ostrakVolume.write(handle, position, HEAPU8.slice(data, data + length));
    } catch (e) {
        return -1;
    }
});
EM_ASYNC_JS(int, ostrak_volume_truncate, (int handle, double length), {
    try {
        // The promise's result is reduced to 1 or 0, and an error gives 0, which is false on the
        // C++ side.
        return (await Module.ostrakVolume.truncate(handle, length)) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_flush, (int handle), {
    try {
        return (await Module.ostrakVolume.flush(handle)) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_kind, (const char* path), {
    try {
        // The answer is one of kMissing, kFile or kFolder, and an error reads as 0, kMissing.
        return await Module.ostrakVolume.kind(UTF8ToString(path));
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_remove, (const char* path), {
    try {
        return (await Module.ostrakVolume.remove(UTF8ToString(path))) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_rename, (const char* from, const char* to), {
    try {
        return (await Module.ostrakVolume.rename(UTF8ToString(from), UTF8ToString(to))) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_make_folder, (const char* path), {
    try {
        return (await Module.ostrakVolume.makeFolder(UTF8ToString(path))) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(int, ostrak_volume_remove_folder, (const char* path), {
    try {
        return (await Module.ostrakVolume.removeFolder(UTF8ToString(path))) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(char*, ostrak_volume_list, (const char* path), {
    try {
        const entries = await Module.ostrakVolume.list(UTF8ToString(path));
        let text = "";
        // Flattens the entries to text, one line each: "d" or "f" followed by the name. This is
        // the form readFolderEntries parses.
        for (const entry of entries) text += (entry.folder ? "d" : "f") + entry.name + "\n";
        const size = lengthBytesUTF8(text) + 1;
        // The text is placed in a malloc'd block on the wasm heap, and Volume::list copies and
        // frees it. An error returns 0, which C++ sees as nullptr.
        const block = _malloc(size);
        stringToUTF8(text, block, size);
        return block;
    } catch (e) {
        return 0;
    }
});
EM_ASYNC_JS(double, ostrak_volume_free_bytes, (), {
    try {
        return await Module.ostrakVolume.freeBytes();
    } catch (e) {
        return -1;
    }
});
EM_JS(int, ostrak_page_is_french, (), {
    const language = typeof navigator === "undefined" ? "" : navigator.language || "";
    return language.slice(0, 2).toLowerCase() === "fr" ? 1 : 0;
});
// clang-format on
// NOLINTEND

namespace Ostrak::Platform::Volume {

namespace {

std::string& currentFolder() {
    // Starts at the root, the folder the page was given; setCurrent replaces it.
    static std::string folder = "/";
    return folder;
}

// Appends the components of path ("\" or "/" separated) to parts, resolving "." and
// ".." (which stops at the root).
void appendComponents(const std::string& path, std::vector<std::string>& parts) {
    std::string part;
    // i runs one past the end so the last component is flushed as if a separator followed. For
    // example, "a/./b/../c" yields the parts a and c.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (part == "..") {
                // ".." at the root is dropped, so "/../x" resolves to "/x".
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += path[i];
        }
    }
}

}  // namespace

std::string absolute(const char* path) {
    std::vector<std::string> parts;
    const std::string text(path);
    // Relative and empty paths start from the current folder, and a leading separator of either
    // kind starts at the root. With current "/out", "cd\x" gives "/out/cd/x" and "\x" gives "/x".
    if (text.empty() || (text[0] != '\\' && text[0] != '/')) appendComponents(current(), parts);
    appendComponents(text, parts);
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    // No parts left means the root.
    return result.empty() ? "/" : result;
}

const std::string& current() { return currentFolder(); }

void setCurrent(std::string folder) { currentFolder() = std::move(folder); }

std::string child(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash at the root: child("/", "a") gives "/a", and child("/out", "a") gives
    // "/out/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

int open(const std::string& path, int mode, bool exclusive) {
    return ostrak_volume_open(path.c_str(), mode, exclusive ? 1 : 0);
}

void close(int handle) { ostrak_volume_close(handle); }

double size(int handle) { return ostrak_volume_size(handle); }

int read(int handle, std::uint64_t position, void* data, std::size_t length) {
    // The cast to int keeps the value for File's reads and writes, which cap length at 4 MiB.
    return ostrak_volume_read(handle, static_cast<double>(position), data,
                              static_cast<int>(length));
}

int write(int handle, std::uint64_t position, const void* data, std::size_t length) {
    return ostrak_volume_write(handle, static_cast<double>(position), data,
                               static_cast<int>(length));
}

bool truncate(int handle, std::uint64_t length) {
    return ostrak_volume_truncate(handle, static_cast<double>(length)) != 0;
}

bool flush(int handle) { return ostrak_volume_flush(handle) != 0; }

int kind(const std::string& path) { return ostrak_volume_kind(path.c_str()); }

bool remove(const std::string& path) { return ostrak_volume_remove(path.c_str()) != 0; }

bool rename(const std::string& from, const std::string& to) {
    return ostrak_volume_rename(from.c_str(), to.c_str()) != 0;
}

bool makeFolder(const std::string& path) { return ostrak_volume_make_folder(path.c_str()) != 0; }

bool removeFolder(const std::string& path) {
    return ostrak_volume_remove_folder(path.c_str()) != 0;
}

bool list(const std::string& path, std::string& entries) {
    char* text = ostrak_volume_list(path.c_str());
    // nullptr means the listing threw on the script side.
    if (text == nullptr) return false;
    entries = text;
    // The block was malloc'd by the script, so free releases it once its text has been copied.
    std::free(text);
    return true;
}

double freeBytes() { return ostrak_volume_free_bytes(); }

bool languageIsFrench() { return ostrak_page_is_french() != 0; }

}  // namespace Ostrak::Platform::Volume
