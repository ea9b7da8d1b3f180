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

# ostrak_add_gtest(<name> SOURCES <files...> LIBRARIES <targets...>)
# One test executable; each of its cases becomes a CTest test. Cross builds run the
# executable once through CMAKE_CROSSCOMPILING_EMULATOR (wine), since listing the
# cases at build time would start wine for every build.
function(ostrak_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  ostrak_use_gtest()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  ostrak_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
    add_test(NAME ${name} COMMAND ${name})
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
