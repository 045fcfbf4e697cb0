/*
 * Searches a text for each secret compiled into the build and adds one non-fatal test failure per
 * secret found, so one call reports them all.
 */
#include "support/build_secrets.h"

#include <gtest/gtest.h>

#include "kx_build_settings.h"

namespace kx_test {

void ExpectNoBuildSecret(std::string_view text, std::string_view where) {
  const std::pair<const char*, std::string_view> secrets[] = {
      {"signing secret", kx_build::kSignSecret},
      {"log key", kx_build::kLogKey},
      {"command-line key", kx_build::kCmdLineKey},
      {"user-info key", kx_build::kUserInfoKey},
      {"launch-proof word", kx_build::kLaunchProofWord},
      {"report check key", kx_build::kReportCheckKey},
  };
  for (const auto& [name, secret] : secrets) {
    // The message gives the label, never the value.
    EXPECT_EQ(text.find(secret), std::string_view::npos) << where << " shows the " << name;
  }
}

}  // namespace kx_test
