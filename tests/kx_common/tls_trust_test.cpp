#include "kx_common/net/tls_trust.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

TEST(TlsTrust, BundleBesideTheProgramWhenItIsAFile) {
  kx_test::TempDir dir;
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), "");  // system store

  std::filesystem::create_directory(dir.path() / "cacert.pem");
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), "");  // a folder is no bundle
  std::filesystem::remove(dir.path() / "cacert.pem");

  const auto bundle = dir.Write("cacert.pem", "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), bundle.string());
}

TEST(TlsTrust, BundleNameMatchesWithoutCase) {
  kx_test::TempDir dir;
  const auto bundle = dir.Write("CACert.PEM", "x");
  EXPECT_EQ(kx_common::net::ca_bundle_path(dir.wpath()), bundle.string());
}

}  // namespace
