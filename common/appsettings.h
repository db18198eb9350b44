// SPDX-License-Identifier: GPL-3.0-or-later
// The console's persisted settings: the Wake-on-LAN list, the main window's position and the
// language code, plus the per-run prompt flag and user-interface font.
//
// Stored with QSettings("QUORVIX", "Vantorix") (on Linux ~/.config/QUORVIX/Vantorix.conf):
//   App_Pos_X, App_Pos_Y            the main window's top-left corner at the last exit
//   Language                        the language code; set outside the console, only read here
//   Factory Password                the administrator password a new server comes with; only
//                                   read here, the built-in one when missing
//   WOL/<host name>/Host Name       one group per Wake-on-LAN entry, named by its host name
//   WOL/<host name>/Host ID
//   WOL/<host name>/Mac Address 0 .. Mac Address 4   the non-empty MAC slots, without gaps
// Host names come from the servers, so the group name is the host name escaped: '%' and every
// character other than letters, digits, '-' and '_' become %XX (UTF-8 bytes), an empty name is
// "%". No host name can so name another group or key; the "Host Name" value keeps it as it is.
#pragma once

#include <QPoint>
#include <QSettings>
#include <QString>
#include <array>
#include <climits>
#include <memory>
#include <vector>

namespace quorvix {

inline constexpr int kWolMacSlots = 5;

// One remembered Wake-on-LAN target. MAC slots are texts as the Wake-on-LAN dialogs give them
// (not parsed here); an empty text is an empty slot.
struct T_WOL_INFO {
  QString strHostName;
  QString strHostId;
  std::array<QString, kWolMacSlots> strMacAddress;

  bool operator==(const T_WOL_INFO&) const = default;
};

class CAppSettings {
 public:
  // Both coordinates INT_MAX: no position; the main window centres itself.
  static constexpr int kPosUnset = INT_MAX;
  static constexpr int kDefaultFontSize = 10;
  static constexpr const char16_t* kDefaultFontFace = u"Microsoft Sans Serif";

  // Loads from the user's QSettings("QUORVIX", "Vantorix"), or from the INI file that
  // QUORVIX_SETTINGS names (a demo or a test that must not touch the user's own settings).
  CAppSettings();
  // Loads from an INI file at the given path instead (tests, other locations).
  explicit CAppSettings(const QString& iniPath);
  // Saves the position and the Wake-on-LAN list.
  ~CAppSettings();

  // The console's settings store: the INI file at iniPath when it is given, else the one
  // QUORVIX_SETTINGS names, else the user's QSettings("QUORVIX", "Vantorix").
  static std::unique_ptr<QSettings> OpenStore(const QString& iniPath);
  // After a sync of the store: true when it reached the disk; else the error is reported on
  // standard error (platform::TraceError, whatever the trace setting) and the result is false.
  static bool CheckSaved(const QSettings& settings);

  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // The UI font the dialogs are laid out with: 10 points of "Microsoft Sans Serif". That face
  // is rarely installed on Linux; the setting is kept as it is and the GUI decides: when
  // QFontDatabase::families() does not contain GetUIFontFace(), it uses
  // QFontDatabase::systemFont(QFontDatabase::GeneralFont) at GetUIFontSize() points.
  int GetUIFontSize() const { return m_nFontSize; }
  QString GetUIFontFace() const { return m_strFontFace; }

  // The main window's position: unset (kPosUnset, kPosUnset) after every load, so the window
  // opens centred; the main frame stores its corner here when it closes.
  QPoint GetPosition() const { return m_ptPosition; }
  void SetPosition(const QPoint& position) { m_ptPosition = position; }
  // The stored language code as read (any letter case; empty when missing).
  QString GetLanguage() const { return m_strLanguage; }

  // The password of the factory account ("admin") that an initialisation logs in with: the
  // stored "Factory Password", else the one servers leave the factory with. Read from the store
  // each time (the command line uses it without settings of its own); never traced.
  QString GetFactoryPassword() const { return ReadFactoryPassword(m_strIniPath); }
  static QString ReadFactoryPassword(const QString& iniPath = {});
  static constexpr const char16_t* kDefaultFactoryPassword = u"tepok";

  // Whether to offer initialising newly found servers; 1 at every start.
  bool GetPromptFlag() const { return m_bPrompt; }
  void ClearPromptFlag() { m_bPrompt = false; }

  // The Wake-on-LAN list, in load order. Every change is saved at once (and again at exit).
  int GetWolCount() const { return static_cast<int>(m_vecWol.size()); }
  // False (and an empty entry) for an index outside the list.
  bool GetWolInfo(int index, T_WOL_INFO& info) const;
  const std::vector<T_WOL_INFO>& GetWolList() const { return m_vecWol; }
  void AppendWolInfo(const T_WOL_INFO& info);
  bool SetWolInfo(int index, const T_WOL_INFO& info);
  bool RemoveWolInfo(int index);
  // Index of the first entry whose host id equals the text exactly; -1 when none.
  int FindWolInfo(const QString& hostId) const;
  // A server was renamed: every entry of its host id takes the new host name, and the list is
  // saved once (not once per entry). Returns the entries changed.
  int RenameWolHost(const QString& hostId, const QString& hostName);

  // Saves so far (each rewrites the whole file).
  int SaveCount() const { return m_nSaves; }

  // The INI file these settings come from; empty for the default store (see OpenStore). Other
  // stores of the console's settings (the portal key pins) open the same one.
  QString GetIniPath() const { return m_strIniPath; }

  // Whether the last save reached the disk (false when the file could not be written).
  bool LastSaveSucceeded() const { return m_bLastSaveOk; }

  // The group name of a host name, and back (false for a name that no host name gives).
  static QString EscapeGroupName(const QString& hostName);
  static bool UnescapeGroupName(const QString& group, QString* hostName);

 private:
  std::unique_ptr<QSettings> Open() const;
  void Load();
  void Save(bool withPosition);

  QString m_strIniPath;  // empty: the user's native settings
  std::vector<T_WOL_INFO> m_vecWol;
  bool m_bPrompt = true;
  int m_nFontSize = kDefaultFontSize;
  QString m_strFontFace = QString::fromUtf16(kDefaultFontFace);
  QPoint m_ptPosition{kPosUnset, kPosUnset};
  QString m_strLanguage;
  bool m_bLastSaveOk = true;
  int m_nSaves = 0;
};

}  // namespace quorvix
