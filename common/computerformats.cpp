// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/computerformats.h"

namespace quorvix {

namespace {

// The pattern without its quoted literal parts ('de' in "d 'de' MMMM"), which may hold letters
// that are no fields.
QString WithoutLiterals(const QString& pattern) {
  // Each quote toggles the state and is itself dropped, so "d 'de' MMMM" gives "d  MMMM", and a
  // doubled quote drops out entirely.
  QString out;
  bool quoted = false;
  for (const QChar c : pattern) {
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted) {
      out += c;
    }
  }
  return out;
}

}  // namespace

int MapDateFormat(const QString& pattern) {
  // The first occurrence of each letter, in any case, fixes the order. Example: "dd.MM.yyyy" puts
  // d at 0, M at 3 and Y at 6; d < m < y gives group 6, and '.' gives 8.
  const QString upper = WithoutLiterals(pattern).toUpper();
  const qsizetype y = upper.indexOf(u'Y');
  const qsizetype m = upper.indexOf(u'M');
  const qsizetype d = upper.indexOf(u'D');
  if (y < 0 || m < 0 || d < 0) return 0;
  int group;
  if (y < m && m < d) {
    group = 0;
  } else if (m < d && d < y) {
    group = 3;
  } else if (d < m && m < y) {
    group = 6;
  } else {
    return 0;
  }
  // The separators are tried in the order '/', '-', '.', and the first one present decides.
  if (upper.contains(u'/')) return group;
  if (upper.contains(u'-')) return group + 1;
  if (upper.contains(u'.')) return group + 2;
  return 0;
}

// Any 'a' or 'A' outside quotes means AM/PM: "h:mm AP" gives 0, and "HH:mm" gives 1.
int MapTimeFormat(const QString& timePattern) {
  // Qt's AM/PM markers are "AP", "ap", "A" and "a".
  return WithoutLiterals(timePattern).contains(u'a', Qt::CaseInsensitive) ? 0 : 1;
}

ComputerFormats GetComputerFormats(const CTimeZoneTable& table, const QLocale& locale, const QDateTime& now) {
  ComputerFormats formats;
  T_NAS_TZ zone;
  // When no zone is found, the three zone fields keep their defaults (false, -1, empty).
  if (table.FindComputerZone(zone)) {
    formats.bZoneFound = true;
    formats.nZoneIndex = table.IndexOfKey(zone.strKey);
    formats.strZoneKey = zone.strKey;
  }
  formats.nDateFormat = MapDateFormat(locale.dateFormat(QLocale::ShortFormat));
  formats.nTimeFormat = MapTimeFormat(locale.timeFormat(QLocale::ShortFormat));
  // The server takes whole seconds.
  formats.tLocalTime =
      QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
  return formats;
}

ComputerFormats GetComputerFormats(const CTimeZoneTable& table) {
  return GetComputerFormats(table, QLocale::system(), QDateTime::currentDateTime());
}

QString FormatServerDateTime(const QDate& date, const QTime& time) {
  // The arguments are in the order of the format string, not in date order.
  return QString::asprintf("%02d%02d%02d%02d%04d.%02d", date.month(), date.day(), time.hour(), time.minute(),
                           date.year(), time.second());
}

QDateTime ParseServerDateTime(const QString& text) {
  // Characters past position 14 are ignored and character 12 is never read: "201303070905.04"
  // gives 2013-03-07 09:05:04.
  if (text.size() < 15) return {};
  bool ok = true;
  // Every field ANDs its parse result into ok, so one non-numeric field makes the whole text
  // invalid.
  auto number = [&](int from, int count) {
    bool fieldOk = false;
    const int value = text.mid(from, count).toInt(&fieldOk);
    ok = ok && fieldOk;
    return value;
  };
  const QDate date(number(0, 4), number(4, 2), number(6, 2));
  const QTime time(number(8, 2), number(10, 2), number(13, 2));
  // Out-of-range numbers, such as month 13, give an invalid QDate or QTime and are caught here.
  if (!ok || !date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time);
}

}  // namespace quorvix
