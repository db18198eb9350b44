// SPDX-License-Identifier: GPL-3.0-or-later
// The console's language: the fixed map from language code to language id, the current code,
// and which string table the texts come from.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace quorvix {

// Windows language identifiers name the languages, as the stored settings and tables do.
using LANGID = std::uint16_t;
inline constexpr LANGID kLangIdNeutral = 0;
inline constexpr LANGID kLangIdEnglish = 1033;

// One row of the fixed language map.
struct T_LANG_CODE {
  std::string_view code;       // upper case: "ENG", "PL", ...
  LANGID langId;               // 1033, 1045, ...
  std::string_view tableName;  // the table file in common/lang/, e.g. "eng.txt"
};

// The eleven languages, in the order CHS, CHT, DUT, ENG, FRE, GER, ITA, JPN, RUS, KOR, PL.
std::span<const T_LANG_CODE> LanguageCodes();

class CLanguageTable {
 public:
  // The desktop's language is taken from QLocale::system().
  CLanguageTable();
  // For tests and tools: the desktop's language is taken from the given locale instead.
  explicit CLanguageTable(const QLocale& desktop);

  // Makes the upper-cased code current and publishes the language to LoadLangString. Called
  // once at start-up with the stored "Language" value; the language does not change later.
  void SetLanguage(const QString& code);
  // The current code, upper case (empty before SetLanguage or for an empty value).
  QString GetLanguage() const;
  // The map's id for the current code; kLangIdNeutral (0) for a code that is not in the map.
  LANGID GetLangId() const;
  // The table the texts come from: the map's language, else the desktop's when it is one of
  // the eleven, else English.
  LANGID GetTableLangId() const;
  // The desktop's language among the eleven, else kLangIdNeutral.
  LANGID GetDesktopLangId() const;

  // The map's id for a code in any letter case; kLangIdNeutral when it is not in the map.
  static LANGID LangIdOfCode(const QString& code);
  // The code of a language id of the map ("ENG"); empty for any other id.
  static QString CodeOfLangId(LANGID langId);
  // Which of the eleven languages a locale speaks (its preferred user-interface languages
  // first); kLangIdNeutral when none of them.
  static LANGID LangIdOfLocale(const QLocale& locale);

 private:
  const LANGID m_desktopLangId;  // fixed at construction
  mutable std::mutex m_mutex;    // guards m_strCode and m_langId; never held while publishing
  QString m_strCode;
  LANGID m_langId = kLangIdNeutral;
};

}  // namespace quorvix
