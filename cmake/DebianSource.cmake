# Libraries built from Debian's own source packages (apt-get source, with the deb-src entries that
# scripts/setup adds). Each version is unpacked once, outside the build folders, and shared by
# every build folder on the machine.
set(KX_DEBIAN_SOURCE_CACHE "$ENV{HOME}/.cache/kx_launcher/debian-source"
    CACHE PATH "Where Debian source packages are unpacked, one folder per package version")

# Unpacks package=version into folder unless it is there; sets ok_var to whether it is there.
function(kx_debian_source_version package version folder ok_var)
  if(NOT EXISTS ${folder})
    # Unpacked beside the target and renamed when complete, so that a build folder configured at
    # the same time never sees half a source tree.
    string(RANDOM LENGTH 8 token)
    set(work ${folder}.unpacking-${token})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Fetching the Debian source package ${package} ${version}")
    # A mirror may miss a file for a moment; a second try mostly finds it.
    foreach(attempt 1 2)
      execute_process(COMMAND apt-get source -qq ${package}=${version} WORKING_DIRECTORY ${work}
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      file(GLOB unpacked LIST_DIRECTORIES true ${work}/*)
      list(FILTER unpacked INCLUDE REGEX "/${package}-[^/]*$")
      if(rc EQUAL 0 AND unpacked)
        break()
      endif()
    endforeach()
    if(rc EQUAL 0 AND unpacked)
      # A rename onto a folder that another configure run completed meanwhile fails; either is
      # fine.
      file(RENAME ${unpacked} ${folder} RESULT renamed)
    endif()
    file(REMOVE_RECURSE ${work})
  endif()
  if(EXISTS ${folder})
    set(${ok_var} TRUE PARENT_SCOPE)
  else()
    set(${ok_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets out_var to the unpacked source folder of the archive's current version of package. When a
# mirror cannot serve that version (a security update whose files have not all arrived), the
# newest other version the archive lists is taken.
function(kx_debian_source package out_var)
  execute_process(COMMAND apt-get source --print-uris -qq ${package}
                  OUTPUT_VARIABLE uris RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX MATCH "${package}_([^ ']+)\\.dsc" dsc "${uris}")
  if(NOT rc EQUAL 0 OR NOT dsc)
    message(FATAL_ERROR "No Debian source package ${package}: run scripts/setup (deb-src entries)")
  endif()
  string(REPLACE "%2b" "+" version "${CMAKE_MATCH_1}")
  string(REPLACE "%7e" "~" version "${version}")
  execute_process(COMMAND apt-cache showsrc ${package} OUTPUT_VARIABLE records ERROR_QUIET)
  string(REGEX MATCHALL "\nVersion: [^\n]+" listed "\n${records}")
  list(TRANSFORM listed REPLACE "\nVersion: " "")
  list(SORT listed COMPARE NATURAL ORDER DESCENDING)
  list(PREPEND listed ${version})
  list(REMOVE_DUPLICATES listed)
  foreach(candidate ${listed})
    set(folder ${KX_DEBIAN_SOURCE_CACHE}/${package}_${candidate})
    kx_debian_source_version(${package} ${candidate} ${folder} ok)
    if(ok)
      if(NOT candidate STREQUAL version)
        message(STATUS "Debian source package ${package} ${version} cannot be fetched; "
                       "using ${candidate}")
      endif()
      set(${out_var} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "apt-get source ${package} failed: run scripts/setup")
endfunction()
