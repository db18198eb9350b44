// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/raidrules.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvix {
namespace {

std::vector<int> Codes(int disks) {
  std::vector<int> out;
  for (const T_RAID_LEVEL& level : OfferedRaidLevels(disks)) out.push_back(level.nCode);
  return out;
}

TEST(RaidRules, LevelsOfferedByDiskCount) {
  const std::vector<int> two = {RAID_LEVEL_SINGLE, RAID_LEVEL_JBOD, RAID_LEVEL_0, RAID_LEVEL_1};
  std::vector<int> three = two;
  three.push_back(RAID_LEVEL_5);
  std::vector<int> four = three;
  four.insert(four.end(), {RAID_LEVEL_6, RAID_LEVEL_10});
  EXPECT_EQ(Codes(0), std::vector<int>{RAID_LEVEL_SINGLE});
  EXPECT_EQ(Codes(1), std::vector<int>{RAID_LEVEL_SINGLE});
  EXPECT_EQ(Codes(2), two);
  EXPECT_EQ(Codes(3), three);
  EXPECT_EQ(Codes(4), four);
  EXPECT_EQ(Codes(8), four);
  // Position and hint agree: the hints are 284-290 in the box's order.
  const auto levels = OfferedRaidLevels(4);
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i].nHintId, 284 + static_cast<int>(i));
}

TEST(RaidRules, DiskCountValidityAndProtection) {
  struct Case {
    int code, checked;
    bool valid;
    int faulty;
  };
  const Case cases[] = {
      {RAID_LEVEL_SINGLE, 1, true, 0},   {RAID_LEVEL_SINGLE, 2, false, -1},
      {RAID_LEVEL_SINGLE, 0, false, -1}, {RAID_LEVEL_JBOD, 1, false, -1},
      {RAID_LEVEL_JBOD, 3, true, 0},     {RAID_LEVEL_0, 2, true, 0},
      {RAID_LEVEL_1, 2, true, 1},        {RAID_LEVEL_1, 3, false, -1},
      {RAID_LEVEL_5, 2, false, -1},      {RAID_LEVEL_5, 3, true, 1},
      {RAID_LEVEL_6, 3, false, -1},      {RAID_LEVEL_6, 5, true, 2},
      {RAID_LEVEL_10, 4, true, 2},       {RAID_LEVEL_10, 5, false, -1},
      {RAID_LEVEL_10, 6, true, 3},       {42, 2, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.code << ", " << c.checked << " disks");
    EXPECT_EQ(IsDiskCountValid(c.code, c.checked), c.valid);
    EXPECT_EQ(FaultyDisksAllowed(c.code, c.checked), c.faulty);
  }
}

TEST(RaidRules, CapacityKeepsTheServersShareAndPairsInListOrder) {
  struct Case {
    int code;
    std::vector<long long> sizes;
    long long mb;
  };
  const Case cases[] = {
      {RAID_LEVEL_10, {6048, 8048, 4048, 5048}, 6000},  // min(4000,6000) + min(2000,3000)
      {RAID_LEVEL_10, {6048, 8048, 4048, 5048, 7048}, -1},
      {RAID_LEVEL_SINGLE, {10240}, 8192},
      {RAID_LEVEL_JBOD, {4048, 6048, 3048}, 2000 + 4000 + 1000},
      {RAID_LEVEL_0, {4048, 6048}, 6000},
      {RAID_LEVEL_1, {6048, 4048}, 2000},
      {RAID_LEVEL_5, {6048, 4048, 5048}, 2 * 2000},
      {RAID_LEVEL_6, {6048, 4048, 5048, 9048}, 2 * 2000},
      {RAID_LEVEL_1, {6048, 4048, 5048}, -1},
      {RAID_LEVEL_1, {1000, 6048}, 0},  // a disk below the reserve gives nothing, never less
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.code << ", " << c.sizes.size() << " disks");
    EXPECT_EQ(VolumeCapacityMb(c.code, c.sizes), c.mb);
  }
  // The page shows whole GB, rounded down: 6000 MB is "5 GB".
  EXPECT_EQ(VolumeCapacityMb(RAID_LEVEL_10, std::vector<long long>{6048, 8048, 4048, 5048}) / 1024, 5);
}

TEST(RaidRules, StorageNeedsAndCommandLineNames) {
  EXPECT_EQ(DefaultStorageNeed(0), STORAGE_NEED_CAPACITY);
  EXPECT_EQ(DefaultStorageNeed(1), STORAGE_NEED_CAPACITY);
  EXPECT_EQ(DefaultStorageNeed(2), STORAGE_NEED_BALANCED);
  EXPECT_FALSE(IsStorageNeedOffered(STORAGE_NEED_CAPACITY, 0));
  EXPECT_FALSE(IsStorageNeedOffered(STORAGE_NEED_BALANCED, 1));
  EXPECT_FALSE(IsStorageNeedOffered(STORAGE_NEED_PROTECTION, 3));
  EXPECT_TRUE(IsStorageNeedOffered(STORAGE_NEED_PROTECTION, 4));
  struct Case {
    const char* text;
    int code;  // -1: refused
  };
  const Case cases[] = {{"single", RAID_LEVEL_SINGLE},
                        {"JBOD", RAID_LEVEL_JBOD},
                        {"raid0", RAID_LEVEL_0},
                        {"RAID-10", RAID_LEVEL_10},
                        {"5", RAID_LEVEL_5},
                        {"raid 6", RAID_LEVEL_6},
                        {"raid2", -1},
                        {"", -1},
                        {"10x", -1}};
  for (const Case& c : cases) {
    const T_RAID_LEVEL* level = ParseRaidLevel(c.text);
    EXPECT_EQ(level ? level->nCode : -1, c.code) << c.text;
  }
}

}  // namespace
}  // namespace quorvix
