// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/raidrules.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvix {
namespace {

std::vector<int> Codes(int disks) {
  std::vector<int> out;
  // Only the codes are kept, so rows compare as plain int vectors.
  for (const T_RAID_LEVEL& level : OfferedRaidLevels(disks)) out.push_back(level.nCode);
  return out;
}

TEST(RaidRules, LevelsOfferedByDiskCount) {
  const std::vector<int> two = {kRaidLevelSingle, kRaidLevelJbod, kRaidLevel0, kRaidLevel1};
  std::vector<int> three = two;
  three.push_back(kRaidLevel5);
  std::vector<int> four = three;
  four.insert(four.end(), {kRaidLevel6, kRaidLevel10});
  // 0 or 1 disk offers only single; 2 adds JBOD, 0 and 1; 3 adds 5; 4 adds 6 and 10; more disks
  // add nothing, so 8 matches 4.
  EXPECT_EQ(Codes(0), std::vector<int>{kRaidLevelSingle});
  EXPECT_EQ(Codes(1), std::vector<int>{kRaidLevelSingle});
  EXPECT_EQ(Codes(2), two);
  EXPECT_EQ(Codes(3), three);
  EXPECT_EQ(Codes(4), four);
  EXPECT_EQ(Codes(8), four);
  // Position and hint agree: the hints are 284-290 in the box's order.
  const auto levels = OfferedRaidLevels(4);
  // Hints are numbered from 284 by position; with 4 disks the seven levels take 284 to 290.
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i].nHintId, 284 + static_cast<int>(i));
}

TEST(RaidRules, DiskCountValidityAndProtection) {
  struct Case {
    int code, checked;
    bool valid;
    int faulty;
  };
  // Faulty disks tolerated: RAID 1 and 5 allow 1, RAID 6 allows 2, RAID 10 allows half its disks
  // (4 gives 2, 6 gives 3) and refuses an odd count; an invalid count or the unknown code 42 gives
  // -1.
  const Case cases[] = {
      {kRaidLevelSingle, 1, true, 0},   {kRaidLevelSingle, 2, false, -1},
      {kRaidLevelSingle, 0, false, -1}, {kRaidLevelJbod, 1, false, -1},
      {kRaidLevelJbod, 3, true, 0},     {kRaidLevel0, 2, true, 0},
      {kRaidLevel1, 2, true, 1},        {kRaidLevel1, 3, false, -1},
      {kRaidLevel5, 2, false, -1},      {kRaidLevel5, 3, true, 1},
      {kRaidLevel6, 3, false, -1},      {kRaidLevel6, 5, true, 2},
      {kRaidLevel10, 4, true, 2},       {kRaidLevel10, 5, false, -1},
      {kRaidLevel10, 6, true, 3},       {42, 2, false, -1},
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
  // Each disk gives its size less 2048 MB (10240 gives 8192); RAID 0 and JBOD sum the shares, RAID
  // 1 takes the smallest, RAID 5 and 6 multiply the smallest by n-1 and n-2, and RAID 10 pairs
  // disks in list order; a disk count the level refuses gives -1.
  const Case cases[] = {
      {kRaidLevel10, {6048, 8048, 4048, 5048}, 6000},  // min(4000,6000) + min(2000,3000)
      {kRaidLevel10, {6048, 8048, 4048, 5048, 7048}, -1},
      {kRaidLevelSingle, {10240}, 8192},
      {kRaidLevelJbod, {4048, 6048, 3048}, 2000 + 4000 + 1000},
      {kRaidLevel0, {4048, 6048}, 6000},
      {kRaidLevel1, {6048, 4048}, 2000},
      {kRaidLevel5, {6048, 4048, 5048}, 2 * 2000},
      {kRaidLevel6, {6048, 4048, 5048, 9048}, 2 * 2000},
      {kRaidLevel1, {6048, 4048, 5048}, -1},
      {kRaidLevel1, {1000, 6048}, 0},  // a disk below the reserve gives nothing, never less
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.code << ", " << c.sizes.size() << " disks");
    EXPECT_EQ(VolumeCapacityMb(c.code, c.sizes), c.mb);
  }
  // The page shows whole GB, rounded down: 6000 MB is "5 GB".
  EXPECT_EQ(VolumeCapacityMb(kRaidLevel10, std::vector<long long>{6048, 8048, 4048, 5048}) / 1024, 5);
}

TEST(RaidRules, StorageNeedsAndCommandLineNames) {
  // One disk or none defaults to the capacity need, two to balanced; protection is offered only
  // from 4 disks.
  EXPECT_EQ(DefaultStorageNeed(0), kStorageNeedCapacity);
  EXPECT_EQ(DefaultStorageNeed(1), kStorageNeedCapacity);
  EXPECT_EQ(DefaultStorageNeed(2), kStorageNeedBalanced);
  EXPECT_FALSE(IsStorageNeedOffered(kStorageNeedCapacity, 0));
  EXPECT_FALSE(IsStorageNeedOffered(kStorageNeedBalanced, 1));
  EXPECT_FALSE(IsStorageNeedOffered(kStorageNeedProtection, 3));
  EXPECT_TRUE(IsStorageNeedOffered(kStorageNeedProtection, 4));
  struct Case {
    const char* text;
    int code;  // -1: refused
  };
  // Parsing ignores letter case and accepts a "raid" prefix with or without "-" or a space, or a
  // bare number; an unsupported level, empty text or trailing characters are refused.
  const Case cases[] = {{"single", kRaidLevelSingle},
                        {"JBOD", kRaidLevelJbod},
                        {"raid0", kRaidLevel0},
                        {"RAID-10", kRaidLevel10},
                        {"5", kRaidLevel5},
                        {"raid 6", kRaidLevel6},
                        {"raid2", -1},
                        {"", -1},
                        {"10x", -1}};
  for (const Case& c : cases) {
    const T_RAID_LEVEL* level = ParseRaidLevel(c.text);
    // A refused text yields null, shown here as -1.
    EXPECT_EQ(level ? level->nCode : -1, c.code) << c.text;
  }
}

}  // namespace
}  // namespace quorvix
