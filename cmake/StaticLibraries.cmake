# The libraries on the launcher's start-up path, built from Debian's source packages (so they carry
# Debian's patches) and linked statically. Loading Debian's shared libcurl with its 30 libraries
# for protocols the launcher never speaks (LDAP, SSH, RTMP, Kerberos, IDN, HTTP/2), and JsonCpp,
# tinyxml2 and libzip beside it, was most of the CPU time of a launcher start. OpenSSL and zlib come
# as Debian builds them, from their static archives (CMakeLists.txt): binding the shared
# libcrypto's four thousand symbols cost about 3 ms of every start. A Debian security update of
# either needs a rebuild of the launcher.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

# Each library's own options stay inside its function's scope; old projects take them as
# variables too (CMP0077) and honour visibility on static libraries (CMP0063).
macro(kx_static_library_defaults)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(CMAKE_POLICY_DEFAULT_CMP0063 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(BUILD_TESTING OFF)
  # The window module links them too.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endmacro()

# HTTP and HTTPS alone; proxies and NTLM stay.
function(kx_add_curl)
  kx_debian_source(curl source)
  kx_static_library_defaults()
  set(BUILD_CURL_EXE OFF)
  set(ENABLE_MANUAL OFF)
  set(PICKY_COMPILER OFF)
  set(CURL_ENABLE_EXPORT_TARGET OFF)
  set(HTTP_ONLY ON)
  set(CURL_USE_OPENSSL ON)
  set(CURL_DISABLE_LDAP ON)
  set(CURL_DISABLE_LDAPS ON)
  set(USE_NGHTTP2 OFF)
  set(USE_LIBIDN2 OFF)
  set(CURL_USE_LIBPSL OFF)
  set(CURL_USE_LIBSSH2 OFF)
  set(CURL_USE_GSSAPI OFF)
  set(CURL_BROTLI OFF)
  set(CURL_ZSTD OFF)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/_deps/curl EXCLUDE_FROM_ALL SYSTEM)
endfunction()

function(kx_add_jsoncpp)
  kx_debian_source(libjsoncpp source)
  kx_static_library_defaults()
  set(BUILD_STATIC_LIBS ON)
  set(BUILD_OBJECT_LIBS OFF)
  set(JSONCPP_WITH_TESTS OFF)
  set(JSONCPP_WITH_POST_BUILD_UNITTEST OFF)
  set(JSONCPP_WITH_PKGCONFIG_SUPPORT OFF)
  set(JSONCPP_WITH_CMAKE_PACKAGE OFF)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/_deps/jsoncpp EXCLUDE_FROM_ALL SYSTEM)
endfunction()

function(kx_add_tinyxml2)
  kx_debian_source(tinyxml2 source)
  kx_static_library_defaults()
  set(tinyxml2_BUILD_TESTING OFF)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/_deps/tinyxml2 EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# Stored and deflated entries, the two that packages use; no encrypted archives.
function(kx_add_libzip)
  kx_debian_source(libzip source)
  kx_static_library_defaults()
  set(ENABLE_BZIP2 OFF)
  set(ENABLE_LZMA OFF)
  set(ENABLE_ZSTD OFF)
  set(ENABLE_GNUTLS OFF)
  set(ENABLE_MBEDTLS OFF)
  set(ENABLE_OPENSSL OFF)
  set(ENABLE_COMMONCRYPTO OFF)
  set(ENABLE_WINDOWS_CRYPTO OFF)
  set(BUILD_TOOLS OFF)
  set(BUILD_REGRESS OFF)
  set(BUILD_EXAMPLES OFF)
  set(BUILD_DOC OFF)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/_deps/libzip EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# zstd, for update patches, from the static archive of Debian's libzstd-dev as OpenSSL and zlib.
# Only kx_common/delta/zstd_patch.cpp includes it.
function(kx_add_zstd)
  find_path(KX_ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  find_library(KX_ZSTD_LIBRARY NAMES libzstd.a REQUIRED)
  add_library(kx_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(kx_zstd PROPERTIES IMPORTED_LOCATION ${KX_ZSTD_LIBRARY}
                                           INTERFACE_INCLUDE_DIRECTORIES ${KX_ZSTD_INCLUDE_DIR})
endfunction()

kx_add_curl()
kx_add_jsoncpp()
kx_add_tinyxml2()
kx_add_libzip()
add_library(kx::jsoncpp ALIAS jsoncpp_static)
add_library(kx::tinyxml2 ALIAS tinyxml2)
add_library(kx::libzip ALIAS zip)
kx_add_zstd()
add_library(kx::zstd ALIAS kx_zstd)

# The C++ runtime too: libstdc++ with libgcc and libm was the largest cost of a start left over
# curl's. The program and its window module each carry a private copy (the module exports its
# entry alone); what crosses between them is virtual calls and standard strings, whose memory both
# copies take from and give back to the one C library, and no exception crosses.
function(kx_static_runtime target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
