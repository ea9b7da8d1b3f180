# SPDX-License-Identifier: MIT
# The web build's zlib and liblzma: emscripten's own ports would be downloaded, so
# tools/scripts/build-deb-library.sh builds them from Debian's source packages with
# emcc into its cache (once per version) and find_package takes them from there.
include_guard(GLOBAL)

foreach(package zlib xz-utils)
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/build-deb-library.sh emcc ${package}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building ${package} for the web build failed:\n${errors}")
  endif()
  string(STRIP "${output}" output)
  string(REGEX REPLACE ".*\n" "" prefix "${output}")
  set(_ostrak_web_${package} ${prefix})
endforeach()

set(ZLIB_INCLUDE_DIR ${_ostrak_web_zlib}/include CACHE PATH "" FORCE)
set(ZLIB_LIBRARY ${_ostrak_web_zlib}/lib/libz.a CACHE FILEPATH "" FORCE)
set(LIBLZMA_INCLUDE_DIR ${_ostrak_web_xz-utils}/include CACHE PATH "" FORCE)
set(LIBLZMA_LIBRARY ${_ostrak_web_xz-utils}/lib/liblzma.a CACHE FILEPATH "" FORCE)
