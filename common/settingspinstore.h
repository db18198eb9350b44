// SPDX-License-Identifier: GPL-3.0-or-later
// The console's lasting memory of its servers' https keys, in its settings store:
//
//   QSettings("QUORVIX", "Vantorix")   (on Linux ~/.config/QUORVIX/Vantorix.conf)
//     PortalPins/<host id>/PublicKey   the pin ("sha256//<base64>") of the server's key
//
// The host id comes from the server, so its group name is escaped as CAppSettings escapes the
// Wake-on-LAN groups: no host id can name another group or value.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <mutex>

#include "common/curlhttpclient/pinstore.h"

namespace quorvix {

class CSettingsPinStore final : public CPinStore {
 public:
  // The console's settings store (CAppSettings::OpenStore: QUORVIX_SETTINGS is honoured).
  CSettingsPinStore();
  // An INI file at the given path instead (tests, other locations).
  explicit CSettingsPinStore(const QString& iniPath);

  std::optional<std::string> GetPin(std::string_view hostId) override;
  bool SetPin(std::string_view hostId, std::string_view pin) override;
  bool ForgetPin(std::string_view hostId) override;

  // The settings group of a host id's pin.
  static QString GroupOf(std::string_view hostId);

 private:
  std::unique_ptr<QSettings> Open() const;

  const QString m_strIniPath;  // empty: the user's native settings
  std::mutex m_lock;           // serialises this store's settings access; a leaf lock
};

}  // namespace quorvix
