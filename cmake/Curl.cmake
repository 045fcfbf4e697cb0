# libcurl for HTTP and HTTPS alone, linked statically. Debian's shared libcurl loads 30 libraries
# for protocols and features the launcher never uses (LDAP, SSH, RTMP, Kerberos, IDN, HTTP/2), and
# loading them was most of the CPU time of a launcher start. Built from Debian's source package,
# so it carries Debian's patches; TLS is the system's OpenSSL.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

function(kx_add_curl)
  kx_debian_source(curl source)
  # curl's own options; they stay inside this function's scope.
  set(BUILD_SHARED_LIBS OFF)
  set(BUILD_CURL_EXE OFF)
  set(BUILD_TESTING OFF)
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

kx_add_curl()
