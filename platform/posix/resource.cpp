// SPDX-License-Identifier: MIT
#include "platform/resource.h"

#include <strings.h>

namespace Ostrak::Platform {

namespace {

struct Table {
    const EmbeddedResource* rows;
    std::size_t count;
};

// Registrations happen during static initialisation, so the list is a fixed array
// (nothing to construct first); one table per ostrak_embed_resources() call.
constexpr std::size_t kMaxTables = 16;
Table tables[kMaxTables];
std::size_t tableCount = 0;

}  // namespace

void registerResources(const EmbeddedResource* table, std::size_t count) {
    if (tableCount < kMaxTables) tables[tableCount++] = {table, count};
}

bool findResource(const char* name, unsigned type, Resource& found) {
    for (std::size_t t = 0; t < tableCount; ++t) {
        for (std::size_t i = 0; i < tables[t].count; ++i) {
            const EmbeddedResource& row = tables[t].rows[i];
            if (row.type == type && strcasecmp(row.name, name) == 0) {
                found = {row.begin, static_cast<std::size_t>(row.end - row.begin)};
                return true;
            }
        }
    }
    return false;
}

}  // namespace Ostrak::Platform
