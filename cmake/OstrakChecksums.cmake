# SPDX-License-Identifier: MIT
# SHA256SUMS beside the packages, in the format `sha256sum -c` reads. CPack runs this
# script before and after each generator (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS; CPACK_GENERATOR is then the one at work) in the order of
# CPACK_OSTRAK_GENERATORS. The first one's start removes the old file; each one's end
# adds its packages to SHA256SUMS.part, which the last one renames into place, so
# that a failed package run leaves no SHA256SUMS.
set(sums ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
list(GET CPACK_OSTRAK_GENERATORS 0 first)
list(GET CPACK_OSTRAK_GENERATORS -1 last)
if(NOT CPACK_PACKAGE_FILES)
  if(CPACK_GENERATOR STREQUAL first)
    file(REMOVE ${sums} ${sums}.part)
  endif()
  return()
endif()
set(lines "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  cmake_path(GET package FILENAME name)
  string(APPEND lines "${sum}  ${name}\n")
endforeach()
file(APPEND ${sums}.part "${lines}")
if(CPACK_GENERATOR STREQUAL last)
  file(RENAME ${sums}.part ${sums})
endif()
