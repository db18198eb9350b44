// SPDX-License-Identifier: GPL-3.0-or-later
// The lab check itself: inside scripts/lab.sh it passes; without the lab's mark it refuses.
#include "tests/support/labguard.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(LabGuard, PassesInsideTheLab) {
  std::string why;
  EXPECT_TRUE(quorvix::test::InLab(&why)) << why;
}

TEST(LabGuard, RefusesWithoutTheLabMark) {
  const char* old = std::getenv("QUORVIX_LAB");
  std::string saved = old ? old : "";
  unsetenv("QUORVIX_LAB");
  std::string why;
  EXPECT_FALSE(quorvix::test::InLab(&why));
  EXPECT_NE(why.find("QUORVIX_LAB"), std::string::npos);
  if (old) setenv("QUORVIX_LAB", saved.c_str(), 1);
}
