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
    {RAID_LEVEL_SINGLE, textid::kRaidSingle, textid::kHintSingle, 1, "single"},
    {RAID_LEVEL_JBOD, textid::kRaidJbod, textid::kHintJbod, 2, "jbod"},
    {RAID_LEVEL_0, textid::kRaid0, textid::kHintRaid0, 2, "raid0"},
    {RAID_LEVEL_1, textid::kRaid1, textid::kHintRaid1, 2, "raid1"},
    {RAID_LEVEL_5, textid::kRaid5, textid::kHintRaid5, 3, "raid5"},
    {RAID_LEVEL_6, textid::kRaid6, textid::kHintRaid6, 4, "raid6"},
    {RAID_LEVEL_10, textid::kRaid10, textid::kHintRaid10, 4, "raid10"},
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
  for (char c : text)
    if (c != '-' && c != ' ' && c != '_')
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) key = "raid" + key;
  for (const T_RAID_LEVEL& level : kLevels)
    if (key == level.pszKey) return &level;
  return nullptr;
}

bool IsDiskCountValid(int nCode, int nChecked) {
  switch (nCode) {
    case RAID_LEVEL_SINGLE:
      return nChecked == 1;
    case RAID_LEVEL_JBOD:
    case RAID_LEVEL_0:
      return nChecked >= 2;
    case RAID_LEVEL_1:
      return nChecked == 2;
    case RAID_LEVEL_5:
      return nChecked >= 3;
    case RAID_LEVEL_6:
      return nChecked >= 4;
    case RAID_LEVEL_10:
      return nChecked >= 4 && nChecked % 2 == 0;
    default:
      return false;
  }
}

int FaultyDisksAllowed(int nCode, int nChecked) {
  if (!IsDiskCountValid(nCode, nChecked)) return -1;
  switch (nCode) {
    case RAID_LEVEL_1:
    case RAID_LEVEL_5:
      return 1;
    case RAID_LEVEL_6:
      return 2;
    case RAID_LEVEL_10:
      return nChecked / 2;
    default:
      return 0;
  }
}

long long VolumeCapacityMb(int nCode, std::span<const long long> sizesMb) {
  const int k = static_cast<int>(sizesMb.size());
  if (!IsDiskCountValid(nCode, k)) return -1;
  // A disk smaller than the reserve adds nothing rather than taking space away.
  const auto usable = [](long long mb) { return std::max(0LL, mb - kReservedDiskMb); };
  long long sum = 0;
  long long smallest = 1000000000;
  for (long long mb : sizesMb) {
    sum += usable(mb);
    smallest = std::min(smallest, usable(mb));
  }
  switch (nCode) {
    case RAID_LEVEL_SINGLE:
    case RAID_LEVEL_JBOD:
    case RAID_LEVEL_0:
      return sum;
    case RAID_LEVEL_1:
      return smallest;
    case RAID_LEVEL_5:
      return (k - 1) * smallest;
    case RAID_LEVEL_6:
      return (k - 2) * smallest;
    case RAID_LEVEL_10: {
      long long total = 0;
      for (int i = 0; i + 1 < k; i += 2) total += std::min(usable(sizesMb[i]), usable(sizesMb[i + 1]));
      return total;
    }
    default:
      return -1;
  }
}

int DefaultStorageNeed(int nDiskCount) {
  return nDiskCount < 2 ? STORAGE_NEED_CAPACITY : STORAGE_NEED_BALANCED;
}

bool IsStorageNeedOffered(int nNeed, int nDiskCount) {
  switch (nNeed) {
    case STORAGE_NEED_CAPACITY:
      return nDiskCount >= 1;
    case STORAGE_NEED_BALANCED:
      return nDiskCount >= 2;
    case STORAGE_NEED_PROTECTION:
      return nDiskCount >= 4;
    default:
      return false;
  }
}

}  // namespace quorvix
