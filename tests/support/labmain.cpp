// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the tests that open sockets: they refuse to start outside the network lab.
#include <gtest/gtest.h>

#include "tests/support/labguard.h"

int main(int argc, char** argv) {
  quorvix::test::RequireLab();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
