// SPDX-License-Identifier: MIT
// The message catalogue behind ReportError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors.h"

namespace Ostrak {

struct CatalogueRow {
    ErrorDomain domain;
    std::uint32_t code;
    const char* french;
    const char* english;
};

extern const CatalogueRow kCatalogue[];
extern const std::size_t kCatalogueSize;

}  // namespace Ostrak
