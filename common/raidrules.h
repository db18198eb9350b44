// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of a server's first volume, shared by the initialisation wizard's volume page,
// `vantorix-cli init` and the tests: which RAID levels a number of installed disks permits,
// how many ticked disks a level accepts, how many disks may fail, and the usable capacity.
//
//   for (const T_RAID_LEVEL& level : OfferedRaidLevels(diskCount)) box.add(level.nNameId, level.nCode);
//   if (!IsDiskCountValid(code, ticked)) message(299);
//   const long long mb = VolumeCapacityMb(code, tickedSizesMb);   // -1 while the count is not valid
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quorvix {

// RAID level codes as the server reads them (the value staged in field 26).
enum : int {
  kRaidLevel0 = 0,
  kRaidLevel1 = 1,
  kRaidLevel10 = 2,
  kRaidLevelSingle = 3,
  kRaidLevelJbod = 4,
  kRaidLevel5 = 5,
  kRaidLevel6 = 6,
};

// Storage needs of the 1-click setup, staged in the same field: the server chooses the level.
enum : int {
  kStorageNeedCapacity = 100,
  kStorageNeedProtection = 101,
  kStorageNeedBalanced = 102,
};

// Space in MB the server keeps for itself on every disk of a volume.
inline constexpr long long kReservedDiskMb = 2048;

struct T_RAID_LEVEL {
  int nCode;           // RAID_LEVEL_*
  int nNameId;         // string id of its name ("RAID 5")
  int nHintId;         // string id of the hint on the number of disks
  int nMinDisks;       // installed disks from which it is offered
  const char* pszKey;  // its name on the command line ("raid5")
};

// The levels offered for a server with that many disks, in the order the volume page lists
// them: Single, JBOD, RAID 0, RAID 1, RAID 5, RAID 6, RAID 10. Single is always offered.
std::vector<T_RAID_LEVEL> OfferedRaidLevels(int nDiskCount);
// The level of a code; null for an unknown code.
const T_RAID_LEVEL* FindRaidLevel(int nCode);
// The level of a command-line name ("single", "jbod", "raid0", "0", "raid-10", any case); null
// when none.
const T_RAID_LEVEL* ParseRaidLevel(std::string_view text);

// Whether `nChecked` ticked disks build that level.
bool IsDiskCountValid(int nCode, int nChecked);
// Disks that may fail without losing data: 0 for Single, JBOD and RAID 0; -1 while the count is
// not valid.
int FaultyDisksAllowed(int nCode, int nChecked);
// Usable size in MB of a volume of that level over the ticked disks' sizes (MB, in list order:
// RAID 10 mirrors them in pairs in that order); -1 while the count is not valid.
long long VolumeCapacityMb(int nCode, std::span<const long long> sizesMb);

// The storage need the 1-click setup preselects for a server with that many disks.
int DefaultStorageNeed(int nDiskCount);
// Whether that storage need can be chosen with that many disks.
bool IsStorageNeedOffered(int nNeed, int nDiskCount);

}  // namespace quorvix
