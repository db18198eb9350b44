// SPDX-License-Identifier: GPL-3.0-or-later
// The interface allow-list: parsing, the environment default and programmatic changes.
#include "protocol/netif.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvix;  // the protocol library

namespace {

using Names = std::vector<std::string>;

TEST(InterfaceList, Splitting) {
  EXPECT_EQ(SplitInterfaceList(""), Names{});
  EXPECT_EQ(SplitInterfaceList("lo"), Names{"lo"});
  EXPECT_EQ(SplitInterfaceList(" lo , eth1,,\tqva "), (Names{"lo", "eth1", "qva"}));
  EXPECT_EQ(SplitInterfaceList(","), Names{});
}

class AllowList : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("QUORVIX_INTERFACES");
    ResetAllowedInterfaces();
  }
};

TEST_F(AllowList, UnsetMeansEveryInterface) {
  unsetenv("QUORVIX_INTERFACES");
  ResetAllowedInterfaces();
  EXPECT_TRUE(AllowedInterfaces().empty());
  EXPECT_TRUE(InterfaceAllowed("anything"));
  EXPECT_TRUE(InterfaceIndexAllowed(0));
}

TEST_F(AllowList, EnvironmentDefaultAndProgrammaticOverride) {
  setenv("QUORVIX_INTERFACES", "lo,qva", 1);
  ResetAllowedInterfaces();
  EXPECT_EQ(AllowedInterfaces(), (Names{"lo", "qva"}));
  EXPECT_TRUE(InterfaceAllowed("qva"));
  EXPECT_FALSE(InterfaceAllowed("eth0"));
  EXPECT_FALSE(InterfaceIndexAllowed(0));  // no arrival interface known: not allowed

  SetAllowedInterfaces("eth0");
  EXPECT_TRUE(InterfaceAllowed("eth0"));
  EXPECT_FALSE(InterfaceAllowed("lo"));
  SetAllowedInterfaces(Names{});
  EXPECT_TRUE(InterfaceAllowed("lo"));
}

// Only the loopback interface exists in every environment, so the address list is checked
// against it: allowed alone it yields 127.0.0.1, excluded it never appears.
TEST_F(AllowList, LocalAddressesFollowTheList) {
  std::vector<T_LOCAL_ADDR> addrs;
  SetAllowedInterfaces("lo");
  ASSERT_GE(LocalAddresses(&addrs), 0);
  for (const T_LOCAL_ADDR& a : addrs) EXPECT_EQ(a.strName, "lo");
  SetAllowedInterfaces("no-such-interface");
  EXPECT_EQ(LocalAddresses(&addrs), 0);
  EXPECT_TRUE(addrs.empty());
  EXPECT_EQ(LocalAddresses(nullptr), -1);
}

}  // namespace
