// SPDX-License-Identifier: GPL-3.0-or-later
// The 92 time zones a server offers, in the order the console lists them, with the string id
// of each zone's display text, and the lookup of the zone this computer is set to.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quorvix {

// One server time zone.
struct T_NAS_TZ {
  QString strKey;   // the server's name for the zone ("Taipei", "CST6CDT"); sent as it is
  int nTextId = 0;  // string id of the display text, "(GMT+08:00) Taipei"
};

class CTimeZoneTable {
 public:
  // Gives the IANA id of the computer's zone ("Asia/Taipei").
  using ZoneIdSource = std::function<QByteArray()>;

  // The computer's zone comes from QTimeZone::systemTimeZoneId().
  CTimeZoneTable();
  // For tests: the computer's zone comes from the given source.
  explicit CTimeZoneTable(ZoneIdSource systemZoneId);

  // 92.
  int GetCount() const { return static_cast<int>(m_vecEntries.size()); }
  // For 0 <= index < GetCount() copies the entry and returns true; otherwise gives an empty
  // key and text id 0 and returns false.
  bool GetEntry(int index, T_NAS_TZ& entry) const;
  // Index of the entry with this server key; -1 when none.
  int IndexOfKey(const QString& key) const;
  // The Windows zone names that lead to the entry (none for some entries).
  QStringList GetWindowsNames(int index) const;

  // The entry a Windows zone name ("Taipei Standard Time") stands for.
  bool FindByWindowsName(const QString& windowsName, T_NAS_TZ& entry) const;
  // The entry of an IANA zone: its Windows name from Qt's CLDR table, then FindByWindowsName.
  // A zone the CLDR table knows under another name (a renamed zone, a link of the system's
  // time-zone database such as US/Eastern) is found under that name.
  bool FindByIanaId(const QByteArray& ianaId, T_NAS_TZ& entry) const;
  // The entry of the zone this computer is set to; false when no entry stands for it.
  bool FindComputerZone(T_NAS_TZ& entry) const;

 private:
  std::vector<T_NAS_TZ> m_vecEntries;
  std::vector<QStringList> m_vecWindowsNames;
  QHash<QString, int> m_mapByWindowsName;  // Windows zone name -> entry index
  ZoneIdSource m_systemZoneId;
};

}  // namespace quorvix
