// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/settingspinstore.h"

#include <map>

#include "common/appsettings.h"
#include "platform/trace.h"

namespace quorvix {

namespace {

constexpr char kPinsGroup[] = "PortalPins";
constexpr char kPublicKey[] = "PublicKey";

// Keys that could not be recorded, for the rest of the process.
class CSessionPins {
 public:
  std::optional<std::string> GetPin(std::string_view hostId) {
    std::lock_guard lock(m_lock);
    auto it = m_mapPins.find(hostId);
    if (it == m_mapPins.end()) return std::nullopt;
    return it->second;
  }
  void SetPin(std::string_view hostId, std::string_view pin) {
    std::lock_guard lock(m_lock);
    m_mapPins.insert_or_assign(std::string(hostId), std::string(pin));
  }
  void ForgetPin(std::string_view hostId) {
    std::lock_guard lock(m_lock);
    if (auto it = m_mapPins.find(hostId); it != m_mapPins.end()) m_mapPins.erase(it);
  }

 private:
  std::mutex m_lock;  // guards m_mapPins; a leaf
  std::map<std::string, std::string, std::less<>> m_mapPins;
};

CSessionPins& SessionPins() {
  static CSessionPins pins;
  return pins;
}

// The handler and whether the user has been told. A leaf lock: the handler runs without it.
std::mutex s_noticeLock;
CSettingsPinStore::NotRecordedHandler s_noticeHandler;
bool s_bTold = false;

std::string Why(QSettings::Status status) {
  return status == QSettings::FormatError ? "it is not a settings file" : "it cannot be written";
}

void TellNotRecorded(const T_PIN_NOT_RECORDED& notice) {
  platform::Trace("[PinStore] The https key of %s could not be recorded in %s: %s", notice.strHostId.c_str(),
                  notice.strWhere.c_str(), notice.strWhy.c_str());
  CSettingsPinStore::NotRecordedHandler handler;
  {
    std::lock_guard lock(s_noticeLock);
    if (s_bTold || !s_noticeHandler) return;
    s_bTold = true;
    handler = s_noticeHandler;
  }
  handler(notice);
}

}  // namespace

void CSettingsPinStore::SetNotRecordedHandler(NotRecordedHandler handler) {
  std::lock_guard lock(s_noticeLock);
  s_noticeHandler = std::move(handler);
  s_bTold = false;
}

CSettingsPinStore::CSettingsPinStore() = default;

CSettingsPinStore::CSettingsPinStore(const QString& iniPath) : m_strIniPath(iniPath) {}

std::unique_ptr<QSettings> CSettingsPinStore::Open() const {
  return CAppSettings::OpenStore(m_strIniPath);
}

QString CSettingsPinStore::GroupOf(std::string_view hostId) {
  const QString id = QString::fromUtf8(hostId.data(), static_cast<qsizetype>(hostId.size()));
  return QLatin1String(kPinsGroup) + u'/' + CAppSettings::EscapeGroupName(id);
}

std::optional<std::string> CSettingsPinStore::GetPin(std::string_view hostId) {
  std::lock_guard lock(m_lock);
  std::unique_ptr<QSettings> settings = Open();
  const QVariant value = settings->value(GroupOf(hostId) + u'/' + QLatin1String(kPublicKey));
  if (!value.isValid()) return SessionPins().GetPin(hostId);
  // Whatever is stored comes back as text; the client decides whether it is a usable pin.
  return value.toString().toStdString();
}

bool CSettingsPinStore::SetPin(std::string_view hostId, std::string_view pin) {
  T_PIN_NOT_RECORDED notice;
  {
    std::lock_guard lock(m_lock);
    std::unique_ptr<QSettings> settings = Open();
    settings->setValue(GroupOf(hostId) + u'/' + QLatin1String(kPublicKey),
                       QString::fromUtf8(pin.data(), static_cast<qsizetype>(pin.size())));
    settings->sync();
    if (CAppSettings::CheckSaved(*settings)) return true;
    notice = {std::string(hostId), settings->fileName().toStdString(), Why(settings->status())};
  }
  // Checked for the rest of this run all the same; the user learns that it ends with the run.
  SessionPins().SetPin(hostId, pin);
  TellNotRecorded(notice);
  return false;
}

bool CSettingsPinStore::ForgetPin(std::string_view hostId) {
  std::lock_guard lock(m_lock);
  std::unique_ptr<QSettings> settings = Open();
  settings->remove(GroupOf(hostId));
  settings->sync();
  SessionPins().ForgetPin(hostId);
  return CAppSettings::CheckSaved(*settings);
}

}  // namespace quorvix
