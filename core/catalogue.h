// SPDX-License-Identifier: MIT
// The message catalogue behind ReportError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error_codes.h"
#include "core/errors.h"

namespace Ostrak {

// A row is made from a code's name, whose type tells its domain.
struct CatalogueRow {
    constexpr CatalogueRow(ArgumentError name, const char* fr, const char* en)
        : CatalogueRow(ErrorDomain::Arguments, name, fr, en) {}
    constexpr CatalogueRow(FileError name, const char* fr, const char* en)
        : CatalogueRow(ErrorDomain::Files, name, fr, en) {}
    constexpr CatalogueRow(ImageError name, const char* fr, const char* en)
        : CatalogueRow(ErrorDomain::Images, name, fr, en) {}
    constexpr CatalogueRow(IsoError name, const char* fr, const char* en)
        : CatalogueRow(ErrorDomain::Iso, name, fr, en) {}
    constexpr CatalogueRow(CueError name, const char* fr, const char* en)
        : CatalogueRow(ErrorDomain::Iso, name, fr, en) {}

    ErrorDomain domain;
    std::uint32_t code;
    const char* french;
    const char* english;

private:
    constexpr CatalogueRow(ErrorDomain d, std::uint32_t c, const char* fr, const char* en)
        : domain(d), code(c), french(fr), english(en) {}
};

extern const CatalogueRow kCatalogue[];
extern const std::size_t kCatalogueSize;

}  // namespace Ostrak
