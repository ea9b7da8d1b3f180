# SPDX-License-Identifier: MIT
# The libraries that stand on plain byte arrays alone: the header-only layouts (byte
# order, ISO 9660 offsets, the lines of CUE sheets), the carry-less folding of CRCs,
# the sector layer and the ISO 9660 writer. The project builds them, and so does the
# world generator's own host build in a cross build (tools/worldgen): both define
# them here, so each library has one list of sources.
#
#   ostrak_byte_library(<name> <source root>)
# defines <name>: ostrak_byte_layouts, ostrak_crc_fold, ostrak_sector or
# ostrak_iso_writer. A library that another one links must be defined first.
include_guard(GLOBAL)
include(OstrakWarnings)
include(OstrakHeaders)

function(ostrak_byte_library name root)
  if(name STREQUAL "ostrak_byte_layouts")
    add_library(${name} INTERFACE)
    ostrak_headers(${name} ${root}/core/byte_order.h ${root}/discimage/iso_layout.h
      ${root}/discimage/cue_lines.h)
    return()
  elseif(name STREQUAL "ostrak_crc_fold")
    set(sources core/crc_fold.cpp)
    set(links "")
  elseif(name STREQUAL "ostrak_sector")
    # Addressing, EDC, ECC and raw sector conversion, for the JNI library too.
    set(sources discimage/msf.cpp discimage/edc.cpp discimage/ecc.cpp discimage/sector.cpp
      discimage/sector_check.cpp)
    set(links ostrak_crc_fold ostrak_byte_layouts)
  elseif(name STREQUAL "ostrak_iso_writer")
    # ISO 9660 structures (records, path tables, descriptors) written as user data,
    # for the world generator and the tests' image builder.
    set(sources discimage/iso_writer.cpp)
    set(links ostrak_byte_layouts)
  else()
    message(FATAL_ERROR "ostrak_byte_library: no library ${name}")
  endif()
  list(TRANSFORM sources PREPEND ${root}/)
  add_library(${name} STATIC ${sources})
  ostrak_headers(${name})
  if(links)
    target_link_libraries(${name} PUBLIC ${links})
  endif()
  ostrak_warnings(${name})
endfunction()
