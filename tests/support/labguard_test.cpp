// SPDX-License-Identifier: GPL-3.0-or-later
// The lab check itself: inside scripts/lab.sh it passes; without the lab's mark it refuses.
#include "tests/support/labguard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/childprocess.h"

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

// A test program that answers discovery traffic refuses to run without the lab (tried inside
// the lab with its mark removed, so nothing could leave even if it did run), and --help helps.
TEST(LabGuard, TestProgramsRefuseOutsideTheLab) {
  using namespace std::chrono_literals;
  const auto help = quorvix::test::RunProgram({quorvix::test::BinPath("fakefleet"), "--help"}, 10s);
  EXPECT_EQ(help.nExitCode, 0);
  EXPECT_NE(help.strOut.find("usage: fakefleet"), std::string::npos) << help.strOut;

  const char* old = std::getenv("QUORVIX_LAB");
  std::string saved = old ? old : "";
  unsetenv("QUORVIX_LAB");
  const auto run =
      quorvix::test::RunProgram({quorvix::test::BinPath("fakefleet"), "--count", "1", "--seconds", "1"}, 10s);
  if (old) setenv("QUORVIX_LAB", saved.c_str(), 1);
  EXPECT_EQ(run.nExitCode, 2);
  EXPECT_NE(run.strErr.find("REFUSING TO RUN"), std::string::npos) << run.strErr;
  EXPECT_EQ(run.strOut.find("ready"), std::string::npos) << run.strOut;
}
