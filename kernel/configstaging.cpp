// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/configstaging.h"

#include <cstring>

#include "platform/trace.h"
#include "protocol/textfield.h"

namespace quorvix {
namespace {

// A text passes only when it is non-empty, at most maxChars long, and made only of bytes from
// chars.
bool IsTextOf(std::string_view text, std::string_view chars, int maxChars) {
  // Both sets are ASCII, so a character is a byte here.
  return !text.empty() && text.size() <= static_cast<std::size_t>(maxChars) &&
         text.find_first_not_of(chars) == std::string_view::npos;
}

// The staged record carries the credentials: a copy of it is wiped once read.
class CStagedCopy {
 public:
  // m_info is declared before m_bStaged, so it is already zeroed when GetStagedConfig fills it
  // during m_bStaged's initialisation.
  explicit CStagedCopy(const CNasKernel& kernel) : m_bStaged(kernel.GetStagedConfig(m_info)) {}
  // explicit_bzero is used because the wipe must not be optimised away, even though the object
  // dies right after it.
  ~CStagedCopy() { explicit_bzero(&m_info, sizeof m_info); }
  CStagedCopy(const CStagedCopy&) = delete;
  CStagedCopy& operator=(const CStagedCopy&) = delete;
  bool staged() const { return m_bStaged; }
  const T_NAS_INFO& info() const { return m_info; }

 private:
  T_NAS_INFO m_info{};
  bool m_bStaged;
};

}  // namespace

bool IsServerNameText(std::string_view text) {
  return IsTextOf(text, kServerNameChars, kServerNameMaxChars);
}

bool IsPasswordText(std::string_view text) {
  return IsTextOf(text, kPasswordChars, kPasswordMaxChars);
}

bool BeginConfigOf(CNasKernel& kernel, const std::string& strHostId, const std::string& strUser,
                   const std::string& strPassword) {
  if (strHostId.empty()) return false;
  // A rename of another server re-sorts the list between FindIndex and BeginConfig; a few
  // attempts see a quiet moment.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int index = kernel.FindIndex(strHostId);
    if (index < 0 || !kernel.BeginConfig(index, strUser, strPassword)) return false;
    const CStagedCopy staged(kernel);
    // Comparing the staged host id detects that the index pointed at another server. In that case
    // the loop finds the index again, for at most three attempts.
    if (staged.staged() && ReadTextField(staged.info().szHostId) == strHostId) return true;
  }
  return false;
}

bool StageServerName(CNasKernel& kernel, const std::string& strName) {
  if (strName.empty()) return false;
  {
    const CStagedCopy staged(kernel);
    // The copy lives only in this block, so it is wiped before the kernel call. An unchanged name
    // is not staged and returns false.
    if (!staged.staged() || ReadTextField(staged.info().szServerName) == strName) return false;
  }
  return kernel.SetConfigField(kNasFieldServerName, strName, 0);
}

bool StageNewPassword(CNasKernel& kernel, const std::string& strNewPassword, const std::string& strConfirm) {
  // An empty or unconfirmed password is refused without touching the kernel.
  if (strNewPassword.empty() || strNewPassword != strConfirm) return false;
  return kernel.SetConfigField(kNasFieldNewPassword, strNewPassword, 0);
}

bool StageVolume(CNasKernel& kernel, int nRaidLevel, std::span<const int> diskSlots) {
  // Staging stops at the first failing field, and fields staged before it stay staged.
  if (diskSlots.size() > 16) return false;
  if (!kernel.SetConfigField(kNasFieldRaidLevel, {}, nRaidLevel)) return false;
  if (!kernel.SetConfigField(kNasFieldSelDiskCount, {}, static_cast<int>(diskSlots.size()))) return false;
  for (size_t i = 0; i < diskSlots.size(); ++i)
    if (!kernel.SetConfigDisk(static_cast<int>(i), diskSlots[i])) return false;
  return true;
}

bool StageStorageNeed(CNasKernel& kernel, int nNeed) {
  // The need is staged in the RAID level field.
  return kernel.SetConfigField(kNasFieldRaidLevel, {}, nNeed);
}

bool StageInitializationMark(CNasKernel& kernel) {
  return kernel.SetConfigField(kNasFieldInitialized, {}, 1);
}

bool IsLinkAggrOffered(int mode, int lanPorts) {
  // For example, 3 ports give 1 pair: mode 1 is offered, modes 2 and 3 are not.
  const int pairs = lanPorts / 2;
  switch (mode) {
    case 0:
      return true;
    case 1:
      return pairs >= 1;
    case 2:
    case 3:
      return pairs >= 2;
    default:
      return false;
  }
}

std::string DefaultRouteNetif(const T_NAS_INFO& info, int mode) {
  // Mode 0 looks for LAN number 0, mode 2 for LAGG number 1, and the other modes for LAGG number
  // 0. When none is found, mode 2 yields "LAGG2".
  const int type = mode == 0 ? kNetifTypeLan : kNetifTypeLagg;
  const int number = mode == 2 ? 1 : 0;
  const int found = FindNetif(info, number, type);
  if (found >= 0) return std::string(ReadTextField(info.tNetif[found].szName));
  // A bond the server makes only with the new mode is not in its record yet: its name as the
  // server gives it.
  return (type == kNetifTypeLan ? "LAN" : "LAGG") + std::to_string(number + 1);
}

bool StageLinkAggregation(CNasKernel& kernel, int mode) {
  if (mode < 0 || mode >= kLinkAggrModes) return false;
  std::string route;
  {
    const CStagedCopy staged(kernel);
    if (!staged.staged() || staged.info().byLinkAggr == mode) return false;
    route = DefaultRouteNetif(staged.info(), mode);
  }
  // The gateway interface is staged only after the new mode has been staged.
  return kernel.SetConfigField(kNasFieldLinkAggr, {}, mode) &&
         kernel.SetConfigField(kNasFieldGwNetif, route, 0);
}

bool StageNetifSlot(CNasKernel& kernel, int slot, const T_NETIF_SETTING& setting) {
  // The interface must be selected before its fields are set, and EndConfigInterface closes the
  // selection. The results of the field setters are ignored; only the selection decides the return
  // value.
  if (!kernel.SelectConfigInterface(slot, setting.nNumber, setting.nType)) {
    platform::Trace("[ConfigLANPage] Update netif failed!! type = %d, idx = %d", setting.nType,
                    setting.nNumber);
    return false;
  }
  kernel.SetConfigInterfaceField(kNetifFieldAddrMode, {}, setting.bAutomatic ? 1 : 0);
  if (!setting.bAutomatic) {
    kernel.SetConfigInterfaceField(kNetifFieldIp, setting.strAddress, 0);
    kernel.SetConfigInterfaceField(kNetifFieldNetmask, setting.strNetmask, 0);
    kernel.SetConfigInterfaceField(kNetifFieldGateway, setting.strGateway, 0);
  }
  if (setting.nType == kNetifTypeLagg && setting.nBonding >= 0 && setting.nBonding < kBondingModes) {
    const CStagedCopy staged(kernel);
    // The entry was copied from the server's record: its mode is the server's.
    const int current = static_cast<int>((staged.info().tNetif[slot].dwFlags >> 26) & 0xF);
    if (staged.staged() && current != setting.nBonding)
      kernel.SetConfigInterfaceField(kNetifFieldBonding, {}, setting.nBonding);
  }
  kernel.EndConfigInterface();
  return true;
}

bool StageNetifCount(CNasKernel& kernel, int slots) {
  return kernel.SetConfigField(kNasFieldNetifCount, {}, slots);
}

bool StageDns(CNasKernel& kernel, int which, const std::string& strAddress) {
  if (which != 0 && which != 1) return false;
  // Blank is "no server", which the record holds as 0.0.0.0; sending the blank text itself would
  // make it the unparsable 255.255.255.255.
  const std::string text = strAddress.empty() ? std::string("0.0.0.0") : strAddress;
  {
    const CStagedCopy staged(kernel);
    // Only DNS 1 or 2 is accepted, and an address equal to the staged one is not sent again.
    if (!staged.staged() || DottedAddress(staged.info().dwDns[which]) == text) return false;
  }
  return kernel.SetConfigField(which == 0 ? kNasFieldDns1 : kNasFieldDns2, text, 0);
}

bool StageTimeZone(CNasKernel& kernel, const std::string& strZoneKey) {
  if (strZoneKey.empty()) return false;
  {
    const CStagedCopy staged(kernel);
    if (!staged.staged() || ReadTextField(staged.info().szTimeZone) == strZoneKey) return false;
  }
  return kernel.SetConfigField(kNasFieldTimeZone, strZoneKey, 0);
}

bool StageDateTimeFormats(CNasKernel& kernel, int dateFormat, int timeFormat) {
  bool bDate = false;
  bool bTime = false;
  {
    const CStagedCopy staged(kernel);
    if (!staged.staged()) return false;
    // A date format outside 0 to 8, or a time format other than 0 or 1, is skipped without error.
    bDate = dateFormat >= 0 && dateFormat <= 8 && staged.info().byDateFormat != dateFormat;
    bTime = (timeFormat == 0 || timeFormat == 1) && staged.info().byTimeFormat != timeFormat;
  }
  bool staged = false;
  // The call comes before `|| staged`, so the time format is still staged after the date format
  // succeeds. The result is true when either one was staged.
  if (bDate) staged = kernel.SetConfigField(kNasFieldDateFormat, {}, dateFormat) || staged;
  if (bTime) staged = kernel.SetConfigField(kNasFieldTimeFormat, {}, timeFormat) || staged;
  return staged;
}

bool StageManualTime(CNasKernel& kernel, const std::string& strClockText) {
  // The time mode is staged first: 0 here for a manual clock, 1 in StageNtp. The clock text is
  // staged only if the mode succeeded.
  return kernel.SetConfigField(kNasFieldTimeMode, {}, 0) &&
         kernel.SetConfigField(kNasFieldDateTime, strClockText, 0);
}

// Each field is staged only if the one before it succeeded, and the server name comes last.
bool StageNtp(CNasKernel& kernel, const std::string& strServer, int frequency) {
  return kernel.SetConfigField(kNasFieldTimeMode, {}, 1) &&
         kernel.SetConfigField(kNasFieldNtpInterval, {}, frequency) &&
         kernel.SetConfigField(kNasFieldNtpServer, strServer, 0);
}

}  // namespace quorvix
