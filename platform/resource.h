// Data embedded in the running program, found by name and type.
//
// Win32: resources of the program's own module (FindResourceA, LoadResource,
// SizeofResource) compiled in with windres. POSIX: blobs linked into the program with
// a generated name table. Names compare without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak::Platform {

// The type every embedded data block of the programs carries.
constexpr unsigned kDataResourceType = 256;

struct Resource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// false when the program carries no resource of that name and type.
bool findResource(const char* name, unsigned type, Resource& found);

}  // namespace Ostrak::Platform
