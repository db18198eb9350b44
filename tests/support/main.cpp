// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the tests that need no network.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
