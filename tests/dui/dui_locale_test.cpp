#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "dui/ui_window_host.h"

namespace {

// Under a user locale with a decimal comma, "%.1f" would print "25,0": starting GTK must leave
// the process in the "C" locale, display or not.
TEST(Locale, StartingGtkKeepsTheProcessLocale) {
  ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
  DuiLib::GetPrimaryScreenSize();  // starts GTK
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
