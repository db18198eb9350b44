// SPDX-License-Identifier: GPL-3.0-or-later
// The console's lasting memory of its servers' https keys, in its settings store:
//
//   QSettings("QUORVIX", "Vantorix")   (on Linux ~/.config/QUORVIX/Vantorix.conf)
//     PortalPins/<host id>/PublicKey   the pin ("sha256//<base64>") of the server's key
//
// The host id comes from the server, so its group name is escaped as CAppSettings escapes the
// Wake-on-LAN groups: no host id can name another group or value.
//
// A key that cannot be recorded (the settings file is a directory, the home is read-only) is
// never dropped silently: it is kept in memory for the rest of the process, so the server's
// later contacts in this run are still checked, and the user is told once per process through
// the handler the program sets (the CLI prints a warning, the desktop console shows a message).
// Only a later run treats the server's next contact as a first contact again.
#pragma once

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/curlhttpclient/pinstore.h"

namespace quorvix {

// What the user is told when a server's key could not be recorded.
struct T_PIN_NOT_RECORDED {
  std::string strHostId;  // the server's host id, as the server gave it
  std::string strWhere;   // the settings file
  std::string strWhy;     // why it could not be written
};

class CSettingsPinStore final : public CPinStore {
 public:
  using NotRecordedHandler = std::function<void(const T_PIN_NOT_RECORDED&)>;
  // Sets who tells the user (null: nobody; the failure is traced only). The handler runs once,
  // for the first failure after it was set, on the thread of the request that met it, before
  // that request goes on; it must return at once (a GUI posts its message to its thread).
  static void SetNotRecordedHandler(NotRecordedHandler handler);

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
