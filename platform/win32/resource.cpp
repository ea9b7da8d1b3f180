// SPDX-License-Identifier: MIT
#include "platform/resource.h"

#include <cctype>
#include <string>

#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

void registerResources(const EmbeddedResource* /*table*/, std::size_t /*count*/) {}

bool findResource(const char* name, unsigned type, Resource& found) {
    // Resource names are compiled in upper case; the query is put in the same case.
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HRSRC info = FindResourceA(nullptr, upper.c_str(), MAKEINTRESOURCEA(type));
    if (info == nullptr) return false;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (loaded == nullptr) return false;
    found.data = static_cast<const std::uint8_t*>(LockResource(loaded));
    found.size = SizeofResource(nullptr, info);
    return found.data != nullptr;
}

}  // namespace Ostrak::Platform
