// SPDX-License-Identifier: MIT
// Data embedded in the running program, found by name and type.
//
// Win32: resources of the program's own module (FindResourceA, LoadResource,
// SizeofResource) compiled in with windres. POSIX: blobs linked into the program with
// a generated name table. Names compare without regard to case. Programs and tests
// embed data with ostrak_embed_resources() of cmake/OstrakResources.cmake.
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
[[nodiscard]] bool findResource(const char* name, unsigned type, Resource& found);

// One row of a generated name table (POSIX side). The source that
// ostrak_embed_resources() generates for a target registers its table before main;
// a program that embeds nothing registers none and finds nothing. The Win32 side
// ignores registrations: its resources live in the module itself.
struct EmbeddedResource {
    const char* name;
    unsigned type;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};
void registerResources(const EmbeddedResource* table, std::size_t count);

}  // namespace Ostrak::Platform
