# SPDX-License-Identifier: MIT
# GoogleTest is built from Debian's source package (/usr/src/googletest) so that the
# native, sanitizer and mingw builds all use one copy compiled with their own flags.
set(OSTRAK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")

macro(ostrak_use_gtest)
  if(NOT TARGET gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${OSTRAK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
endmacro()

# CTest labels, one or more per test:
#   unit    fixtures built in code, seconds in all (`ctest --preset linux -L unit`)
#   oracle  results compared with tools of other authors (xdelta3, libcdio, ...)
#   e2e     the built programs, tools and JNI library run as their users run them,
#           the programs on the full-size synthetic discs
#   wine    run under the cross build's emulator
#   slow    whole synthetic worlds or full-size discs made or read: seconds to
#           minutes each, so left out of unit

# ostrak_add_gtest(<name> SOURCES <files...> [HEADERS <files...>] LIBRARIES <targets...>
#                  [LABELS <labels...>])
# One test executable (labelled unit unless told otherwise), which sees the headers of
# what it links and its own HEADERS (cmake/OstrakHeaders.cmake); each of its cases becomes
# a CTest test. Cross builds run the executable once through
# CMAKE_CROSSCOMPILING_EMULATOR (wine), since listing the cases at build time would
# start wine for every build.
function(ostrak_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LIBRARIES;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  ostrak_use_gtest()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_HEADERS)
    ostrak_headers(${name} ${ARG_HEADERS})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  ostrak_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS};wine")
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# ostrak_label_tests(<label> [WINE <regex>])
# Gives <label> to each test of the current folder added with add_test that has no
# label of its own, once the folder is read to its end (a return() included). In a
# cross build, those whose names match <regex> run under the emulator and also get
# wine.
function(ostrak_label_tests label)
  cmake_parse_arguments(ARG "" "WINE" "" ${ARGN})
  # A deferred call reads its arguments when it runs: pass them as they are now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _ostrak_label_tests [==[${label}]==] [==[${ARG_WINE}]==])")
endfunction()

function(_ostrak_label_tests label wine)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(labels)
      continue()
    endif()
    set(labels ${label})
    if(CMAKE_CROSSCOMPILING AND wine AND test MATCHES "${wine}")
      list(APPEND labels wine)
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  endforeach()
endfunction()
