// SPDX-License-Identifier: MIT
// Whole-file helpers for the tests, benchmarks and fuzz targets. Files are reached
// through the platform layer, as the code under test reaches them: paths are the
// library's own (platform/file.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrak::Testing {

// Writes bytes (or text) as the whole file at path, made (with the folders on its
// way) or emptied first; false when it could not be written.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeText(const std::string& path, const std::string& text);

// The whole file at path; empty when it cannot be read.
std::vector<std::uint8_t> readFile(const std::string& path);

}  // namespace Ostrak::Testing
