// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/settingspinstore.h"

#include "common/appsettings.h"

namespace quorvix {

namespace {

constexpr char kPinsGroup[] = "PortalPins";
constexpr char kPublicKey[] = "PublicKey";

}  // namespace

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
  if (!value.isValid()) return std::nullopt;
  // Whatever is stored comes back as text; the client decides whether it is a usable pin.
  return value.toString().toStdString();
}

bool CSettingsPinStore::SetPin(std::string_view hostId, std::string_view pin) {
  std::lock_guard lock(m_lock);
  std::unique_ptr<QSettings> settings = Open();
  settings->setValue(GroupOf(hostId) + u'/' + QLatin1String(kPublicKey),
                     QString::fromUtf8(pin.data(), static_cast<qsizetype>(pin.size())));
  settings->sync();
  return CAppSettings::CheckSaved(*settings);
}

bool CSettingsPinStore::ForgetPin(std::string_view hostId) {
  std::lock_guard lock(m_lock);
  std::unique_ptr<QSettings> settings = Open();
  settings->remove(GroupOf(hostId));
  settings->sync();
  return CAppSettings::CheckSaved(*settings);
}

}  // namespace quorvix
