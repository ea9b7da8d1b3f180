# SPDX-License-Identifier: MIT
# Game-data packs: what each program carries that belongs to the game rather than to
# the program (expected checksums, tables, the embedded patch or package).
#
# A pack is a folder holding
#   game_data.cpp   the constants and tables, defining what the program's
#                   game_data.h (programs/<pack>/game_data.h) declares;
#   <RESOURCE>      one file per embedded resource, named after it (XDELTA_PATCH for
#                   the translation programs, UNDUB_DATA for the undub).
#
# Each program takes its pack from a cache variable naming the folder
# (-DVORNA_FR_PATCH_DATA=<folder>, -DQUILLFORT_FR_PATCH_DATA=<folder>,
# -DVORNA_UNDUB_DATA=<folder>; relative folders are taken from the source tree).
# Left empty, the build uses the synthetic pack that ostrak_worldgen writes into
# <build>/game-data/<pack> at build time. A cross build cannot run the programs it
# builds, and a sanitizer or fuzzing build would run its generator many times slower,
# so those build ostrak_worldgen a second time, optimised with the native compiler,
# as an external project, and run that one.
#
#   ostrak_game_data(<target> <pack>)
# adds the pack's game_data.cpp to <target> and embeds its resources with
# ostrak_embed_resources(). <pack> is vorna_fr_patch, quillfort_fr_patch or
# vorna_undub.
#
#   ostrak_game_data_header(<pack> <variable>)
# sets <variable> to the header-only target of the pack's declarations (its
# game_data.h), for a library that works on them; ostrak_game_data() links it.
#
#   ostrak_game_data_available(<pack> <variable>)
# sets <variable> to TRUE when a pack folder was given or the generator can make the
# synthetic pack, so a program without data can be left out of the build.
#
#   ostrak_worldgen_program(<program-variable> <target-variable>)
# gives the generator a test can run at test time (the native, optimised one in
# cross and sanitizer builds) and the target to add as a dependency to have it built.

include_guard(GLOBAL)
include(OstrakResources OPTIONAL)
include(OstrakHeaders)

set(VORNA_FR_PATCH_DATA "" CACHE PATH "Game-data pack of vorna_fr_patch (empty: synthetic)")
set(QUILLFORT_FR_PATCH_DATA "" CACHE PATH "Game-data pack of quillfort_fr_patch (empty: synthetic)")
set(VORNA_UNDUB_DATA "" CACHE PATH "Game-data pack of vorna_undub (empty: synthetic)")

# Per pack: its resources, and the generator command that writes its synthetic form
# (empty while the generator cannot make that pack yet).
set(_ostrak_pack_vorna_fr_patch_resources XDELTA_PATCH)
set(_ostrak_pack_vorna_fr_patch_command vorna-pack)
set(_ostrak_pack_quillfort_fr_patch_resources XDELTA_PATCH)
set(_ostrak_pack_quillfort_fr_patch_command quillfort-pack)
set(_ostrak_pack_vorna_undub_resources UNDUB_DATA)
set(_ostrak_pack_vorna_undub_command undub-pack)

# The generator the build runs, and what the pack's command depends on.
function(_ostrak_worldgen_host out_program out_target)
  if(NOT CMAKE_CROSSCOMPILING AND NOT OSTRAK_SANITIZE AND NOT OSTRAK_FUZZ)
    set(${out_program} $<TARGET_FILE:ostrak_worldgen> PARENT_SCOPE)
    set(${out_target} ostrak_worldgen PARENT_SCOPE)
    return()
  endif()
  set(host_dir ${CMAKE_BINARY_DIR}/worldgen-host)
  if(NOT TARGET ostrak_worldgen_host)
    include(ExternalProject)
    find_program(OSTRAK_HOST_CXX NAMES g++ c++ REQUIRED)
    find_program(OSTRAK_HOST_CC NAMES gcc cc REQUIRED)
    ExternalProject_Add(ostrak_worldgen_host
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/worldgen
      BINARY_DIR ${host_dir}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
                 -DCMAKE_C_COMPILER=${OSTRAK_HOST_CC}
                 -DCMAKE_CXX_COMPILER=${OSTRAK_HOST_CXX}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target ostrak_worldgen
      BUILD_ALWAYS TRUE
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${host_dir}/ostrak_worldgen)
  endif()
  set(${out_program} ${host_dir}/ostrak_worldgen PARENT_SCOPE)
  # The target orders the builds; the file makes the pack follow a rebuilt generator.
  set(${out_target} ostrak_worldgen_host ${host_dir}/ostrak_worldgen PARENT_SCOPE)
endfunction()

function(ostrak_worldgen_program out_program out_target)
  _ostrak_worldgen_host(program depends)
  list(GET depends 0 target)
  set(${out_program} ${program} PARENT_SCOPE)
  set(${out_target} ${target} PARENT_SCOPE)
endfunction()

function(ostrak_game_data_available pack out)
  string(TOUPPER ${pack} upper)
  if(NOT "${${upper}_DATA}" STREQUAL "" OR NOT "${_ostrak_pack_${pack}_command}" STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Defines, once, the custom target ostrak_pack_<pack> that writes the synthetic pack.
function(_ostrak_synthetic_pack pack folder)
  if(TARGET ostrak_pack_${pack})
    return()
  endif()
  set(command ${_ostrak_pack_${pack}_command})
  if(command STREQUAL "")
    string(TOUPPER ${pack} upper)
    message(FATAL_ERROR "No synthetic game data for ${pack} yet: give -D${upper}_DATA=<pack folder>")
  endif()
  find_program(OSTRAK_XDELTA3 xdelta3 REQUIRED)
  _ostrak_worldgen_host(generator generator_target)
  set(outputs ${folder}/game_data.cpp)
  foreach(resource IN LISTS _ostrak_pack_${pack}_resources)
    list(APPEND outputs ${folder}/${resource})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${generator} ${command} ${folder} --xdelta3 ${OSTRAK_XDELTA3}
    DEPENDS ${generator_target}
    COMMENT "Writing the synthetic game-data pack ${pack}"
    VERBATIM)
  add_custom_target(ostrak_pack_${pack} DEPENDS ${outputs})
endfunction()

function(ostrak_game_data_header pack out)
  if(NOT DEFINED _ostrak_pack_${pack}_resources)
    message(FATAL_ERROR "ostrak_game_data_header: unknown pack ${pack}")
  endif()
  set(header_target ${pack}_game_data_header)
  if(NOT TARGET ${header_target})
    add_library(${header_target} INTERFACE)
    ostrak_headers(${header_target} ${PROJECT_SOURCE_DIR}/programs/${pack}/game_data.h)
  endif()
  set(${out} ${header_target} PARENT_SCOPE)
endfunction()

function(ostrak_game_data target pack)
  if(NOT DEFINED _ostrak_pack_${pack}_resources)
    message(FATAL_ERROR "ostrak_game_data: unknown pack ${pack}")
  endif()
  string(TOUPPER ${pack} upper)
  set(given "${${upper}_DATA}")
  if(given STREQUAL "")
    set(folder ${CMAKE_BINARY_DIR}/game-data/${pack})
    _ostrak_synthetic_pack(${pack} ${folder})
    add_dependencies(${target} ostrak_pack_${pack})
    set(generated TRUE)
  else()
    get_filename_component(folder "${given}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    set(generated FALSE)
  endif()

  set(source ${folder}/game_data.cpp)
  set(embed)
  foreach(resource IN LISTS _ostrak_pack_${pack}_resources)
    list(APPEND embed ${resource} ${folder}/${resource})
    if(NOT generated AND NOT EXISTS ${folder}/${resource})
      message(FATAL_ERROR "Game-data pack ${folder} lacks the resource file ${resource}")
    endif()
  endforeach()
  if(NOT generated AND NOT EXISTS ${source})
    message(FATAL_ERROR "Game-data pack ${folder} lacks game_data.cpp")
  endif()
  if(generated)
    set_source_files_properties(${source} PROPERTIES GENERATED TRUE)
    foreach(resource IN LISTS _ostrak_pack_${pack}_resources)
      set_source_files_properties(${folder}/${resource} PROPERTIES GENERATED TRUE)
    endforeach()
  endif()
  target_sources(${target} PRIVATE ${source})
  ostrak_game_data_header(${pack} header_target)
  target_link_libraries(${target} PRIVATE ${header_target})
  if(COMMAND ostrak_embed_resources)
    ostrak_embed_resources(${target} ${embed})
  else()
    message(WARNING "ostrak_embed_resources() is not available: ${target} carries no resources")
  endif()
endfunction()
