// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/timezonetable.h"

#include <QFile>
#include <QMultiHash>
#include <QTimeZone>
#include <array>
#include <utility>

namespace quorvix {

namespace {

// One zone of the table: the key sent to the server, the string id of its display text, and up to
// three Windows zone names that lead to it.
struct ZoneDef {
  const char16_t* key;
  int textId;
  // Elements left out of an initializer are null pointers, which is how entries with fewer than
  // three names (or none, as Manaus) end; the constructor skips them.
  std::array<const char16_t*, 3> windowsNames;
};

// The zones in display order: server key, string id of the display text, and the Windows zone
// names that stand for it.
constexpr ZoneDef kZones[] = {
    {u"Midway", 119, {u"Samoa Standard Time", u"UTC-11", u"Dateline Standard Time"}},  // 0
    {u"Honolulu", 120, {u"Hawaiian Standard Time"}},                                   // 1
    {u"Anchorage", 121, {u"Alaskan Standard Time"}},                                   // 2
    {u"Tijuana", 122, {u"Pacific Standard Time", u"Pacific Standard Time (Mexico)"}},  // 3
    {u"Phoenix", 123, {u"US Mountain Standard Time"}},                                 // 4
    {u"Chihuahua", 124, {u"Mountain Standard Time (Mexico)"}},                         // 5
    {u"MST7MDT", 125, {u"Mountain Standard Time"}},                                    // 6
    {u"Guatemala", 130, {u"Central America Standard Time"}},                           // 7
    {u"CST6CDT", 126, {u"Central Standard Time"}},                                     // 8
    {u"Mexico_City", 127, {u"Central Standard Time (Mexico)"}},                        // 9
    {u"Regina", 129, {u"Canada Central Standard Time"}},                               // 10
    {u"Bogota", 131, {u"SA Pacific Standard Time"}},                                   // 11
    {u"Nipigon", 132, {u"Eastern Standard Time"}},                                     // 12
    {u"Indianapolis", 133, {u"US Eastern Standard Time"}},                             // 13
    {u"Caracas", 134, {u"Venezuela Standard Time"}},                                   // 14
    {u"Asuncion", 135, {u"Paraguay Standard Time"}},                                   // 15
    {u"Blanc-Sablon", 136, {u"Atlantic Standard Time"}},                               // 16
    {u"Cuiaba", 137, {u"Central Brazilian Standard Time"}},                            // 17
    {u"La_Paz", 138, {u"SA Western Standard Time"}},                                   // 18
    {u"Manaus", 139, {}},                                                              // 19
    {u"Santiago", 140, {u"Pacific SA Standard Time"}},                                 // 20
    {u"St_Johns", 141, {u"Newfoundland Standard Time"}},                               // 21
    {u"Fortaleza", 142, {u"E. South America Standard Time"}},                          // 22
    {u"Buenos_Aires", 143, {u"Argentina Standard Time"}},                              // 23
    {u"Cayenne", 144, {u"SA Eastern Standard Time"}},                                  // 24
    {u"Godthab", 145, {u"Greenland Standard Time"}},                                   // 25
    {u"Montevideo", 146, {u"Montevideo Standard Time"}},                               // 26
    {u"Noronha", 147, {u"Mid-Atlantic Standard Time", u"UTC-02"}},                     // 27
    {u"Azores", 148, {u"Azores Standard Time"}},                                       // 28
    {u"Cape_Verde", 149, {u"Cape Verde Standard Time"}},                               // 29
    {u"Casablanca", 150, {u"Morocco Standard Time"}},                                  // 30
    {u"GMT", 151, {u"UTC"}},                                                           // 31
    {u"Dublin", 152, {u"GMT Standard Time"}},                                          // 32
    {u"Monrovia", 153, {u"Greenwich Standard Time"}},                                  // 33
    {u"Amsterdam", 154, {u"W. Europe Standard Time"}},                                 // 34
    {u"Belgrade", 155, {u"Central Europe Standard Time"}},                             // 35
    {u"Brussels", 156, {u"Romance Standard Time"}},                                    // 36
    {u"Sarajevo", 157, {u"Central European Standard Time"}},                           // 37
    {u"Luanda", 158, {u"W. Central Africa Standard Time"}},                            // 38
    {u"Amman", 159, {u"Jordan Standard Time"}},                                        // 39
    {u"Athens", 160, {u"GTB Standard Time", u"Turkey Standard Time"}},                 // 40
    {u"Beirut", 161, {u"Middle East Standard Time"}},                                  // 41
    {u"Cairo", 162, {u"Egypt Standard Time"}},                                         // 42
    {u"Damascus", 163, {u"Syria Standard Time"}},                                      // 43
    {u"Harare", 164, {u"South Africa Standard Time"}},                                 // 44
    {u"Helsinki", 165, {u"FLE Standard Time"}},                                        // 45
    {u"Jerusalem", 166, {u"Israel Standard Time"}},                                    // 46
    {u"Minsk", 167, {u"E. Europe Standard Time"}},                                     // 47
    {u"Windhoek", 168, {u"Namibia Standard Time"}},                                    // 48
    {u"Lubumbashi", 169, {}},                                                          // 49
    {u"EET", 170, {}},                                                                 // 50
    {u"Baghdad", 171, {u"Arabic Standard Time"}},                                      // 51
    {u"Kaliningrad", 172, {u"Kaliningrad Standard Time"}},                             // 52
    {u"Kuwait", 173, {u"Arab Standard Time"}},                                         // 53
    {u"Nairobi", 175, {u"E. Africa Standard Time"}},                                   // 54
    {u"Tehran", 176, {u"Iran Standard Time"}},                                         // 55
    {u"Moscow", 174, {u"Russian Standard Time"}},                                      // 56
    {u"Muscat", 177, {u"Arabian Standard Time"}},                                      // 57
    {u"Baku", 178, {u"Azerbaijan Standard Time", u"Mauritius Standard Time"}},         // 58
    {u"Tbilisi", 179, {u"Georgian Standard Time"}},                                    // 59
    {u"Yerevan", 180, {u"Caucasus Standard Time"}},                                    // 60
    {u"Kabul", 181, {u"Afghanistan Standard Time"}},                                   // 61
    {u"Yekaterinburg", 182, {u"Ekaterinburg Standard Time"}},                          // 62
    {u"Karachi", 183, {u"Pakistan Standard Time", u"West Asia Standard Time"}},        // 63
    {u"Kolkata", 184, {u"India Standard Time"}},                                       // 64
    {u"Colombo", 185, {u"Sri Lanka Standard Time"}},                                   // 65
    {u"Katmandu", 186, {u"Nepal Standard Time"}},                                      // 66
    {u"Almaty", 187, {u"Central Asia Standard Time"}},                                 // 67
    {u"Novosibirsk", 188, {u"N. Central Asia Standard Time"}},                         // 68
    {u"Dhaka", 189, {u"Bangladesh Standard Time"}},                                    // 69
    {u"Rangoon", 190, {u"Myanmar Standard Time"}},                                     // 70
    {u"Bangkok", 191, {u"SE Asia Standard Time"}},                                     // 71
    {u"Krasnoyarsk", 192, {u"North Asia Standard Time"}},                              // 72
    {u"Taipei", 193, {u"Taipei Standard Time"}},                                       // 73
    {u"Chongqing", 194, {u"China Standard Time"}},                                     // 74
    {u"Irkutsk", 195, {u"North Asia East Standard Time"}},                             // 75
    {u"Ulaanbaatar", 196, {u"Ulaanbaatar Standard Time"}},                             // 76
    {u"Singapore", 197, {u"Singapore Standard Time"}},                                 // 77
    {u"Perth", 198, {u"W. Australia Standard Time"}},                                  // 78
    {u"Tokyo", 199, {u"Tokyo Standard Time"}},                                         // 79
    {u"Seoul", 200, {u"Korea Standard Time"}},                                         // 80
    {u"Yakutsk", 201, {u"Yakutsk Standard Time"}},                                     // 81
    {u"Adelaide", 202, {u"Cen. Australia Standard Time"}},                             // 82
    {u"Darwin", 203, {u"AUS Central Standard Time"}},                                  // 83
    {u"Brisbane", 204, {u"E. Australia Standard Time"}},                               // 84
    {u"Melbourne", 205, {u"AUS Eastern Standard Time"}},                               // 85
    {u"Guam", 206, {u"West Pacific Standard Time"}},                                   // 86
    {u"Hobart", 207, {u"Tasmania Standard Time"}},                                     // 87
    {u"Vladivostok", 208, {u"Vladivostok Standard Time"}},                             // 88
    {u"Magadan", 209, {u"Central Pacific Standard Time", u"Magadan Standard Time"}},   // 89
    {u"Auckland", 210, {u"New Zealand Standard Time", u"Tonga Standard Time"}},        // 90
    {u"Fiji", 211, {u"Fiji Standard Time", u"UTC+12"}},                                // 91
};

// Qt's CLDR table knows some zones only by the names they had before the time-zone database
// renamed them, while the system reports the current name (Asia/Kolkata for Asia/Calcutta).
constexpr std::pair<const char*, const char*> kCldrNames[] = {
    {"Africa/Asmara", "Africa/Asmera"},
    {"America/Argentina/Buenos_Aires", "America/Buenos_Aires"},
    {"America/Argentina/Catamarca", "America/Catamarca"},
    {"America/Argentina/Cordoba", "America/Cordoba"},
    {"America/Argentina/Jujuy", "America/Jujuy"},
    {"America/Argentina/Mendoza", "America/Mendoza"},
    {"America/Atikokan", "America/Coral_Harbour"},
    {"America/Indiana/Indianapolis", "America/Indianapolis"},
    {"America/Kentucky/Louisville", "America/Louisville"},
    {"America/Nuuk", "America/Godthab"},
    {"Asia/Ho_Chi_Minh", "Asia/Saigon"},
    {"Asia/Kathmandu", "Asia/Katmandu"},
    {"Asia/Kolkata", "Asia/Calcutta"},
    {"Asia/Yangon", "Asia/Rangoon"},
    {"Atlantic/Faroe", "Atlantic/Faeroe"},
    {"Europe/Kyiv", "Europe/Kiev"},
    {"Pacific/Chuuk", "Pacific/Truk"},
    {"Pacific/Kanton", "Pacific/Enderbury"},
    {"Pacific/Pohnpei", "Pacific/Ponape"},
    {"UTC", "Etc/UTC"},
};

// Returns the name Qt's CLDR table uses for ianaId, or an empty array when kCldrNames has no row
// for it. The match is exact and case-sensitive.
QByteArray CldrName(const QByteArray& ianaId) {
  // Linear scan of the twenty pairs; only the first column is compared, so a name that is already
  // the CLDR spelling gives nothing.
  for (const auto& [current, cldr] : kCldrNames) {
    if (ianaId == current) return cldr;
  }
  // An empty result tells CandidateNames to add no second spelling.
  return {};
}

// The links of the system's time-zone database (tzdata.zi: "L <zone> <link name>"), so that a
// computer set to an old or alternative name (US/Eastern) still finds its zone.
struct ZoneLinks {
  QHash<QByteArray, QByteArray> target;      // link name -> zone
  QMultiHash<QByteArray, QByteArray> names;  // zone -> link names
};

// Reads tzdata.zi once per process and returns the same links on every later call. With no file,
// both maps are empty and lookups fall back to the names they were given.
const ZoneLinks& SystemZoneLinks() {
  // A function-local static is initialized once, even when several threads call this at the same
  // time, so the file is not read again.
  static const ZoneLinks links = [] {
    ZoneLinks result;
    // TZDIR, when set, replaces the usual directory, so tests and unusual installs can point at
    // another database.
    QFile file(qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo")) +
               QStringLiteral("/tzdata.zi"));
    // An unreadable or missing file is not an error: the empty result makes CandidateNames try
    // only the given name and its CLDR spelling.
    if (!file.open(QIODevice::ReadOnly)) return result;
    while (!file.atEnd()) {
      // Each read is limited to 4096 bytes.
      const QByteArray line = file.readLine(4096);
      // Only link lines matter; zone and rule lines are skipped.
      if (!line.startsWith("L ")) continue;
      // simplified() drops the trailing newline and collapses runs of spaces or tabs, so "L
      // Asia/Kolkata\tAsia/Calcutta\n" splits into exactly three fields.
      const QList<QByteArray> fields = line.simplified().split(' ');
      // A link line with a missing or extra field is ignored rather than stored with the wrong
      // columns.
      if (fields.size() != 3) continue;
      // A link name that appears twice keeps the zone of its last line, because QHash::insert
      // replaces the value.
      result.target.insert(fields[2], fields[1]);
      // The multi-hash keeps every link of a zone, so one zone can lead to several alternative
      // names.
      result.names.insert(fields[1], fields[2]);
    }
    return result;
  }();
  return links;
}

// The names to try for a zone, in order: its own, its zone's when it is a link, the other
// names of that zone, each followed by its name in Qt's CLDR table.
QList<QByteArray> CandidateNames(const QByteArray& ianaId) {
  // The given name always comes first, so an id that Qt knows directly is tried before any link or
  // alternative.
  QList<QByteArray> names{ianaId};
  const ZoneLinks& links = SystemZoneLinks();
  // A name that is not a link maps to itself, so zone equals ianaId for canonical names.
  const QByteArray zone = links.target.value(ianaId, ianaId);
  if (zone != ianaId) names.append(zone);
  // For a link, this adds the zone's other links too. For example, with Asia/Calcutta linked to
  // Asia/Kolkata, the list becomes Asia/Calcutta, Asia/Kolkata, then any further links of
  // Asia/Kolkata.
  for (const QByteArray& other : links.names.values(zone)) {
    // The given name is itself among its zone's links, so this check keeps it from being listed
    // twice.
    if (!names.contains(other)) names.append(other);
  }
  QList<QByteArray> withCldr;
  // Each name's CLDR spelling is placed right after it. In the example above, Asia/Kolkata is
  // followed by Asia/Calcutta from kCldrNames.
  for (const QByteArray& name : names) {
    withCldr.append(name);
    const QByteArray cldr = CldrName(name);
    if (!cldr.isEmpty()) withCldr.append(cldr);
  }
  return withCldr;
}

}  // namespace

// Delegates to the other constructor with a source that asks Qt for the system's zone at each
// call, so a changed system zone is seen by later lookups.
CTimeZoneTable::CTimeZoneTable() : CTimeZoneTable([] { return QTimeZone::systemTimeZoneId(); }) {}

// Builds the entries, the per-entry Windows names and the name-to-index map in one pass. All three
// use the same index, which is the position in kZones.
CTimeZoneTable::CTimeZoneTable(ZoneIdSource systemZoneId) : m_systemZoneId(std::move(systemZoneId)) {
  for (const ZoneDef& def : kZones) {
    // Read before push_back, so it is the index the new entry will have (0 for Midway, 91 for
    // Fiji).
    const int index = static_cast<int>(m_vecEntries.size());
    m_vecEntries.push_back(T_NAS_TZ{QString::fromUtf16(def.key), def.textId});
    QStringList names;
    for (const char16_t* name : def.windowsNames) {
      if (name == nullptr) continue;
      names.append(QString::fromUtf16(name));
      // If a Windows name were listed under two entries, the later entry would win, because
      // QHash::insert replaces the earlier value.
      m_mapByWindowsName.insert(names.last(), index);
    }
    // Pushed even when empty, so m_vecWindowsNames stays index-aligned with m_vecEntries.
    m_vecWindowsNames.push_back(names);
  }
}

// On failure the output is reset, so callers never see stale data from an earlier call.
bool CTimeZoneTable::GetEntry(int index, T_NAS_TZ& entry) const {
  if (index < 0 || index >= GetCount()) {
    entry = T_NAS_TZ();
    return false;
  }
  entry = m_vecEntries[static_cast<std::size_t>(index)];
  return true;
}

// Linear search with exact, case-sensitive comparison. "taipei" is not found; "Taipei" gives 73.
int CTimeZoneTable::IndexOfKey(const QString& key) const {
  for (std::size_t i = 0; i < m_vecEntries.size(); ++i) {
    if (m_vecEntries[i].strKey == key) return static_cast<int>(i);
  }
  return -1;
}

// An index out of range and an entry with no Windows names both give an empty list.
QStringList CTimeZoneTable::GetWindowsNames(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_vecWindowsNames[static_cast<std::size_t>(index)];
}

// The lookup is exact and case-sensitive, as Qt returns the names with the same spelling as the
// table.
bool CTimeZoneTable::FindByWindowsName(const QString& windowsName, T_NAS_TZ& entry) const {
  auto it = m_mapByWindowsName.constFind(windowsName);
  if (it == m_mapByWindowsName.constEnd()) {
    entry = T_NAS_TZ();
    return false;
  }
  // GetEntry copies the entry; its bounds check holds, since the map only stores indices made by
  // the constructor.
  return GetEntry(it.value(), entry);
}

bool CTimeZoneTable::FindByIanaId(const QByteArray& ianaId, T_NAS_TZ& entry) const {
  // An empty id goes straight to the failure path, without reading tzdata.zi.
  if (!ianaId.isEmpty()) {
    // The first call here triggers the one-time read of the system's link file.
    for (const QByteArray& name : CandidateNames(ianaId)) {
      // Qt returns an empty array for a name its CLDR table does not know, and the loop then moves
      // to the next candidate.
      const QByteArray windowsId = QTimeZone::ianaIdToWindowsId(name);
      // The first candidate with a Windows id decides the result. Later candidates are not tried,
      // even when that Windows name has no entry in this table.
      if (!windowsId.isEmpty()) return FindByWindowsName(QString::fromUtf8(windowsId), entry);
    }
  }
  entry = T_NAS_TZ();
  return false;
}

bool CTimeZoneTable::FindComputerZone(T_NAS_TZ& entry) const {
  // An empty source gives an empty id, which FindByIanaId turns into false with a reset entry.
  return FindByIanaId(m_systemZoneId ? m_systemZoneId() : QByteArray(), entry);
}

}  // namespace quorvix
