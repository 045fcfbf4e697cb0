# Libraries built from Debian's own source packages (apt-get source, with the deb-src entries that
# scripts/setup adds). Each version is unpacked once, outside the build folders, and shared by
# every build folder on the machine.
set(KX_DEBIAN_SOURCE_CACHE "$ENV{HOME}/.cache/kx_launcher/debian-source"
    CACHE PATH "Where Debian source packages are unpacked, one folder per package version")

# Sets out_var to the unpacked source folder of the archive's current version of package.
function(kx_debian_source package out_var)
  execute_process(COMMAND apt-get source --print-uris -qq ${package}
                  OUTPUT_VARIABLE uris RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX MATCH "${package}_([^ ']+)\\.dsc" dsc "${uris}")
  if(NOT rc EQUAL 0 OR NOT dsc)
    message(FATAL_ERROR "No Debian source package ${package}: run scripts/setup (deb-src entries)")
  endif()
  string(REPLACE "%2b" "+" version "${CMAKE_MATCH_1}")
  set(folder ${KX_DEBIAN_SOURCE_CACHE}/${package}_${version})
  if(NOT EXISTS ${folder})
    # Unpacked beside the target and renamed when complete, so that a build folder configured at
    # the same time never sees half a source tree.
    string(RANDOM LENGTH 8 token)
    set(work ${folder}.unpacking-${token})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Fetching the Debian source package ${package} ${version}")
    execute_process(COMMAND apt-get source -qq ${package} WORKING_DIRECTORY ${work}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    file(GLOB unpacked LIST_DIRECTORIES true ${work}/*)
    list(FILTER unpacked INCLUDE REGEX "/${package}-[^/]*$")
    if(NOT rc EQUAL 0 OR NOT unpacked)
      file(REMOVE_RECURSE ${work})
      message(FATAL_ERROR "apt-get source ${package} failed (${rc}): run scripts/setup")
    endif()
    # A rename onto a folder that another configure run completed meanwhile fails; either is fine.
    file(RENAME ${unpacked} ${folder} RESULT renamed)
    file(REMOVE_RECURSE ${work})
  endif()
  set(${out_var} ${folder} PARENT_SCOPE)
endfunction()
