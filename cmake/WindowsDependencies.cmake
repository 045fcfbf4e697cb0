# The libraries of the Windows program, cross-built from Debian's source packages (the same
# sources as the Linux build) and linked statically. Building them takes minutes, so each is built
# once into a cache shared by every build folder on the machine, one folder per package version,
# toolchain and recipe; a build folder only imports what is there.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

set(KX_MINGW_CACHE "$ENV{HOME}/.cache/kx_launcher/mingw-w64"
    CACHE PATH "Where the cross-built libraries are kept, one folder per version and toolchain")
set(KX_MINGW_SYSROOT /usr/${KX_MINGW_TRIPLET})

# What a build depends on besides the sources: the recipes (this file) and the toolchain as Debian
# versions it. A change of either builds everything anew.
file(SHA256 ${CMAKE_CURRENT_LIST_FILE} kx_mingw_recipes)
set(kx_format "\${Package}=\${Version}\n")
execute_process(COMMAND dpkg-query -W -f=${kx_format} g++-mingw-w64-x86-64-posix
                        mingw-w64-x86-64-dev libz-mingw-w64-dev
                OUTPUT_VARIABLE kx_mingw_toolchain_id RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The mingw-w64 toolchain is not installed: run scripts/setup")
endif()

include(ProcessorCount)
ProcessorCount(kx_jobs)
if(kx_jobs EQUAL 0)
  set(kx_jobs 2)
endif()

# Runs one step of a library build; its output goes to the log, which a failure names.
function(kx_mingw_step log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log}.out ERROR_FILE ${log}.err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building a Windows library failed (${rc}): ${ARGN}\n"
                        "See ${log}.out and ${log}.err")
  endif()
endfunction()

# Sets out_var to the installed prefix of package built by `recipe` (a CMake function taking the
# source folder and the prefix to install into), building it first unless the cache has it.
function(kx_mingw_library package recipe recipe_args out_var)
  kx_debian_source(${package} source)
  get_filename_component(version ${source} NAME)
  string(SHA256 key "${version};${kx_mingw_toolchain_id};${kx_mingw_recipes};${recipe};${recipe_args}")
  string(SUBSTRING ${key} 0 16 key)
  set(prefix ${KX_MINGW_CACHE}/${version}-${key})
  if(NOT EXISTS ${prefix})
    # Built beside the target and renamed when complete, as kx_debian_source unpacks.
    string(RANDOM LENGTH 8 token)
    set(work ${prefix}.building-${token})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Cross-building ${version} for Windows (once per version, into ${KX_MINGW_CACHE})")
    cmake_language(CALL ${recipe} ${source} ${work} ${work}/prefix "${recipe_args}")
    file(RENAME ${work}/prefix ${prefix} RESULT renamed)
    file(REMOVE_RECURSE ${work})
  endif()
  set(${out_var} ${prefix} PARENT_SCOPE)
endfunction()

# A library with a CMake build of its own.
function(kx_mingw_cmake_recipe source work prefix args)
  kx_mingw_step(${work}/configure ${CMAKE_COMMAND} -S ${source} -B ${work}/build -G Ninja
                -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
                -DZLIB_LIBRARY=${KX_MINGW_SYSROOT}/lib/libz.a
                -DZLIB_INCLUDE_DIR=${KX_MINGW_SYSROOT}/include ${args})
  kx_mingw_step(${work}/build ${CMAKE_COMMAND} --build ${work}/build -j ${kx_jobs} --target install)
endfunction()

# zstd keeps its CMake build in a subfolder.
function(kx_mingw_zstd_recipe source work prefix args)
  kx_mingw_cmake_recipe(${source}/build/cmake ${work} ${prefix} "${args}")
endfunction()

# OpenSSL's libcrypto alone (digests, base64, and signatures to come); TLS is Schannel's.
function(kx_mingw_openssl_recipe source work prefix args)
  file(MAKE_DIRECTORY ${work}/build)
  kx_mingw_step(${work}/configure ${CMAKE_COMMAND} -E chdir ${work}/build perl ${source}/Configure
                mingw64 ${args} CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} RANLIB=${CMAKE_RANLIB}
                RC=${CMAKE_RC_COMPILER})
  kx_mingw_step(${work}/build ${CMAKE_COMMAND} -E chdir ${work}/build make -j ${kx_jobs}
                build_generated libcrypto.a)
  file(MAKE_DIRECTORY ${prefix}/lib ${prefix}/include/openssl)
  file(COPY ${work}/build/libcrypto.a DESTINATION ${prefix}/lib)
  file(GLOB headers ${source}/include/openssl/*.h ${work}/build/include/openssl/*.h)
  file(COPY ${headers} DESTINATION ${prefix}/include/openssl)
endfunction()

function(kx_mingw_import target library prefix)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${prefix}/lib/${library}
                                             INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
                                             INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${KX_MINGW_SYSROOT}/lib/libz.a)

kx_mingw_library(openssl kx_mingw_openssl_recipe
                 "no-shared;no-tests;no-dso;no-engine;no-module;no-legacy"
                 kx_openssl)
kx_mingw_import(OpenSSL::Crypto libcrypto.a ${kx_openssl} ws2_32 crypt32 advapi32 user32 bcrypt)

# HTTP and HTTPS alone, TLS through Schannel (the Windows certificate store), wide Windows calls
# so that file names (the CA bundle) may hold any character.
kx_mingw_library(curl kx_mingw_cmake_recipe
                 "-DBUILD_CURL_EXE=OFF;-DENABLE_MANUAL=OFF;-DPICKY_COMPILER=OFF;-DHTTP_ONLY=ON;\
-DCURL_USE_SCHANNEL=ON;-DCURL_USE_OPENSSL=OFF;\
-DCURL_WINDOWS_SSPI=ON;-DENABLE_UNICODE=ON;-DCURL_DISABLE_LDAP=ON;-DCURL_DISABLE_LDAPS=ON;\
-DUSE_NGHTTP2=OFF;-DUSE_LIBIDN2=OFF;-DUSE_WIN32_IDN=OFF;-DCURL_USE_LIBPSL=OFF;\
-DCURL_USE_LIBSSH2=OFF;-DCURL_BROTLI=OFF;-DCURL_ZSTD=OFF"
                 kx_curl)
kx_mingw_import(CURL::libcurl libcurl.a ${kx_curl} ZLIB::ZLIB ws2_32 crypt32 secur32 bcrypt
                advapi32 iphlpapi)
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)

kx_mingw_library(libjsoncpp kx_mingw_cmake_recipe
                 "-DBUILD_STATIC_LIBS=ON;-DBUILD_OBJECT_LIBS=OFF;-DJSONCPP_WITH_TESTS=OFF;\
-DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF;-DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF;\
-DJSONCPP_WITH_CMAKE_PACKAGE=OFF"
                 kx_jsoncpp)
kx_mingw_import(kx::jsoncpp libjsoncpp.a ${kx_jsoncpp})

kx_mingw_library(tinyxml2 kx_mingw_cmake_recipe "-Dtinyxml2_BUILD_TESTING=OFF" kx_tinyxml2)
kx_mingw_import(kx::tinyxml2 libtinyxml2.a ${kx_tinyxml2})

# Stored and deflated entries, the two that packages use; no encrypted archives.
kx_mingw_library(libzip kx_mingw_cmake_recipe
                 "-DENABLE_BZIP2=OFF;-DENABLE_LZMA=OFF;-DENABLE_ZSTD=OFF;-DENABLE_GNUTLS=OFF;\
-DENABLE_MBEDTLS=OFF;-DENABLE_OPENSSL=OFF;-DENABLE_COMMONCRYPTO=OFF;\
-DENABLE_WINDOWS_CRYPTO=OFF;-DBUILD_TOOLS=OFF;-DBUILD_REGRESS=OFF;-DBUILD_EXAMPLES=OFF;\
-DBUILD_DOC=OFF"
                 kx_libzip)
kx_mingw_import(kx::libzip libzip.a ${kx_libzip} ZLIB::ZLIB advapi32 bcrypt)
set_property(TARGET kx::libzip PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)

# Update patches: the library alone, single-threaded, without the formats of before 1.0.
kx_mingw_library(libzstd kx_mingw_zstd_recipe
                 "-DZSTD_BUILD_PROGRAMS=OFF;-DZSTD_BUILD_SHARED=OFF;-DZSTD_BUILD_STATIC=ON;\
-DZSTD_BUILD_TESTS=OFF;-DZSTD_BUILD_CONTRIB=OFF;-DZSTD_MULTITHREAD_SUPPORT=OFF;\
-DZSTD_LEGACY_SUPPORT=OFF"
                 kx_zstd)
kx_mingw_import(kx::zstd libzstd.a ${kx_zstd})

if(KX_BUILD_TESTS)
  kx_mingw_library(googletest kx_mingw_cmake_recipe "-DBUILD_GMOCK=ON;-DINSTALL_GTEST=ON"
                   kx_googletest)
  kx_mingw_import(GTest::gtest libgtest.a ${kx_googletest})
  kx_mingw_import(GTest::gtest_main libgtest_main.a ${kx_googletest} GTest::gtest)
  kx_mingw_import(GTest::gmock libgmock.a ${kx_googletest} GTest::gtest)
endif()
