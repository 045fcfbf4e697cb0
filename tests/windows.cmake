# The suites of the Windows program, cross-built and run under wine64 as CTest's emulator, in one
# fresh Wine prefix per test run (wine/wine_prefix). Each suite is one CTest test: under Wine a
# process start costs what several tests do, so the suite is not split up into one per case.
set(KX_WINE_PREFIX_TOOL ${CMAKE_CURRENT_SOURCE_DIR}/wine/wine_prefix)
set(KX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KX_WINE_PREFIX_TOOL} run ${KX_WINE_PREFIX})

add_test(NAME wine_prefix_fresh COMMAND ${KX_WINE_PREFIX_TOOL} fresh ${KX_WINE_PREFIX})
set_tests_properties(wine_prefix_fresh PROPERTIES FIXTURES_SETUP wine LABELS windows)
add_test(NAME wine_prefix_stop COMMAND ${KX_WINE_PREFIX_TOOL} stop ${KX_WINE_PREFIX})
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)

add_library(kx_test_support STATIC support/temp_dir.cpp support/wait.cpp support/md5.cpp
                                   support/build_secrets.cpp
                                   support/stale_temporary.cpp support/lnk_info.cpp
                                   support/lnk_info_win.cpp support/run_program_win.cpp
                                   support/update_service.cpp support/transfer_test.cpp)
target_include_directories(kx_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kx_test_support PUBLIC host kx_common GTest::gtest kx::libzip kx::jsoncpp
                                             OpenSSL::Crypto ole32 uuid)

# The update service and its tools are Linux programs, which Wine cannot start: the suites that
# need them ask the Linux build's runner (wine/linux_runner.cpp) through its spool folder.
set(KX_LINUX_RUNNER_SPOOL ${CMAKE_BINARY_DIR}/linux-runner)
target_compile_definitions(kx_test_support PRIVATE KX_BIN_DIR="${KX_LINUX_BUILD_DIR}/bin"
                                                   KX_LINUX_RUNNER_SPOOL="Z:${KX_LINUX_RUNNER_SPOOL}")
add_test(NAME linux_runner_start COMMAND ${KX_LINUX_BUILD_DIR}/bin/linux_runner start
                                         ${KX_LINUX_RUNNER_SPOOL})
set_tests_properties(linux_runner_start PROPERTIES FIXTURES_SETUP linux_runner LABELS windows)
add_test(NAME linux_runner_stop COMMAND ${KX_LINUX_BUILD_DIR}/bin/linux_runner stop
                                        ${KX_LINUX_RUNNER_SPOOL})
set_tests_properties(linux_runner_stop PROPERTIES FIXTURES_CLEANUP linux_runner LABELS windows)

# The suites built from the same sources as the Linux ones (their Linux-only cases left out there),
# and the Windows backend's own (windows/). Left to Linux: the suites of its own facilities
# (/proc, fork, XDG folders, permission bits, the ELF version section), those whose fixtures Linux
# tools make at run time (lnkinfo, the test CA) and those that need the update service: the Linux
# suite runs the Windows program for these under Wine instead (wine/*_wine_test.cpp). Of the
# toolkit's: those that read pictures back with cairo or ask fontconfig (the pages are compared
# with GDI+'s by wine/pages_wine_test.cpp), those of the GTK window, and the controls suite, whose
# timers need the toolkit's loop.
set(KX_WINDOWS_SUITES
    host/text_test host/proxy_test host/profile_test host/resource_test
    host/sysinfo_test host/path_test host/fs_test host/process_test host/mapped_file_test
    windows/win32_backend_test windows/gdiplus_canvas_test
    kx_common/digest_test kx_common/encoding_test kx_common/event_log_test kx_common/files_test
    kx_common/logger_test kx_common/signed_headers_test kx_common/strings_test
    kx_common/tls_trust_test kx_common/device_id_test
    kx_common/service_config_test kx_common/paths_test kx_common/process_helper_test
    kx_common/versions_test kx_common/shortcut_test kx_common/curl_downloader_test
    kx_common/http_client_test kx_common/delta_test
    launcher_core/update_list_test launcher_core/package_test launcher_core/self_replace_test
    dui/dui_canvas_test dui/dui_builder_test dui/dui_skin_images_test)

foreach(suite ${KX_WINDOWS_SUITES})
  get_filename_component(folder ${suite} DIRECTORY)
  get_filename_component(name ${suite} NAME)
  add_executable(${name} ${suite}.cpp)
  kx_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(name STREQUAL "gdiplus_canvas_test")
    # GDI+'s headers, like the toolkit's files that include them, need the window declarations.
    target_compile_options(${name} PRIVATE -UNOUSER)
    target_link_libraries(${name} PRIVATE dui)
  elseif(folder STREQUAL "host" OR folder STREQUAL "windows")
    target_link_libraries(${name} PRIVATE host)
  elseif(folder STREQUAL "kx_common")
    target_link_libraries(${name} PRIVATE kx_common)
  elseif(folder STREQUAL "dui")
    target_link_libraries(${name} PRIVATE launcher_wnd_controls)
  else()
    target_link_libraries(${name} PRIVATE launcher_core)
  endif()
  target_link_libraries(${name} PRIVATE kx_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                             KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine LABELS "windows;${folder}"
                                          TIMEOUT ${KX_TEST_TIMEOUT})
endforeach()

# Transfers against the update service, which it trusts through "cacert.pem" beside the program
# (support/transfer_test.h): a folder of its own.
foreach(test curl_downloader_test http_client_test)
  set_target_properties(${test} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${test})
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "wine;linux_runner")
endforeach()

# The version-resource fixtures, made by their Linux script before the suite runs under Wine.
set(KX_VERSION_FIXTURES ${CMAKE_BINARY_DIR}/version-fixtures)
file(MAKE_DIRECTORY ${KX_VERSION_FIXTURES})
add_test(NAME version_fixtures COMMAND python3
         ${CMAKE_CURRENT_SOURCE_DIR}/host/fixtures/make_version_fixtures.py ${KX_VERSION_FIXTURES})
set_tests_properties(version_fixtures PROPERTIES FIXTURES_SETUP version_fixtures LABELS windows)
set_tests_properties(versions_test PROPERTIES FIXTURES_REQUIRED "wine;version_fixtures")
target_compile_definitions(versions_test PRIVATE KX_VERSION_FIXTURES="Z:${KX_VERSION_FIXTURES}")

add_executable(kx_test_child helpers/kx_test_child.cpp)
kx_warnings(kx_test_child)
target_link_libraries(kx_test_child PRIVATE host)
foreach(test win32_backend_test self_replace_test process_test process_helper_test)
  add_dependencies(${test} kx_test_child)
endforeach()

kx_embed_skin(dui_builder_test)

kx_add_resources(resource_test MYRES 131 ${PROJECT_SOURCE_DIR}/assets/launcher.ico
                 BINRES 7 host/data/all_bytes.bin BINRES 8 host/data/empty.bin)
kx_add_version_info(win32_backend_test PRODUCT_VERSION 3.1.4.1 FILE_VERSION 2.7.18.28
                    DESCRIPTION "Version \"test\" program" PRODUCT_NAME "KX 版本测试")

# Windows' own profile API, CommandLineToArgvW and IShellLinkW, for the Linux suite that holds our
# stand-ins against them (wine/crosscheck_wine_test.cpp).
add_executable(system_probe wine/system_probe.cpp)
kx_warnings(system_probe)
target_link_libraries(system_probe PRIVATE host kx::jsoncpp uuid)

# The window's pages drawn by GDI+, for the Linux suite that compares them with its own drawing
# (wine/pages_wine_test.cpp).
add_executable(page_shots wine/page_shots.cpp)
kx_warnings(page_shots)
target_include_directories(page_shots PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(page_shots PRIVATE launcher_wnd_controls)
target_compile_definitions(page_shots PRIVATE KX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                              KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
