# How every target of the Windows program is compiled and linked.
#
# Wide Windows calls throughout; C99 printf (mingw's own stdio) so that "%zu" and "%lld" format as
# they do on Linux; the reentrant localtime_r; Windows 10 calls. Programs carry their C and C++ runtimes and the threads
# library (-static), so they need no DLL beside them.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN __USE_MINGW_ANSI_STDIO=1
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L _WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_link_options(-static)
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

set(KX_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/assets/windows/launcher.manifest)

# A GUI program (no console window) with the launcher's manifest (administrator rights,
# per-monitor DPI awareness) and icon.
function(kx_windows_gui_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  set(icon ${PROJECT_SOURCE_DIR}/assets/launcher.ico)
  kx_windows_resources(${target} "1 24 \"${KX_WINDOWS_MANIFEST}\"" "1 ICON \"${icon}\""
                       DEPENDS ${KX_WINDOWS_MANIFEST} ${icon})
endfunction()
