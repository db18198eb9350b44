// SPDX-License-Identifier: GPL-3.0-or-later
// Texts by id: the compiled-in tables are complete and consistent, the current language is used
// with English as the fallback, and reading is safe from any thread.
#include "common/langstring.h"

#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <thread>

#include "common/timezonetable.h"

namespace quorvix {
namespace {

// A missing table records a failure and hands back a static empty table, so callers keep running
// instead of dereferencing null.
const CStringTable& Table(LANGID langId) {
  const CStringTable* table = BuiltInStringTables()->Find(langId);
  EXPECT_NE(table, nullptr) << langId;
  static const CStringTable empty;
  return table ? *table : empty;
}

// Puts the process back on the built-in tables in English after a test changed them.
class LangStringTest : public testing::Test {
 protected:
  // TearDown runs even after a failed test, so a test's own table set or language cannot leak into
  // later tests in the same process.
  void TearDown() override {
    InstallStringTables(nullptr);
    SetCurrentLanguage(kLangIdEnglish, kLangIdNeutral);
  }
};

TEST_F(LangStringTest, BuiltInTablesReadWithoutErrors) {
  // Joins all reported errors into the failure message; the table count must equal the number of
  // language codes.
  EXPECT_TRUE(BuiltInStringTableErrors().isEmpty()) << BuiltInStringTableErrors().join(u'\n').toStdString();
  EXPECT_EQ(BuiltInStringTables()->LangIds().size(), LanguageCodes().size());
}

TEST_F(LangStringTest, EveryTableHasTheEnglishIdsAndConversions) {
  const CStringTable& english = Table(kLangIdEnglish);
  const std::vector<int> ids = english.Ids();
  // English is the reference set; the lower bound keeps an empty or truncated English table from
  // making the loops below pass vacuously.
  ASSERT_GT(ids.size(), 300u);
  for (const T_LANG_CODE& lang : LanguageCodes()) {
    const CStringTable& table = Table(lang.langId);
    // The id vectors must be equal in full, so a translation with an extra or missing id fails
    // here.
    EXPECT_EQ(table.Ids(), ids) << lang.tableName;
    for (int id : ids) {
      // An empty entry counts as missing and would silently fall back to English, so every
      // translated entry must have text.
      EXPECT_FALSE(table.Get(id).isEmpty()) << lang.tableName << " id " << id;
      // Conversions must match English exactly, flags and width included; a reordered or dropped
      // %s would otherwise show a marker or take the wrong argument at run time.
      EXPECT_EQ(ListConversions(table.Get(id)), ListConversions(english.Get(id)))
          << lang.tableName << " id " << id << ": " << table.Get(id).toStdString();
    }
  }
}

TEST_F(LangStringTest, EnglishHoldsTheTextsAsTheProductWritesThem) {
  const CStringTable& english = Table(kLangIdEnglish);
  // 101-466 as designed, the product's own texts from 467 on, and the application title.
  for (int id : english.Ids()) EXPECT_TRUE((id >= 101 && id <= 999) || id == textid::kAppTitle) << id;
  const struct {
    int id;
    const char* text;
  } texts[] = {
      {101, "&About Vantorix"},
      {128, "Vantorix"},
      {232, "The %s IP address is invalid.  Please check again."},
      {290,
       "At least 4 disks msut be selected for RAID 10 and the quantity of disks can only be even number"},
      {298, "Volume total capcity: %d GB"},
      {300, "The host is unreachable.  Please check the network setting of the host again."},
      {354, "Enter the new password for 'admin':"},
      {375, "RAID level: "},
      {450, "%s is updating the system, please click [OK] to view the update's status."},
      {textid::kAppTitle, "Vantorix"},
  };
  // Comparison is exact, so spacing such as the double spaces after full stops is part of what is
  // checked.
  for (const auto& t : texts) EXPECT_EQ(english.Get(t.id), QString::fromUtf8(t.text)) << t.id;
}

TEST_F(LangStringTest, EveryTimeZoneHasItsDisplayText) {
  const CTimeZoneTable zones;
  const CStringTable& english = Table(kLangIdEnglish);
  EXPECT_EQ(english.Get(193), QStringLiteral("(GMT+08:00) Taipei"));
  EXPECT_EQ(english.Get(174), QStringLiteral("(GMT+04:00) Moscow, St. Petersburg, Kazan, Volgograd"));
  QSet<int> seen;
  for (int i = 0; i < zones.GetCount(); ++i) {
    T_NAS_TZ zone;
    // ASSERT stops the loop at the first unreadable entry, since zone would be left unset.
    ASSERT_TRUE(zones.GetEntry(i, zone));
    EXPECT_TRUE(english.Get(zone.nTextId).startsWith(QStringLiteral("(GMT"))) << zone.nTextId;
    // Besides starting with "(GMT", no two zones may share a text id.
    EXPECT_FALSE(seen.contains(zone.nTextId)) << zone.nTextId;
    seen.insert(zone.nTextId);
  }
}

TEST_F(LangStringTest, TitleAndPoolHostNamesStayAsTheyAre) {
  const CStringTable& english = Table(kLangIdEnglish);
  for (const T_LANG_CODE& lang : LanguageCodes()) {
    const CStringTable& table = Table(lang.langId);
    // Korean is the one language whose title must differ; every other table keeps the English
    // title.
    if (lang.code == "KOR") {
      EXPECT_NE(table.Get(textid::kAppTitle), QStringLiteral("Vantorix"));
    } else {
      EXPECT_EQ(table.Get(textid::kAppTitle), QStringLiteral("Vantorix")) << lang.tableName;
    }
    // The NTP list's item data is the host name in brackets; a translation must keep it.
    for (int id = 212; id <= 217; ++id) {
      const QString en = english.Get(id);
      // English text 212-217 ends with the host in brackets; sliced from the first "(" keeps that
      // tail, which the translation must end with.
      const QString host = en.sliced(en.indexOf(u'('));
      EXPECT_TRUE(table.Get(id).endsWith(host)) << lang.tableName << " id " << id;
    }
  }
}

// Traced: German 1 gives "eins"; 2 is absent in German so the English format is used with "upload"
// and 45, and "%%" becomes "%"; German 3 is empty, so English "three"; 4 is in neither table, so
// an empty string; 1041 has no table at all, so English.
TEST_F(LangStringTest, LoadsInTheCurrentLanguageWithEnglishFallback) {
  auto tables = std::make_shared<CStringTableSet>();
  CStringTable english;
  english.Set(1, QStringLiteral("one"));
  english.Set(2, QStringLiteral("The %s is %d%% done"));
  english.Set(3, QStringLiteral("three"));
  CStringTable german;
  german.Set(1, QStringLiteral("eins"));
  german.Set(3, QString());  // an empty entry counts as missing
  tables->Add(kLangIdEnglish, english);
  tables->Add(1031, german);
  InstallStringTables(tables);

  // The first argument is the selected language, the second the desktop language.
  SetCurrentLanguage(1031, kLangIdNeutral);
  EXPECT_EQ(LoadLangString(1), QStringLiteral("eins"));
  EXPECT_EQ(LoadLangString(2, "upload", 45), QStringLiteral("The upload is 45% done"));
  EXPECT_EQ(LoadLangString(3), QStringLiteral("three"));
  EXPECT_EQ(LoadLangString(4), QString()) << "an id no table has";

  SetCurrentLanguage(1041, kLangIdNeutral);  // no table for this language at all
  EXPECT_EQ(LoadLangString(1), QStringLiteral("one"));
}

TEST_F(LangStringTest, SystemTextsFollowTheDesktopLanguage) {
  SetCurrentLanguage(1045, 1031);  // Polish selected, German desktop
  EXPECT_EQ(LoadLangString(101), Table(1045).Get(101));
  // LoadLangString follows the selected language, while LoadSystemLangString follows the desktop
  // one.
  EXPECT_EQ(LoadSystemLangString(101), Table(1031).Get(101));
  SetCurrentLanguage(1045, kLangIdNeutral);  // a desktop language without a table: English
  // With no table for the desktop language, the system text falls back to English.
  EXPECT_EQ(LoadSystemLangString(103), QStringLiteral("Windows socket initialization failed."));
}

TEST_F(LangStringTest, ReadingWhileTheLanguageIsPublishedIsSafe) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // Each reader checks that every result is non-empty and contains the argument, which a
    // half-published table or language would break; an ASSERT failure only returns from the
    // lambda, ending that thread, and is still recorded.
    readers.emplace_back([&] {
      while (!stop.load()) {
        QString text = LoadLangString(232, QStringLiteral("LAN 1"));
        ASSERT_FALSE(text.isEmpty());
        ASSERT_TRUE(text.contains(QStringLiteral("LAN 1")));
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // The cast makes the modulo unsigned like size(), cycling through every language in turn.
    const T_LANG_CODE& lang = LanguageCodes()[static_cast<std::size_t>(i) % LanguageCodes().size()];
    SetCurrentLanguage(lang.langId, kLangIdNeutral);
    // At i = 0 and 100 the built-in set is installed by nullptr, at 50 and 150 explicitly, so
    // readers see both kinds of publication.
    if (i % 50 == 0) InstallStringTables(i % 100 == 0 ? nullptr : BuiltInStringTables());
  }
  // Without stop the readers never leave their loops and the joins would wait forever.
  stop = true;
  for (std::thread& t : readers) t.join();
}

}  // namespace
}  // namespace quorvix
