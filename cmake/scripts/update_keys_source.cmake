# Writes the definition of helper_launcher::built_in_update_keys for the public keys in KEY_FILES
# (each file's first line: the key's 64 hexadecimal digits, as `publish keygen` writes it).
#   cmake -DKEY_FILES=a.hex;b.hex -DOUTPUT=update_keys.cpp -P update_keys_source.cmake
string(REPEAT "[0-9a-f]" 64 hex_key)
set(keys "")
foreach(file ${KEY_FILES})
  file(STRINGS ${file} key LIMIT_COUNT 1)
  if(NOT key MATCHES "^${hex_key}$")
    message(FATAL_ERROR "${file} holds no public key")
  endif()
  list(APPEND keys ${key})
endforeach()
list(JOIN keys "," keys)
file(WRITE ${OUTPUT} "// Made by cmake/scripts/update_keys_source.cmake from the public keys of the build.
#include \"helper_launcher/update_keys.h\"

namespace helper_launcher {

const char* built_in_update_keys() {
  return \"${keys}\";
}

}  // namespace helper_launcher
")
