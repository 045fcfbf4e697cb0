# Version resources: a VS_VERSIONINFO block (fixed file information, the string table "080404b0"
# and the translation table), generated at build time and placed in the ELF section ".kx_version"
# of the target, where host::get_file_version_info finds it; in a Windows program, a VERSIONINFO
# resource compiled by windres, which the system's version functions read.
#
#   kx_add_version_info(<target> PRODUCT_VERSION <a.b.c.d> FILE_VERSION <a.b.c.d>
#                       [DESCRIPTION <text>] [PRODUCT_NAME <text>])
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KX_VERSION_INFO_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scripts/version_info.py)

function(kx_add_version_info target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT_VERSION;FILE_VERSION;DESCRIPTION;PRODUCT_NAME"
                        "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_version_info(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(kind PRODUCT_VERSION FILE_VERSION)
    if(NOT arg_${kind} MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
      message(FATAL_ERROR "kx_add_version_info(${target}): ${kind} '${arg_${kind}}' is not a.b.c.d")
    endif()
  endforeach()
  if(WIN32)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/kx_version_info/${target}_version_info.rc)
  else()
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/kx_version_info/${target}_version_info.cpp)
  endif()
  set(command ${Python3_EXECUTABLE} ${KX_VERSION_INFO_SCRIPT} --out ${generated}
              --product-version ${arg_PRODUCT_VERSION} --file-version ${arg_FILE_VERSION})
  if(DEFINED arg_DESCRIPTION)
    list(APPEND command --description ${arg_DESCRIPTION})
  endif()
  if(DEFINED arg_PRODUCT_NAME)
    list(APPEND command --product-name ${arg_PRODUCT_NAME})
  endif()
  # Rewritten only when the values change, so that every generator regenerates on a change.
  set(values ${generated}.values)
  file(CONFIGURE OUTPUT ${values} CONTENT "${command}\n" @ONLY)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${command}
    DEPENDS ${KX_VERSION_INFO_SCRIPT} ${values}
    COMMENT "Generating the version resource of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
  if(WIN32)
    # Part of the target's one resource script, not compiled on its own.
    set_source_files_properties(${generated} PROPERTIES HEADER_FILE_ONLY TRUE)
    kx_windows_resources(${target} "#include \"${generated}\"" DEPENDS ${generated})
  endif()
endfunction()
