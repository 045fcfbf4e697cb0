# Build settings: identifiers, keys and versions that the operator may change without touching code.
# They are generated into one header, kx_build_settings.h. Values marked PLACEHOLDER (and hosts
# under example.invalid) must be supplied by the operator for a production build. Nothing here is
# ever logged.
set(KX_LOG_KEY "{B7F3196A-2D5E-4C08-9E1B-6A3F8D0C57E9}" CACHE STRING "Cipher key of scrambled log lines")
set(KX_PROTOCOL_VERSION "1141" CACHE STRING
    "The launcher's protocol version (engine settings, channel file, client's --version)")
set(KX_PRODUCT_VERSION "1.0.0.1141" CACHE STRING "ProductVersion of launcher.exe")
set(KX_PRODUCT_VERSION_NEXT "1.0.0.1142" CACHE STRING
    "ProductVersion of the next-release launcher that tests and the demo publish")
set(KX_FILE_VERSION "1.0.0.1141" CACHE STRING "File version of launcher.exe")
set(KX_PUBLIC_DESKTOP_DEFAULT "/usr/share/kx_launcher/PublicDesktop" CACHE STRING
    "Public desktop folder when KX_PUBLIC_DESKTOP is not set")

# Service hosts: https, host and one trailing slash, so that a path is appended directly.
set(KX_HOST_OPERATIONS_PRIMARY "https://ops-primary.example.invalid/" CACHE STRING
    "Production operations API, primary host")
set(KX_HOST_OPERATIONS_SECONDARY "https://ops-secondary.example.invalid/" CACHE STRING
    "Production operations API, secondary host")
set(KX_HOST_OPERATIONS_TEST1 "https://ops-test1.example.invalid/" CACHE STRING
    "Operations API of the first test environment")
set(KX_HOST_OPERATIONS_TEST2 "https://ops-test2.example.invalid/" CACHE STRING
    "Operations API of the second test environment")
foreach(role BRAND NETBAR DATA)
  string(TOLOWER ${role} host_label)
  set(KX_HOST_${role}_PRODUCTION "https://${host_label}.example.invalid/" CACHE STRING
      "Production ${host_label} host")
  set(KX_HOST_${role}_TEST1 "https://${host_label}-test1.example.invalid/" CACHE STRING
      "${host_label} host of the first test environment")
  set(KX_HOST_${role}_TEST2 "https://${host_label}-test2.example.invalid/" CACHE STRING
      "${host_label} host of the second test environment")
endforeach()

# Caller identities of the signed header block, by product type (D = any other type). Issued by
# the service operator; the placeholders have the documented lengths.
set(KX_APP_ID_1 "PLACEHOLDER-APPID-01" CACHE STRING "Application identifier, product type 1")
set(KX_BUSI_TYPE_1 "PLACEHOLDER-BUSI-001" CACHE STRING "Business type, product type 1")
set(KX_APP_ID_2 "PLACEHOLDER-APPID-2" CACHE STRING "Application identifier, product type 2")
set(KX_BUSI_TYPE_2 "PLACEHOLDER-BUSI-2" CACHE STRING "Business type, product type 2")
set(KX_APP_ID_3 "PLACEHOLDER-APPID-03" CACHE STRING "Application identifier, product type 3")
set(KX_BUSI_TYPE_3 "PLACEHOLDER-BUSI-003" CACHE STRING "Business type, product type 3")
set(KX_APP_ID_4 "PLACEHOLDER-APPID-04" CACHE STRING "Application identifier, product type 4")
set(KX_BUSI_TYPE_4 "PLACEHOLDER-BUSI-04" CACHE STRING "Business type, product type 4")
set(KX_APP_ID_5 "PLACEHOLDER-A05" CACHE STRING "Application identifier, product type 5")
set(KX_BUSI_TYPE_5 "PLACEHOLDER-B05" CACHE STRING "Business type, product type 5")
set(KX_APP_ID_D "PLACEHOLDER-APPID-D" CACHE STRING "Application identifier, other product types")
set(KX_BUSI_TYPE_D "PLACEHOLDER-BUSI-D" CACHE STRING "Business type, other product types")

set(KX_SIGN_SECRET "PLACEHOLDER-SIGNING-SECRET-32CHR" CACHE STRING
    "Request signing secret shared with the service (32 characters)")
set(KX_CMDLINE_KEY "Tq4w9Z" CACHE STRING "Cipher key of the relaunch command line (6 characters)")
set(KX_USER_INFO_KEY "PLACEHOLDER-USERINFO-KEY-32CHARS" CACHE STRING
    "Cipher key of [User] UserInfo (32 characters)")
set(KX_LAUNCH_PROOF_WORD "PLACEHOLDER-PROOF-WORD" CACHE STRING
    "Prefix word of the launch proof that the main client checks")

set(KX_REPORT_CHECK_KEY "Mv3Rk8Tq1Zw6Hn4B" CACHE STRING
    "Key of the check value of data-collection requests, shared with that service (16 characters)")

# Ed25519 public keys (64 hexadecimal digits each, from `publish keygen`) that update lists must be
# signed with; two during a key rotation. Empty: lists are not verified, and the launcher says so
# in its log at every start.
set(KX_UPDATE_PUBLIC_KEYS "" CACHE STRING
    "Public keys of signed update lists: HEX or HEX,HEX (empty: lists are not verified)")

set(KX_WEB_SITE_URL "https://www.example.invalid/" CACHE STRING "Product web site")
set(KX_CUSTOMER_SERVICE_BASE "https://support.example.invalid/customer" CACHE STRING
    "Customer-service page without its query")
set(KX_CUSTOMER_TENANT_ID "0000000000000000000" CACHE STRING
    "tenantID of the customer-service page (19 digits)")
set(KX_CUSTOMER_CHANNEL_TYPE "0000000000000000000" CACHE STRING
    "channelType of the customer-service page (19 digits)")

# A setting that breaks its documented shape would only show up as a refused request or a garbled
# hand-over at run time; refuse it here instead. Quotes and backslashes would break the header.
function(kx_check_setting name pattern)
  string(FIND "${${name}}" "\\" backslash)
  if(NOT "${${name}}" MATCHES "${pattern}" OR NOT backslash EQUAL -1)
    message(FATAL_ERROR "${name} does not match ${pattern}")  # never echo a secret
  endif()
endfunction()
set(kx_ascii "[!#-~]")  # printable ASCII without blank and quote; backslashes refused above
foreach(name KX_HOST_OPERATIONS_PRIMARY KX_HOST_OPERATIONS_SECONDARY KX_HOST_OPERATIONS_TEST1
             KX_HOST_OPERATIONS_TEST2 KX_WEB_SITE_URL)
  kx_check_setting(${name} "^https://${kx_ascii}+/$")
endforeach()
foreach(role BRAND NETBAR DATA)
  foreach(env PRODUCTION TEST1 TEST2)
    kx_check_setting(KX_HOST_${role}_${env} "^https://${kx_ascii}+/$")
  endforeach()
endforeach()
foreach(name KX_LOG_KEY KX_LAUNCH_PROOF_WORD KX_CUSTOMER_SERVICE_BASE)
  kx_check_setting(${name} "^${kx_ascii}+$")
endforeach()
foreach(setting "KX_APP_ID_1;20" "KX_BUSI_TYPE_1;20" "KX_APP_ID_2;19" "KX_BUSI_TYPE_2;18"
                "KX_APP_ID_3;20" "KX_BUSI_TYPE_3;20" "KX_APP_ID_4;20" "KX_BUSI_TYPE_4;19"
                "KX_APP_ID_5;15" "KX_BUSI_TYPE_5;15" "KX_APP_ID_D;19" "KX_BUSI_TYPE_D;18"
                "KX_SIGN_SECRET;32" "KX_CMDLINE_KEY;6" "KX_USER_INFO_KEY;32"
                "KX_REPORT_CHECK_KEY;16")
  list(GET setting 0 name)
  list(GET setting 1 length)
  kx_check_setting(${name} "^${kx_ascii}+$")
  string(LENGTH "${${name}}" actual)
  if(NOT actual EQUAL length)
    message(FATAL_ERROR "${name} must have ${length} characters, has ${actual}")
  endif()
endforeach()
kx_check_setting(KX_PROTOCOL_VERSION "^[1-9][0-9]*$")
foreach(name KX_CUSTOMER_TENANT_ID KX_CUSTOMER_CHANNEL_TYPE)
  kx_check_setting(${name} "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
endforeach()
string(REPEAT "[0-9a-fA-F]" 64 kx_key_hex)
if(NOT KX_UPDATE_PUBLIC_KEYS STREQUAL "")
  kx_check_setting(KX_UPDATE_PUBLIC_KEYS "^${kx_key_hex}(,${kx_key_hex})?$")
endif()
set(KX_CUSTOMER_SERVICE_URL
    "${KX_CUSTOMER_SERVICE_BASE}?tenantID=${KX_CUSTOMER_TENANT_ID}&customerID=&companyID=&openCustomerID=&openCompanyID=&channelType=${KX_CUSTOMER_CHANNEL_TYPE}")

set(KX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/kx_build_settings.h.in
               ${KX_GENERATED_DIR}/kx_build_settings.h @ONLY)
add_library(kx_build_settings INTERFACE)
target_include_directories(kx_build_settings INTERFACE ${KX_GENERATED_DIR})
