// SPDX-License-Identifier: GPL-3.0-or-later
// The server time-zone table: its order and bounds, and finding the entry of the computer's
// zone from its IANA id.
#include "common/timezonetable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

namespace quorvix {
namespace {

TEST(TimeZoneTable, EntriesKeepTheirOrder) {
  const CTimeZoneTable table;
  ASSERT_EQ(table.GetCount(), 92);
  const struct {
    int index;
    const char* key;
    int textId;
  } rows[] = {
      {0, "Midway", 119},  {7, "Guatemala", 130}, {8, "CST6CDT", 126}, {31, "GMT", 151},  {55, "Tehran", 176},
      {56, "Moscow", 174}, {57, "Muscat", 177},   {73, "Taipei", 193}, {91, "Fiji", 211},
  };
  for (const auto& row : rows) {
    T_NAS_TZ entry;
    ASSERT_TRUE(table.GetEntry(row.index, entry)) << row.index;
    EXPECT_EQ(entry.strKey, QString::fromLatin1(row.key)) << row.index;
    EXPECT_EQ(entry.nTextId, row.textId) << row.index;
    EXPECT_EQ(table.IndexOfKey(entry.strKey), row.index);
  }
  QSet<QString> keys;
  for (int i = 0; i < table.GetCount(); ++i) {
    T_NAS_TZ entry;
    table.GetEntry(i, entry);
    EXPECT_FALSE(keys.contains(entry.strKey)) << entry.strKey.toStdString();
    keys.insert(entry.strKey);
    EXPECT_NE(entry.nTextId, 128);
  }
  EXPECT_TRUE(table.GetWindowsNames(19).isEmpty()) << "Manaus: no Windows zone leads to it";
  EXPECT_EQ(table.GetWindowsNames(0),
            (QStringList{"Samoa Standard Time", "UTC-11", "Dateline Standard Time"}));
}

TEST(TimeZoneTable, IndexOutsideTheTableFails) {
  const CTimeZoneTable table;
  for (int index : {92, -1, 200}) {
    T_NAS_TZ entry{QStringLiteral("stale"), 7};
    EXPECT_FALSE(table.GetEntry(index, entry)) << index;
    EXPECT_TRUE(entry.strKey.isEmpty()) << index;
    EXPECT_EQ(entry.nTextId, 0) << index;
  }
  EXPECT_EQ(table.IndexOfKey(QStringLiteral("Atlantis")), -1);
}

TEST(TimeZoneTable, FindsTheComputersZone) {
  const struct {
    const char* ianaId;
    const char* key;  // nullptr: not found
    int textId;
  } cases[] = {
      {"Asia/Taipei", "Taipei", 193},
      {"Pacific/Midway", "Midway", 119},
      {"Etc/GMT+11", "Midway", 119},
      {"Etc/GMT+12", "Midway", 119},  // Dateline Standard Time
      {"Europe/Berlin", "Amsterdam", 154},
      {"Europe/Warsaw", "Sarajevo", 157},
      {"America/Chicago", "CST6CDT", 126},
      {"Asia/Kolkata", "Kolkata", 184},  // Qt knows it only as Asia/Calcutta
      {"Asia/Kathmandu", "Katmandu", 186},
      {"Europe/Kyiv", "Helsinki", 165},
      {"America/Argentina/Buenos_Aires", "Buenos_Aires", 143},
      {"UTC", "GMT", 151},
      {"Europe/London", "Dublin", 152},
      {"Etc/UTC", "GMT", 151},
      {"Pacific/Kiritimati", nullptr, 0},  // Line Islands: in no entry
      {"Not/AZone", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const auto& c : cases) {
    const CTimeZoneTable table([&] { return QByteArray(c.ianaId); });
    T_NAS_TZ entry{QStringLiteral("stale"), 7};
    const bool found = table.FindComputerZone(entry);
    EXPECT_EQ(found, c.key != nullptr) << c.ianaId;
    EXPECT_EQ(entry.strKey, QString::fromLatin1(c.key)) << c.ianaId;
    EXPECT_EQ(entry.nTextId, c.textId) << c.ianaId;
  }
}

TEST(TimeZoneTable, FindsZonesByTheirSystemLinks) {
  if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"))) GTEST_SKIP() << "no tzdata.zi here";
  const CTimeZoneTable table([] { return QByteArray("US/Eastern"); });
  T_NAS_TZ entry;
  ASSERT_TRUE(table.FindComputerZone(entry));
  EXPECT_EQ(entry.strKey, QStringLiteral("Nipigon"));
}

TEST(TimeZoneTable, FindsByWindowsName) {
  const CTimeZoneTable table;
  T_NAS_TZ entry;
  for (const char* name : {"UTC-11", "Dateline Standard Time", "Samoa Standard Time"}) {
    ASSERT_TRUE(table.FindByWindowsName(QString::fromLatin1(name), entry)) << name;
    EXPECT_EQ(entry.strKey, QStringLiteral("Midway")) << name;
  }
  ASSERT_TRUE(table.FindByWindowsName(QStringLiteral("Taipei Standard Time"), entry));
  EXPECT_EQ(entry.nTextId, 193);
  EXPECT_FALSE(table.FindByWindowsName(QStringLiteral("taipei standard time"), entry)) << "exact names only";
  EXPECT_TRUE(entry.strKey.isEmpty());
}

}  // namespace
}  // namespace quorvix
