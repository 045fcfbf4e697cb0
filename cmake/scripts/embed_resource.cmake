# Writes a C++ source holding the bytes of INPUT as resource TYPE/ID (see ../Resources.cmake).
# Run as: cmake -DTYPE=.. -DID=.. -DINPUT=.. -DOUTPUT=.. -P embed_resource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  # A zero-length array is not C++; the registered size stays 0.
  set(bytes "0")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the one long line so compilers and editors stay comfortable.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}. Do not edit.
#include \"host/resource.h\"

namespace {
alignas(16) const unsigned char kData[] = {
${bytes}
};
const host::ResourceRegistration kRegistration(L\"${TYPE}\", ${ID}, kData, ${size});
}  // namespace
")
