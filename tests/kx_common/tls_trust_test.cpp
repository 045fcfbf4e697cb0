#include "kx_common/net/tls_trust.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/text.h"
#include "support/temp_dir.h"

namespace {

// Whether the native path (UTF-8) that libcurl is given opens exactly this file: in its own
// spelling on Linux, in any spelling on Windows, whose file names compare without case.
bool names(const std::string& native, const std::filesystem::path& file) {
  std::error_code ec;
  return !native.empty() &&
         std::filesystem::equivalent(std::filesystem::path(host::utf8_to_wide(native)), file, ec);
}

TEST(TlsTrust, BundleBesideTheProgramWhenItIsAFile) {
  kx_test::TempDir dir;
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), "");  // system store

  std::filesystem::create_directory(dir.path() / "cacert.pem");
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), "");  // a folder is no bundle
  std::filesystem::remove(dir.path() / "cacert.pem");

  const auto bundle = dir.Write("cacert.pem", "-----BEGIN CERTIFICATE-----\n");
  EXPECT_TRUE(names(kx_common::net::ca_bundle_path(dir.wpath()), bundle));
}

TEST(TlsTrust, BundleNameMatchesWithoutCase) {
  kx_test::TempDir dir;
  const auto bundle = dir.Write("CACert.PEM", "x");
  EXPECT_TRUE(names(kx_common::net::ca_bundle_path(dir.wpath()), bundle));
}

}  // namespace
