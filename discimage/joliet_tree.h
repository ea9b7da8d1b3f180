// SPDX-License-Identifier: MIT
// The Joliet tree: a supplementary volume descriptor with the escape sequences of
// UCS-2 level 1, 2 or 3 describes a second directory tree over the same file data.
#pragma once

#include "discimage/volume_reading.h"

namespace Ostrak {

// Reads the tree, when the volume has one, into volume.joliet: its directory area
// and its file records, not yet matched to rows. Its directories must lie apart from
// the primary ones, inside the system area, which never moves; minimalEnd grows to
// cover them and their path table.
[[nodiscard]] bool readJolietTree(VolumeReading& reading);

// Names for each Joliet file record the rows with its extent and its length, in the
// table sorted by offset; a record that names none keeps noRow.
void matchJolietRecords(Volume& volume);

}  // namespace Ostrak
