// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/raidrules.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/textids.h"

namespace quorvix {
namespace {

// In the order of the volume page's box; the hints follow that order too.
constexpr T_RAID_LEVEL kLevels[] = {
    {kRaidLevelSingle, textid::kRaidSingle, textid::kHintSingle, 1, "single"},
    {kRaidLevelJbod, textid::kRaidJbod, textid::kHintJbod, 2, "jbod"},
    {kRaidLevel0, textid::kRaid0, textid::kHintRaid0, 2, "raid0"},
    {kRaidLevel1, textid::kRaid1, textid::kHintRaid1, 2, "raid1"},
    {kRaidLevel5, textid::kRaid5, textid::kHintRaid5, 3, "raid5"},
    {kRaidLevel6, textid::kRaid6, textid::kHintRaid6, 4, "raid6"},
    {kRaidLevel10, textid::kRaid10, textid::kHintRaid10, 4, "raid10"},
};

}  // namespace

std::vector<T_RAID_LEVEL> OfferedRaidLevels(int nDiskCount) {
  std::vector<T_RAID_LEVEL> out;
  for (const T_RAID_LEVEL& level : kLevels)
    if (level.nMinDisks == 1 || nDiskCount >= level.nMinDisks) out.push_back(level);
  return out;
}

const T_RAID_LEVEL* FindRaidLevel(int nCode) {
  for (const T_RAID_LEVEL& level : kLevels)
    if (level.nCode == nCode) return &level;
  return nullptr;
}

const T_RAID_LEVEL* ParseRaidLevel(std::string_view text) {
  std::string key;
  // Separators are dropped and letters lowered: "RAID-10" and "Raid 10" both become "raid10".
  for (char c : text)
    if (c != '-' && c != ' ' && c != '_')
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A bare number gets the prefix: "0" becomes "raid0", "10" becomes "raid10"; the empty string
  // matches no key.
  if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) key = "raid" + key;
  for (const T_RAID_LEVEL& level : kLevels)
    if (key == level.pszKey) return &level;
  return nullptr;
}

bool IsDiskCountValid(int nCode, int nChecked) {
  switch (nCode) {
    case kRaidLevelSingle:
      return nChecked == 1;
    case kRaidLevelJbod:
    case kRaidLevel0:
      return nChecked >= 2;
    case kRaidLevel1:
      // RAID 1 takes exactly two disks, while RAID 10 needs an even count of at least four: 5
      // fails, 6 passes.
      return nChecked == 2;
    case kRaidLevel5:
      return nChecked >= 3;
    case kRaidLevel6:
      return nChecked >= 4;
    case kRaidLevel10:
      return nChecked >= 4 && nChecked % 2 == 0;
    default:
      return false;
  }
}

int FaultyDisksAllowed(int nCode, int nChecked) {
  if (!IsDiskCountValid(nCode, nChecked)) return -1;
  switch (nCode) {
    case kRaidLevel1:
    case kRaidLevel5:
      return 1;
    case kRaidLevel6:
      return 2;
    case kRaidLevel10:
      // One disk per mirrored pair may fail: 6 disks give 3.
      return nChecked / 2;
    default:
      return 0;
  }
}

long long VolumeCapacityMb(int nCode, std::span<const long long> sizesMb) {
  const int k = static_cast<int>(sizesMb.size());
  // An unknown code also returns -1 here, since IsDiskCountValid gives false for it.
  if (!IsDiskCountValid(nCode, k)) return -1;
  // A disk smaller than the reserve adds nothing rather than taking space away.
  const auto usable = [](long long mb) { return std::max(0LL, mb - kReservedDiskMb); };
  long long sum = 0;
  long long smallest = 1000000000;
  for (long long mb : sizesMb) {
    // Sum and smallest are both taken over usable sizes; example for RAID 5 with 4000, 4000 and
    // 3000 MB: usable 1952, 1952 and 952, so the result is 2 × 952 = 1904.
    sum += usable(mb);
    smallest = std::min(smallest, usable(mb));
  }
  switch (nCode) {
    case kRaidLevelSingle:
    case kRaidLevelJbod:
    case kRaidLevel0:
      return sum;
    case kRaidLevel1:
      return smallest;
    case kRaidLevel5:
      return (k - 1) * smallest;
    case kRaidLevel6:
      return (k - 2) * smallest;
    case kRaidLevel10: {
      long long total = 0;
      // Disks pair as (0,1), (2,3) and so on; each pair gives its smaller usable size: 4096, 8192,
      // 4096, 4096 MB give 2048 + 2048 = 4096.
      for (int i = 0; i + 1 < k; i += 2) total += std::min(usable(sizesMb[i]), usable(sizesMb[i + 1]));
      return total;
    }
    default:
      return -1;
  }
}

int DefaultStorageNeed(int nDiskCount) {
  // Fewer than two disks (zero included) preselect capacity, since balanced is offered only from
  // two.
  return nDiskCount < 2 ? kStorageNeedCapacity : kStorageNeedBalanced;
}

bool IsStorageNeedOffered(int nNeed, int nDiskCount) {
  switch (nNeed) {
    case kStorageNeedCapacity:
      return nDiskCount >= 1;
    case kStorageNeedBalanced:
      return nDiskCount >= 2;
    case kStorageNeedProtection:
      return nDiskCount >= 4;
    default:
      return false;
  }
}

}  // namespace quorvix
