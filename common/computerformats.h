// SPDX-License-Identifier: GPL-3.0-or-later
// What this computer is set to for dates and times: its zone (as an entry of the server time-zone
// table), its short date order, its 12/24-hour clock and its local time. The date and time page
// copies these into its controls, and the initialisation wizard's 1-click setup stages them
// unchanged, so both take them from here.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include "common/timezonetable.h"

namespace quorvix {

// Short date pattern ("dd.MM.yyyy", "M/d/yy") -> index of the server's date formats:
// 0 YYYY/MM/DD, 1 YYYY-MM-DD, 2 YYYY.MM.DD, 3 MM/DD/YYYY, 4 MM-DD-YYYY, 5 MM.DD.YYYY,
// 6 DD/MM/YYYY, 7 DD-MM-YYYY, 8 DD.MM.YYYY. Any other order, or none of the three
// separators, gives 0. Quoted literal text in the pattern is not looked at.
int MapDateFormat(const QString& pattern);

// 1 when the locale shows the time of day on a 24-hour clock, 0 when with AM/PM.
int MapTimeFormat(const QString& timePattern);

struct ComputerFormats {
  bool bZoneFound = false;  // false: no entry of the table stands for the computer's zone
  int nZoneIndex = -1;      // index in the time-zone table, -1 when not found
  QString strZoneKey;       // the server's key of that zone ("Taipei"), empty when not found
  int nDateFormat = 0;      // MapDateFormat of the short date pattern
  int nTimeFormat = 1;      // 0 12-hour, 1 24-hour
  QDateTime tLocalTime;     // the computer's local time, whole seconds
};

// The computer's formats from the locale (QLocale::system() in the console) and its zone from
// the table; now is the local time to report (QDateTime::currentDateTime() in the console).
ComputerFormats GetComputerFormats(const CTimeZoneTable& table, const QLocale& locale, const QDateTime& now);
// The same for this computer at this moment.
ComputerFormats GetComputerFormats(const CTimeZoneTable& table);

// The server's clock setting: month, day, hour, minute, year, a point, second
// ("%02d%02d%02d%02d%04d.%02d"): 2013-03-07 09:05:04 -> "030709052013.04".
QString FormatServerDateTime(const QDate& date, const QTime& time);

// The server's reported time (text field 6): year in characters 0-3, month 4-5, day 6-7,
// hour 8-9, minute 10-11, any separator in 12, second 13-14. Invalid when the text is not that.
QDateTime ParseServerDateTime(const QString& text);

}  // namespace quorvix
