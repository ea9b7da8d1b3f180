# SPDX-License-Identifier: MIT
# cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P OstrakEmbedArray.cmake
# Writes a C++ source that defines the bytes of INPUT as the array <SYMBOL>_begin and
# their count as <SYMBOL>_size, for the targets whose assembler has no .incbin (the
# web build's).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
  "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0")
endif()
file(WRITE "${OUTPUT}.new"
"// The bytes of ${INPUT}, written by OstrakEmbedArray.cmake.
#include <cstddef>
#include <cstdint>
extern \"C\" {
alignas(16) extern const std::uint8_t ${SYMBOL}_begin[] = {
${bytes}};
extern const std::size_t ${SYMBOL}_size = ${size};
}
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
