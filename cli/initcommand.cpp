// SPDX-License-Identifier: GPL-3.0-or-later
// `vantorix-cli init HOST`: sets up a new server as the desktop console's initialisation wizard
// does, with the same staging (kernel/configstaging.h), the same RAID rules (common/raidrules.h)
// and, for --one-click, the same settings taken from this computer (common/computerformats.h).
#include <algorithm>
#include <charconv>
#include <sstream>

#include "cli/clicommands.h"
#include "cli/serverview.h"
#include "cli/vantorixcli.h"
#include "common/appsettings.h"
#include "common/commfunc.h"
#include "common/computerformats.h"
#include "common/langstring.h"
#include "common/raidrules.h"
#include "common/secrettext.h"
#include "common/timezonetable.h"
#include "kernel/configstaging.h"

namespace quorvix::cli {
namespace {

// Longer than the wizard's own patience: a 5-second start wait, then 120, 30, 30 and 30 s.
constexpr auto kInitWait = std::chrono::seconds(240);
// After the finish notice, the server's announcement of its new state.
constexpr auto kAnnounceWait = std::chrono::seconds(15);

// Indexed by step number 1 to 4; entry 0 is unused, and StepName maps 0 or any other value to "the
// request".
const char* const kStepNames[] = {"", "volume", "server name and password", "network", "date and time"};

const char* StepName(int step) {
  return step >= 1 && step <= 4 ? kStepNames[step] : "the request";
}

// Accepts only a whole decimal int: from_chars must consume the entire text, so "", "2x" and " 2"
// fail, as do values outside int range.
bool ParseInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

struct T_VOLUME {
  int nLevel = -1;
  std::vector<int> vecSlots;
};

// Checks the level name, then that the level is offered for the server's disk count (kExitRefused
// otherwise), then each disk number, then the number of disks chosen. Disk numbers are 1-based and
// become 0-based slots. For example, "--disks 1,3" gives slots 0 and 2, and each must be the slot
// of one of the first nDisks disks.
int ParseVolume(const T_OPTIONS& o, const T_NAS_CONF& conf, T_VOLUME& out) {
  const T_RAID_LEVEL* level = ParseRaidLevel(o.strRaid);
  if (level == nullptr)
    return Fail(kExitUsage,
                "'" + o.strRaid + "' is not a RAID level (single, jbod, raid0, raid1, raid5, raid6, raid10)");
  // The count is capped at kNasMaxDisks so DiskValue is never asked beyond the disk table.
  const int nDisks = std::min<int>(conf.tInfo.byDiskCount, kNasMaxDisks);
  bool bOffered = false;
  for (const T_RAID_LEVEL& l : OfferedRaidLevels(nDisks)) bOffered = bOffered || l.nCode == level->nCode;
  if (!bOffered)
    return Fail(kExitRefused,
                std::string(level->pszKey) + " is not possible with " + std::to_string(nDisks) + " disk(s)");
  std::stringstream list(o.strDisks);
  std::string item;
  // An empty item, as in "1,,2", fails ParseInt and is reported as not a disk number.
  while (std::getline(list, item, ',')) {
    int number = 0;
    if (!ParseInt(item, number) || number < 1)
      return Fail(kExitUsage,
                  "'" + item + "' is not a disk number ('info' lists them as Disk 1, Disk 2, ...)");
    const int slot = number - 1;
    bool bFound = false;
    for (int d = 0; d < nDisks; ++d) bFound = bFound || DiskValue(conf.tInfo, d, kDiskFieldSlot) == slot;
    if (!bFound) return Fail(kExitUsage, "the server has no disk " + item);
    if (std::count(out.vecSlots.begin(), out.vecSlots.end(), slot))
      return Fail(kExitUsage, "disk " + item + " is given twice");
    out.vecSlots.push_back(slot);
  }
  if (!IsDiskCountValid(level->nCode, static_cast<int>(out.vecSlots.size())))
    return Fail(kExitUsage, std::to_string(out.vecSlots.size()) + " disk(s) cannot make " + level->pszKey +
                                ": " + LoadLangString(level->nHintId).toStdString());
  out.nLevel = level->nCode;
  return kExitOk;
}

int ParseStorageNeed(const T_OPTIONS& o, int nDisks, int& need) {
  if (o.strStorage.empty()) {
    need = DefaultStorageNeed(nDisks);
  } else if (o.strStorage == "capacity") {
    need = kStorageNeedCapacity;
  } else if (o.strStorage == "protection") {
    need = kStorageNeedProtection;
  } else if (o.strStorage == "balanced") {
    need = kStorageNeedBalanced;
  } else {
    return Fail(kExitUsage, "'" + o.strStorage + "' is not a storage need (capacity, protection, balanced)");
  }
  // The default need chosen for an empty --storage is checked too.
  if (!IsStorageNeedOffered(need, nDisks))
    return Fail(kExitRefused, "storage need " +
                                  (o.strStorage.empty() ? std::string("capacity") : o.strStorage) +
                                  " is not possible with " + std::to_string(nDisks) + " disk(s)");
  return kExitOk;
}

// Zone, date and time formats and the clock as this computer has them; no NTP.
void StageComputerTime(CNasKernel& kernel) {
  // The zone is staged only when this computer's zone was found in the table. The date and time
  // formats, the current local date and time, and the time mode are always staged.
  const CTimeZoneTable table;
  const ComputerFormats formats = GetComputerFormats(table);
  if (formats.bZoneFound) kernel.SetConfigField(kNasFieldTimeZone, formats.strZoneKey.toStdString(), 0);
  kernel.SetConfigField(kNasFieldDateFormat, {}, formats.nDateFormat);
  kernel.SetConfigField(kNasFieldTimeFormat, {}, formats.nTimeFormat);
  kernel.SetConfigField(
      kNasFieldDateTime,
      FormatServerDateTime(formats.tLocalTime.date(), formats.tLocalTime.time()).toStdString(), 0);
  kernel.SetConfigField(kNasFieldTimeMode, {}, 0);
}

}  // namespace

int CmdInit(const T_OPTIONS& o) {
  // What can be checked without the server first.
  std::vector<T_SETTING> settings;
  // Any of --raid, --disks or key=value settings makes the request custom. --one-click excludes
  // all of them; without it, both --raid and --disks are required.
  const bool bCustom = !o.strRaid.empty() || !o.strDisks.empty() || !o.vecSettings.empty();
  if (o.bOneClick && bCustom)
    return Fail(kExitUsage,
                "--one-click takes no --raid, --disks or settings: the server chooses its volume");
  if (!o.bOneClick && (o.strRaid.empty() || o.strDisks.empty()))
    return Fail(kExitUsage, "give --one-click, or the volume with --raid LEVEL --disks N,N,...");
  if (!o.bOneClick && !o.strStorage.empty()) return Fail(kExitUsage, "--storage goes with --one-click");
  if (!o.strName.empty() && !IsServerNameText(o.strName))
    return Fail(kExitUsage, "a server name has 1 to 32 letters, digits and '-'");
  if (!o.vecSettings.empty()) {
    bool bPassword = false;
    if (int rc = ParseSettings(o.vecSettings, settings, bPassword); rc != kExitOk) return rc;
    if (bPassword) return Fail(kExitUsage, "the new password is always asked for: leave out 'password'");
    for (const T_SETTING& s : settings)
      if (s.strKey == "name" && !o.strName.empty()) return Fail(kExitUsage, "the name is given twice");
  }
  // --name is put first as a "name" setting, so StageSettings checks and stages it as it would
  // `name=`. Giving both forms is refused above.
  if (!o.strName.empty()) settings.insert(settings.begin(), {"name", o.strName});

  CCliSession session(kProgram);
  T_TARGET target;
  if (int rc = FindTarget(session, o.strHost, target); rc != kExitOk) return rc;
  const std::string name = Printable(target.strName);
  if (NasValue(target.conf, kNasFieldInitialized) != 0)
    return Fail(kExitRefused, target.strName + " is initialized already");
  const int nDisks = std::min<int>(target.conf.tInfo.byDiskCount, kNasMaxDisks);
  T_VOLUME volume;
  int need = 0;
  if (o.bOneClick) {
    if (int rc = ParseStorageNeed(o, nDisks, need); rc != kExitOk) return rc;
  } else if (int rc = ParseVolume(o, target.conf, volume); rc != kExitOk) {
    return rc;
  }

  std::string newPassword;
  if (int rc = ReadNewPassword(o, "New password for admin on " + name + ": ", newPassword); rc != kExitOk)
    return rc;

  CNasKernel& kernel = session.kernel();
  // The QString is wiped as soon as it is converted. The UTF-8 copy is wiped right after
  // BeginConfigOf, whether or not a configuration was begun.
  QString factory = CAppSettings::ReadFactoryPassword();
  std::string factoryPassword = SecretUtf8(factory);
  WipeText(factory);
  T_NAS_CONF conf;
  // Current is asked first, so a server that has left the list since the scan is reported as gone
  // without beginning a configuration.
  const bool bBegun = Current(session, target, conf) &&
                      BeginConfigOf(kernel, target.strHostId, kFactoryUser, factoryPassword);
  WipeText(factoryPassword);
  if (!bBegun) {
    WipeText(newPassword);
    return Fail(kExitNoServer, "'" + target.strName + "' is gone");
  }
  int rc = kExitOk;
  // Only rc matters here. The bool result is not needed, because the password, the volume or
  // storage need, and the mark are staged in any case.
  if (StageSettings(kernel, conf, settings, rc); rc != kExitOk) {
    WipeText(newPassword);
    return rc;
  }
  // The same text serves as password and confirmation, since ReadNewPassword has already asked
  // twice.
  StageNewPassword(kernel, newPassword, newPassword);
  if (o.bOneClick) {
    StageStorageNeed(kernel, need);
    StageComputerTime(kernel);
  } else {
    StageVolume(kernel, volume.nLevel, volume.vecSlots);
  }
  StageInitializationMark(kernel);
  const bool bSent = kernel.ApplyConfig();
  // The request holds the new password; once it has gone, this copy goes too.
  WipeText(newPassword);
  if (!bSent)
    return Fail(kernel.IsConnected() ? kExitFailed : kExitNoService,
                "the request could not be handed to the service");

  // Each notice as the server reports it.
  Json::Value steps(Json::arrayValue);
  std::size_t seen = 0;
  CCliSession::T_INIT_NOTICE notice;
  const char* pszResult = "no answer";
  int nFailedStep = 0;
  // rc starts as kExitNoAnswer and only a Failed or Finished notice changes it. Leaving the loop
  // at the deadline or on a lost service therefore keeps it.
  rc = kExitNoAnswer;
  const auto deadline = After(kInitWait);
  while (session.WaitInitNotice(seen, notice, deadline)) {
    std::string line;
    if (notice.nCode == kNasInitStarted) {
      line = "started";
    } else if (notice.nCode == kNasInitStepDone) {
      line = "step " + std::to_string(notice.nStep) + " done: " + StepName(notice.nStep);
    } else if (notice.nCode == kNasInitFailed) {
      // Step 2 gives "failed at step 2: server name and password"; step 0 gives "failed at the
      // request".
      line = "failed at " + std::string(notice.nStep ? "step " + std::to_string(notice.nStep) + ": " : "") +
             StepName(notice.nStep);
    } else if (notice.nCode == kNasInitFinished) {
      line = "finished";
    } else {
      // Notice codes other than these four are skipped, neither shown nor ending the wait.
      continue;
    }
    if (o.bJson) {
      Json::Value v(Json::objectValue);
      v["code"] = notice.nCode;
      v["step"] = notice.nStep;
      v["text"] = line;
      steps.append(v);
    } else {
      Print(name + ": " + line + "\n");
    }
    if (notice.nCode == kNasInitFailed) {
      nFailedStep = notice.nStep;
      pszResult = "failed";
      rc = Fail(kExitRefused,
                "the initialisation of " + target.strName + " failed at " + StepName(notice.nStep));
      break;
    }
    if (notice.nCode == kNasInitFinished) {
      pszResult = "initialized";
      rc = kExitOk;
      break;
    }
  }
  // While the service is still connected, the server simply stayed silent. The message is printed,
  // but rc stays kExitNoAnswer and the result stays "no answer".
  if (rc == kExitNoAnswer) {
    if (!kernel.IsConnected()) {
      pszResult = "service gone";
      rc = Fail(kExitNoService, "the discovery service went away");
    } else {
      Fail(kExitNoAnswer, target.strName + " did not report the end of its initialisation");
    }
  }
  // The server learns that this console is done, whatever the outcome.
  T_NAS_CONF now;
  int index = -1;
  // The index is looked up afresh, since the list can change while notices come.
  if (Current(session, target, now, &index)) kernel.EndInitialization(index);

  std::string finalName = target.strName;
  if (rc == kExitOk) {
    // The server announces itself initialised, under its new name when it got one.
    session.WaitConfig(
        target.strHostId,
        [&] { return Current(session, target, now) && NasValue(now, kNasFieldInitialized) != 0; },
        After(kAnnounceWait));
    if (Current(session, target, now)) finalName = NasString(now, kNasFieldServerName);
  }
  if (o.bJson) {
    Json::Value v(Json::objectValue);
    v["hostId"] = target.strHostId;
    v["name"] = finalName;
    v["result"] = pszResult;
    // The failed step is included only when it is non-zero.
    if (nFailedStep) v["failedStep"] = nFailedStep;
    v["notices"] = steps;
    PrintJson(v);
  } else if (rc == kExitOk) {
    Print(Printable(finalName) + " is initialized.\n");
  }
  return rc;
}

}  // namespace quorvix::cli
