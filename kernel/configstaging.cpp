// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/configstaging.h"

#include <cstring>

#include "protocol/textfield.h"

namespace quorvix {
namespace {

bool IsTextOf(std::string_view text, std::string_view chars, int maxChars) {
  // Both sets are ASCII, so a character is a byte here.
  return !text.empty() && text.size() <= static_cast<std::size_t>(maxChars) &&
         text.find_first_not_of(chars) == std::string_view::npos;
}

// The staged record carries the credentials: a copy of it is wiped once read.
class CStagedCopy {
 public:
  explicit CStagedCopy(const CNasKernel& kernel) : m_bStaged(kernel.GetStagedConfig(m_info)) {}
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
    if (staged.staged() && ReadTextField(staged.info().szHostId) == strHostId) return true;
  }
  return false;
}

bool StageServerName(CNasKernel& kernel, const std::string& strName) {
  if (strName.empty()) return false;
  {
    const CStagedCopy staged(kernel);
    if (!staged.staged() || ReadTextField(staged.info().szServerName) == strName) return false;
  }
  return kernel.SetConfigField(NAS_FIELD_SERVER_NAME, strName, 0);
}

bool StageNewPassword(CNasKernel& kernel, const std::string& strNewPassword, const std::string& strConfirm) {
  if (strNewPassword.empty() || strNewPassword != strConfirm) return false;
  return kernel.SetConfigField(NAS_FIELD_NEW_PASSWORD, strNewPassword, 0);
}

bool StageVolume(CNasKernel& kernel, int nRaidLevel, std::span<const int> diskSlots) {
  if (diskSlots.size() > 16) return false;
  if (!kernel.SetConfigField(NAS_FIELD_RAID_LEVEL, {}, nRaidLevel)) return false;
  if (!kernel.SetConfigField(NAS_FIELD_SEL_DISK_COUNT, {}, static_cast<int>(diskSlots.size()))) return false;
  for (size_t i = 0; i < diskSlots.size(); ++i)
    if (!kernel.SetConfigDisk(static_cast<int>(i), diskSlots[i])) return false;
  return true;
}

bool StageStorageNeed(CNasKernel& kernel, int nNeed) {
  return kernel.SetConfigField(NAS_FIELD_RAID_LEVEL, {}, nNeed);
}

bool StageInitializationMark(CNasKernel& kernel) {
  return kernel.SetConfigField(NAS_FIELD_INITIALIZED, {}, 1);
}


}  // namespace quorvix
