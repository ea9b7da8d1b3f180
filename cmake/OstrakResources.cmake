# SPDX-License-Identifier: MIT
# ostrak_embed_resources(<target> <NAME> <file> [<NAME> <file> ...])
#
# Embeds each file into <target> (a program or shared library) as data of type 256
# under NAME, found at run time with Ostrak::Platform::findResource (names compare
# without regard to case).
#   Win32: a generated .rc file with "<NAME> 256 "<file>"" lines, compiled by windres
#          into an object of the target, so the data are real resources of the module.
#   POSIX: a generated C++ source that pulls the files in with the assembler's .incbin
#          and registers their name table before main; a target that embeds nothing
#          registers nothing and still links.
#   Web:   the same name table over arrays that OstrakEmbedArray.cmake writes from
#          the files at build time.
# A target may call this more than once. Files may be produced by the build.
include_guard(GLOBAL)
set(_ostrak_resources_dir ${CMAKE_CURRENT_LIST_DIR})

function(ostrak_embed_resources target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "ostrak_embed_resources(${target} ...): expects NAME file pairs")
  endif()

  get_property(calls TARGET ${target} PROPERTY OSTRAK_RESOURCE_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY OSTRAK_RESOURCE_CALLS ${calls})
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${calls})
  string(MAKE_C_IDENTIFIER "ostrak_res_${target}_${calls}" symbol_stem)

  set(files)
  set(rc_lines)
  set(asm_lines)
  set(declarations)
  set(rows)
  set(symbols)
  set(index 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} name)
    list(GET pairs ${j} file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "ostrak_embed_resources: resource name '${name}' is not an identifier")
    endif()
    if(file MATCHES "[\"\\\\]")
      message(FATAL_ERROR "ostrak_embed_resources: unsupported character in path ${file}")
    endif()
    list(APPEND files ${file})
    # Upper case, as findResource looks names up; Windows compares them that way.
    string(TOUPPER "${name}" rc_name)
    string(APPEND rc_lines "${rc_name} 256 \"${file}\"\n")
    set(sym ${symbol_stem}_${index})
    list(APPEND symbols ${sym})
    string(APPEND asm_lines
      "    \".balign 16\\n\"\n"
      "    \".globl ${sym}_begin\\n.hidden ${sym}_begin\\n${sym}_begin:\\n\"\n"
      "    \".incbin \\\"${file}\\\"\\n\"\n"
      "    \".globl ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n\"\n")
    string(APPEND declarations
      "extern \"C\" const std::uint8_t ${sym}_begin[];\nextern \"C\" const std::uint8_t ${sym}_end[];\n")
    string(APPEND rows "    {\"${name}\", Ostrak::Platform::kDataResourceType, ${sym}_begin, ${sym}_end},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  if(WIN32)
    file(GENERATE OUTPUT ${stem}.rc CONTENT "${rc_lines}")
    add_custom_command(
      OUTPUT ${stem}.res.obj
      COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${stem}.rc -o ${stem}.res.obj
      DEPENDS ${stem}.rc ${files}
      COMMENT "Compiling the resources of ${target}"
      VERBATIM)
    set_source_files_properties(${stem}.res.obj PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${stem}.res.obj)
  elseif(EMSCRIPTEN)
    # No .incbin: each file becomes a source that defines its bytes as an array.
    set(web_declarations)
    set(web_rows)
    set(index 0)
    foreach(sym IN LISTS symbols)
      list(GET files ${index} file)
      math(EXPR pair "${index} * 2")
      list(GET pairs ${pair} name)
      add_custom_command(
        OUTPUT ${stem}_${index}_data.cpp
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${stem}_${index}_data.cpp -DSYMBOL=${sym}
                -P ${_ostrak_resources_dir}/OstrakEmbedArray.cmake
        DEPENDS ${file} ${_ostrak_resources_dir}/OstrakEmbedArray.cmake
        COMMENT "Embedding ${name} into ${target}"
        VERBATIM)
      target_sources(${target} PRIVATE ${stem}_${index}_data.cpp)
      string(APPEND web_declarations
        "extern \"C\" const std::uint8_t ${sym}_begin[];\nextern \"C\" const std::size_t ${sym}_size;\n")
      string(APPEND web_rows
        "    {\"${name}\", Ostrak::Platform::kDataResourceType, ${sym}_begin, ${sym}_begin + ${sym}_size},\n")
      math(EXPR index "${index} + 1")
    endforeach()
    file(GENERATE OUTPUT ${stem}.cpp CONTENT
"// Embedded data of ${target}, written by ostrak_embed_resources().
#include <cstddef>
#include <cstdint>
#include \"platform/resource.h\"
${web_declarations}
namespace {
const Ostrak::Platform::EmbeddedResource kResources[] = {
${web_rows}};
struct Registration {
    Registration() {
        Ostrak::Platform::registerResources(kResources, sizeof kResources / sizeof kResources[0]);
    }
} registration;
}  // namespace
")
    target_sources(${target} PRIVATE ${stem}.cpp)
    target_link_libraries(${target} PRIVATE ostrak_platform)
  else()
    file(GENERATE OUTPUT ${stem}.cpp CONTENT
"// Embedded data of ${target}, written by ostrak_embed_resources().
#include <cstdint>

#include \"platform/resource.h\"

__asm__(
    \".pushsection .rodata.${symbol_stem},\\\"a\\\",@progbits\\n\"
${asm_lines}    \".popsection\\n\");

${declarations}
namespace {

const Ostrak::Platform::EmbeddedResource kResources[] = {
${rows}};

struct Registration {
    Registration() {
        Ostrak::Platform::registerResources(kResources, sizeof kResources / sizeof kResources[0]);
    }
} registration;

}  // namespace
")
    set_source_files_properties(${stem}.cpp PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${files}")
    target_sources(${target} PRIVATE ${stem}.cpp)
    target_link_libraries(${target} PRIVATE ostrak_platform)
  endif()
endfunction()
