// SPDX-License-Identifier: MIT
// Windows paths in one normal form.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace Ostrak {

// How a stored or inserted path is read.
enum PathMode : std::uint8_t {
    kPathAuto = 0,    // a file path when the last component contains "."
    kPathFile = 1,    // always a file path
    kPathFolder = 2,  // always a folder path; "." is an ordinary character
};

// A path {text, isFile, depth}: "\" separators ("/" is accepted and converted); a
// folder path ends with "\", a file path does not; depth counts the components (a
// drive such as "C:" is one). The path never starts with "\", except where the
// system's absolute paths do (POSIX, Platform::leadingSeparatorIsRoot): there a
// leading "\" is kept and is the root component, as a drive is on Windows, so
// "/home/a" is the folder path "\home\a\" of depth 3. Never touches the disk. An
// impossible edit returns false and changes nothing.
class Dir {
public:
    Dir();
    Dir(const char* path, bool lowerCase = false, std::uint8_t mode = kPathAuto);
    Dir(const String& path, bool lowerCase = false, std::uint8_t mode = kPathAuto);
    Dir(const Dir& other) = default;
    Dir(Dir&& other) noexcept = default;
    Dir& operator=(const Dir& other) = default;
    Dir& operator=(Dir&& other) noexcept = default;
    virtual ~Dir() = default;

    void assign(const char* path, std::uint8_t mode = kPathAuto);
    void assign(const String& path, std::uint8_t mode = kPathAuto);
    void assign(const Dir& path, std::uint8_t mode = kPathAuto);

    // Inserts path before component index (index = depth: at the end); false when the
    // Dir has fewer components.
    bool insert(const char* path, std::uint32_t index, std::uint8_t mode = kPathAuto);
    bool insert(const String& path, std::uint32_t index, std::uint8_t mode = kPathAuto);
    // insert(path, depth - isFile, 0): before the file name, or at the end of a folder.
    bool append(const char* path);
    bool append(const String& path);
    bool append(const Dir& path);
    // Deletes count components from component from; removing the file name makes a
    // folder path. False when from >= depth.
    bool removeComponents(std::uint32_t from, std::uint32_t count);
    // Removes the last min(n, depth) components.
    void removeLast(std::uint32_t n);
    // Removes the last component; a path of depth 1 becomes empty.
    bool up();
    // File paths only: removes the file name.
    bool dropFileName();
    // Replaces the file name or adds one to a folder path; name must not contain "\"
    // or "/" nor end with "." (nor be empty).
    bool setFileName(const char* name);
    bool setFileName(const String& name) { return setFileName(name.c_str()); }
    // File paths only: the text from the last "." on is replaced by "." + ext (an
    // empty ext removes the extension); ext must not contain ".", "/" or "\".
    bool setExtension(const char* ext);
    // File paths only: text inserted at the last "." of the name (at its end without).
    bool insertBeforeExtension(const char* text);

    // Only the file name; empty for a folder path.
    [[nodiscard]] Dir fileNamePart() const;
    // Components from .. from + count - 1 (fewer when the path ends first); empty when
    // from >= depth.
    [[nodiscard]] Dir subPath(std::uint32_t from, std::uint32_t count) const;
    // The file name's text after its first "."; empty without one or for a folder.
    [[nodiscard]] String fileExtension() const;

    const String& text() const { return path_; }
    const char* c_str() const { return path_.c_str(); }
    [[nodiscard]] std::uint32_t depth() const { return depth_; }
    [[nodiscard]] bool isFile() const { return isFile_ != 0; }
    [[nodiscard]] bool empty() const { return path_.empty(); }

    // Equal path texts (byte for byte) and equal isFile.
    bool operator==(const Dir& other) const;
    bool operator!=(const Dir& other) const { return !(*this == other); }

    friend Dir operator+(const Dir& a, const Dir& b);
    friend Dir operator+(const Dir& a, const String& b);
    friend Dir operator+(const Dir& a, const char* b);

private:
    void normalise(std::uint8_t mode);
    // Character position where component index starts; false past the end.
    bool componentStart(std::uint32_t index, std::uint32_t& pos) const;
    [[nodiscard]] bool hasRoot() const;

    String path_;
    std::uint8_t isFile_ = 0;
    // Components; wider than the byte a path needs so that deep hostile paths cannot
    // wrap it.
    std::uint32_t depth_ = 0;
};

}  // namespace Ostrak
