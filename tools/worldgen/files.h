// SPDX-License-Identifier: MIT
// Writing the generator's outputs to disk. Every helper returns false on failure and
// leaves in error the one line the command prints.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "tools/worldgen/sink.h"

namespace Ostrak::Worldgen {

// Creates folder and its parents. Error: "cannot create <folder>: <reason>".
bool makeFolder(const std::filesystem::path& folder, std::string& error);

// Writes text as the whole of the file at path. Error: "cannot write <path>".
bool writeText(const std::filesystem::path& path, const std::string& text, std::string& error);

// Writes the file at path from what fill streams into its sink (sparse over zero
// runs). Error: "cannot write <path>".
bool writeStream(const std::filesystem::path& path, const std::function<void(ByteSink&)>& fill,
                 std::string& error);

// The two work files of a translation pack: the US files back to back in the
// order of the program's file table, then the French ones. The program's decoder
// finds them by these names in the patch's application header.
inline constexpr const char* workSourceName = "~in.tmp";
inline constexpr const char* workTargetName = "~out.tmp";

// Encodes <pack>/XDELTA_PATCH from the two work files in pack with the xdelta3 at
// that path, then removes the work files. Error: "xdelta3 failed: <command>".
bool encodeTranslationPatch(const std::filesystem::path& pack, const std::string& xdelta3,
                            std::string& error);

}  // namespace Ostrak::Worldgen
