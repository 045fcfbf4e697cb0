# Build settings: identifiers, keys and versions that the operator may change without touching code.
# They are generated into one header, kx_build_settings.h. Values marked PLACEHOLDER must be supplied
# by the operator for a production build. Nothing here is ever logged.
set(KX_LOG_KEY "{B7F3196A-2D5E-4C08-9E1B-6A3F8D0C57E9}" CACHE STRING "Cipher key of scrambled log lines")
set(KX_PRODUCT_VERSION "1.0.0.1141" CACHE STRING "ProductVersion of launcher.exe")
set(KX_FILE_VERSION "1.0.0.1141" CACHE STRING "File version of launcher.exe")
set(KX_PUBLIC_DESKTOP_DEFAULT "/usr/share/kx_launcher/PublicDesktop" CACHE STRING
    "Public desktop folder when KX_PUBLIC_DESKTOP is not set")

set(KX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/kx_build_settings.h.in
               ${KX_GENERATED_DIR}/kx_build_settings.h @ONLY)
add_library(kx_build_settings INTERFACE)
target_include_directories(kx_build_settings INTERFACE ${KX_GENERATED_DIR})
