# Embedded resources: files compiled into an executable as byte arrays and found at run time by
# type and 16-bit id (host::find_resource), standing in for a Windows resource script.
#
#   kx_add_resources(<target> <TYPE> <ID> <FILE> [<TYPE> <ID> <FILE> ...])
#
# Each file becomes a generated source that registers itself through a static
# host::ResourceRegistration. The sources go straight into the target (not into a library), so
# the linker keeps them and the registration runs. They are regenerated when the file changes.
# A Windows program gets a real resource script instead, compiled by windres, which the system's
# FindResource finds.
set(KX_EMBED_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scripts/embed_resource.cmake)

# A Windows program's resources: one resource script per target, since the linker keeps only one
# compiled resource section. Each call adds its lines; DEPENDS names the files they read, whose
# change rebuilds the script.
function(kx_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  get_target_property(lines ${target} KX_RESOURCE_LINES)
  if(NOT lines)
    set(lines "#pragma code_page(65001)")
  endif()
  list(APPEND lines ${arg_UNPARSED_ARGUMENTS})
  set_property(TARGET ${target} PROPERTY KX_RESOURCE_LINES "${lines}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/kx_resources/${target}/resources.rc)
  string(JOIN "\n" content ${lines})
  file(CONFIGURE OUTPUT ${script} CONTENT "${content}\n" @ONLY)
  get_target_property(sources ${target} SOURCES)
  if(NOT script IN_LIST sources)
    target_sources(${target} PRIVATE ${script})
  endif()
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${arg_DEPENDS})
endfunction()

function(kx_add_resources target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "kx_add_resources(${target}): expected <TYPE> <ID> <FILE> triples")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/kx_resources/${target})
  set(seen "")
  while(args)
    list(POP_FRONT args type id file)
    if(NOT type MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "kx_add_resources(${target}): bad resource type '${type}'")
    endif()
    if(NOT id MATCHES "^[0-9]+$" OR id GREATER 65535)
      message(FATAL_ERROR "kx_add_resources(${target}): bad resource id '${id}'")
    endif()
    string(TOUPPER "${type}/${id}" key)
    if(key IN_LIST seen)
      message(FATAL_ERROR "kx_add_resources(${target}): resource ${type} ${id} given twice")
    endif()
    list(APPEND seen ${key})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(WIN32)
      kx_windows_resources(${target} "${id} ${type} \"${file}\"" DEPENDS ${file})
      continue()
    endif()
    set(generated ${out_dir}/${type}_${id}.cpp)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DTYPE=${type} -DID=${id} -DINPUT=${file} -DOUTPUT=${generated}
              -P ${KX_EMBED_RESOURCE_SCRIPT}
      DEPENDS ${file} ${KX_EMBED_RESOURCE_SCRIPT}
      COMMENT "Embedding resource ${type} ${id} from ${file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${generated})
  endwhile()
  target_link_libraries(${target} PRIVATE host)
endfunction()
