// SPDX-License-Identifier: GPL-3.0-or-later
// Language selection: the stored code in any letter case, and the desktop's language (then
// English) for a code that is not in the map.
#include "common/languagetable.h"

#include <gtest/gtest.h>

#include "common/langstring.h"

namespace quorvix {
namespace {

// Traced: "pl" is upper-cased to "PL" and maps to 1045; "POL" is not in the map, so the id is 0
// and the table follows the desktop, 1031 on de_DE but English 1033 on sv_SE, which has no table;
// an empty code always follows the desktop, and zh_TW and zh_CN choose by region.
TEST(LanguageTable, CodesSelectTheirLanguageOrFollowTheDesktop) {
  const struct {
    const char* code;
    const char* desktop;
    const char* current;
    LANGID langId;
    LANGID tableLangId;
  } cases[] = {
      {"eng", "de_DE", "ENG", 1033, 1033},
      {"PL", "en_US", "PL", 1045, 1045},
      {"pl", "en_US", "PL", 1045, 1045},
      {"Kor", "en_US", "KOR", 1042, 1042},
      {"POL", "de_DE", "POL", 0, 1031},
      {"POL", "sv_SE", "POL", 0, 1033},
      {"", "fr_FR", "", 0, 1036},
      {"", "zh_TW", "", 0, 1028},
      {"", "zh_CN", "", 0, 2052},
      {"", "nl_NL", "", 0, 1043},
      {"", "C", "", 0, 1033},
  };
  for (const auto& c : cases) {
    // Passing the locale in place of the machine's keeps the result independent of where the test
    // runs.
    CLanguageTable table{QLocale(QString::fromLatin1(c.desktop))};
    table.SetLanguage(QString::fromLatin1(c.code));
    EXPECT_EQ(table.GetLanguage(), QString::fromLatin1(c.current)) << c.code << " on " << c.desktop;
    EXPECT_EQ(table.GetLangId(), c.langId) << c.code << " on " << c.desktop;
    EXPECT_EQ(table.GetTableLangId(), c.tableLangId) << c.code << " on " << c.desktop;
    // SetLanguage also publishes the table id process-wide, which is what LoadLangString reads.
    EXPECT_EQ(GetCurrentTableLangId(), c.tableLangId) << "published: " << c.code << " on " << c.desktop;
  }
  // SetLanguage changed process-wide state, so English is restored for later tests.
  SetCurrentLanguage(kLangIdEnglish, kLangIdNeutral);
}

TEST(LanguageTable, SelectedLanguageReachesLoadLangString) {
  CLanguageTable table{QLocale(QStringLiteral("en_US"))};
  table.SetLanguage(QStringLiteral("kor"));
  EXPECT_EQ(LoadLangString(textid::kAppTitle), BuiltInStringTables()->Find(1042)->Get(textid::kAppTitle));
  table.SetLanguage(QStringLiteral("ger"));
  // "ger" is not in the map and the desktop is en_US, so the English title is loaded.
  EXPECT_EQ(LoadLangString(textid::kAppTitle), QStringLiteral("Vantorix"));
  SetCurrentLanguage(kLangIdEnglish, kLangIdNeutral);
}

TEST(LanguageTable, MapIsFixed) {
  ASSERT_EQ(LanguageCodes().size(), 11u);
  for (const T_LANG_CODE& lang : LanguageCodes()) {
    const QString code = QString::fromLatin1(lang.code.data(), static_cast<qsizetype>(lang.code.size()));
    // Lookup ignores letter case, and code and id map back to each other for all 11 entries.
    EXPECT_EQ(CLanguageTable::LangIdOfCode(code.toLower()), lang.langId) << lang.code;
    EXPECT_EQ(CLanguageTable::CodeOfLangId(lang.langId), code);
  }
  EXPECT_EQ(CLanguageTable::LangIdOfCode(QStringLiteral("PL")), 1045);
  EXPECT_EQ(CLanguageTable::LangIdOfCode(QStringLiteral("CHS")), 2052);
  // An id with no code in the map gives an empty string.
  EXPECT_EQ(CLanguageTable::CodeOfLangId(1034), QString());
}

}  // namespace
}  // namespace quorvix
