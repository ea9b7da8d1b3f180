// SPDX-License-Identifier: MIT
// The UDF side of a bridge volume (PS2, PSP), which describes the same files again:
// its partition, and for each row the file entry that points at its extent, so that
// a rebuild can keep both descriptions in step.
#pragma once

#include <cstdint>

#include "discimage/volume_reading.h"

namespace Ostrak {

// Reads the UDF side into volume.udf, when the volume has one: the partition, and
// the area from its start up to firstFile (the first file's offset), where the file
// entries lie; gives each row its entry. A UDF volume without a partition, or with a
// row left without an entry, fails with kIsoNoUdf.
[[nodiscard]] bool readUdfSide(VolumeReading& reading, std::uint64_t firstFile);

}  // namespace Ostrak
