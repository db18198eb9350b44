// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's date and time formats: the mapping of short date patterns to the server's date
// formats, the 12/24-hour flag, the zone through the time-zone table, and the server's clock texts.
#include "common/computerformats.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>

namespace quorvix {
namespace {

TEST(ComputerFormats, MapDateFormatTable) {
  const struct {
    const char* pattern;
    int index;
  } rows[] = {
      {"dd.MM.yyyy", 8},
      {"M/d/yyyy", 3},
      {"yyyy-MM-dd", 1},
      {"dd/MM/yyyy", 6},
      {"d-M-yy", 7},
      {"yyyy/M/d", 0},
      {"yy.MM.dd", 2},
      {"MM-dd-yyyy", 4},
      {"M.d.yy", 5},
      {"dd.MM", 0},
      {"MM/dd", 0},
      {"yyyyMMdd", 0},
      {"MM/yyyy/dd", 0},
      {"", 0},
      // '/' wins over the others, whatever comes first
      {"dd-MM/yyyy", 6},
      // quoted text holds no fields
      {"d 'de' MMMM 'de' yyyy", 0},
      {"yyyy'/'MM.dd", 2},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MapDateFormat(QString::fromUtf8(row.pattern)), row.index) << row.pattern;
  }
}

TEST(ComputerFormats, TimeFormatFromTheLocale) {
  EXPECT_EQ(MapTimeFormat(QStringLiteral("h:mm AP")), 0);
  EXPECT_EQ(MapTimeFormat(QStringLiteral("ap h:mm")), 0);
  EXPECT_EQ(MapTimeFormat(QStringLiteral("HH:mm")), 1);
  EXPECT_EQ(MapTimeFormat(QStringLiteral("H 'Uhr' mm")), 1);
}

TEST(ComputerFormats, FromLocaleZoneAndClock) {
  const CTimeZoneTable table([] { return QByteArray("Asia/Taipei"); });
  const QDateTime now(QDate(2013, 3, 7), QTime(9, 5, 4, 750));
  const struct {
    const char* locale;
    int dateFormat;
    int timeFormat;
  } rows[] = {{"de_DE", 8, 1}, {"en_US", 3, 0}, {"sv_SE", 1, 1}, {"ja_JP", 0, 1}};
  for (const auto& row : rows) {
    const ComputerFormats formats = GetComputerFormats(table, QLocale(QString::fromLatin1(row.locale)), now);
    EXPECT_TRUE(formats.bZoneFound);
    EXPECT_EQ(formats.strZoneKey, QStringLiteral("Taipei"));
    EXPECT_EQ(formats.nZoneIndex, 73);
    EXPECT_EQ(formats.nDateFormat, row.dateFormat) << row.locale;
    EXPECT_EQ(formats.nTimeFormat, row.timeFormat) << row.locale;
    EXPECT_EQ(formats.tLocalTime, QDateTime(QDate(2013, 3, 7), QTime(9, 5, 4)));
  }
  const CTimeZoneTable unknown([] { return QByteArray("Mars/Olympus_Mons"); });
  const ComputerFormats formats = GetComputerFormats(unknown, QLocale(QStringLiteral("de_DE")), now);
  EXPECT_FALSE(formats.bZoneFound);
  EXPECT_EQ(formats.nZoneIndex, -1);
  EXPECT_TRUE(formats.strZoneKey.isEmpty());
}

// Run by ctest once per LANG value with the index that language's short date pattern maps to:
// the computer's formats follow the desktop's locale settings.
TEST(ComputerFormats, SystemLocaleFollowsLang) {
  const char* expected = std::getenv("QUORVIX_EXPECT_DATE_FORMAT");
  if (expected == nullptr) GTEST_SKIP() << "registered with LANG and the expected index";
  const CTimeZoneTable table;
  EXPECT_EQ(GetComputerFormats(table).nDateFormat, std::atoi(expected))
      << std::getenv("LANG") << ": " << QLocale::system().dateFormat(QLocale::ShortFormat).toStdString();
}

TEST(ComputerFormats, ServerClockTexts) {
  EXPECT_EQ(FormatServerDateTime(QDate(2013, 3, 7), QTime(9, 5, 4)), QStringLiteral("030709052013.04"));
  EXPECT_EQ(FormatServerDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QStringLiteral("123123591999.59"));

  EXPECT_EQ(ParseServerDateTime(QStringLiteral("20130307090504")), QDateTime());
  EXPECT_EQ(ParseServerDateTime(QStringLiteral("201303070905.04")),
            QDateTime(QDate(2013, 3, 7), QTime(9, 5, 4)));
  EXPECT_EQ(ParseServerDateTime(QStringLiteral("201303070905:04")),
            QDateTime(QDate(2013, 3, 7), QTime(9, 5, 4)));
  for (const char* bad : {"", "2013030709", "201313070905.04", "2013x3070905.04", "201302300905.04"}) {
    EXPECT_FALSE(ParseServerDateTime(QString::fromLatin1(bad)).isValid()) << bad;
  }
}

}  // namespace
}  // namespace quorvix
