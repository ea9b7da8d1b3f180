# SPDX-License-Identifier: MIT
# Each target sees its own headers and those of the targets it links, and no other
# header of the source tree.
#
#   ostrak_headers(<target> [<header>...])
# gives <target> a folder of its own, <build>/include/<target>, that holds a link to
# each of its headers at the header's path in the source tree (core/file.h), so that
# sources include them as "core/file.h" whoever includes them. The folder is the
# target's include folder: PUBLIC for a library, INTERFACE for a header-only one,
# PRIVATE for a program. The headers are the ones named (paths from the current
# source folder, or absolute) and, for each source of the target, the header of the
# same name beside it (block_layout.cpp gives block_layout.h) where there is one.
# Where the file system has no symbolic links, the folder holds copies, made again
# when a header changes. A link whose header the target no longer has is removed.
include_guard(GLOBAL)

# The source tree's root: this file's folder is its cmake/. The world generator's
# host build (tools/worldgen) has another top-level folder and uses the same root.
get_filename_component(_ostrak_headers_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(ostrak_headers target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
    set(sources "")
  else()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
    else()
      set(scope PUBLIC)
    endif()
  endif()

  set(headers "")
  foreach(header IN LISTS ARGN)
    get_filename_component(header "${header}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "ostrak_headers(${target}): no header ${header}")
    endif()
    list(APPEND headers ${header})
  endforeach()
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cpp)$")
      continue()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${source_dir})
    string(REGEX REPLACE "\\.(c|cpp)$" ".h" header ${source})
    if(EXISTS ${header})
      list(APPEND headers ${header})
    endif()
  endforeach()

  get_target_property(known ${target} OSTRAK_HEADERS)
  if(NOT known)
    set(known "")
  endif()
  set(folder ${CMAKE_BINARY_DIR}/include/${target})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH path ${_ostrak_headers_root} ${header})
    if(path MATCHES "^\\.\\./")
      message(FATAL_ERROR "ostrak_headers(${target}): ${header} is outside ${_ostrak_headers_root}")
    endif()
    list(APPEND known ${path})
    set(link ${folder}/${path})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} to)
      if(to STREQUAL header)
        continue()
      endif()
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${header} ${link} RESULT failed SYMBOLIC)
    if(failed)
      configure_file(${header} ${link} COPYONLY)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES known)
  set_property(TARGET ${target} PROPERTY OSTRAK_HEADERS ${known})

  # Links left from an earlier configuration would let a header be found that the
  # target no longer has.
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  foreach(path IN LISTS present)
    if(NOT path IN_LIST known)
      file(REMOVE ${folder}/${path})
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${folder})
endfunction()
