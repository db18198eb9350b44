// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/languagetable.h"

#include <array>

#include "common/langstring.h"

namespace quorvix {

namespace {

// Each row pairs an upper-case code with its id and the resource file LoadBuiltIn opens;
// LanguageCodes, LangIdOfCode and CodeOfLangId all scan this one array.
constexpr std::array<T_LANG_CODE, 11> kCodes{{
    {"CHS", 2052, "chs.txt"},
    {"CHT", 1028, "cht.txt"},
    {"DUT", 1043, "dut.txt"},
    {"ENG", 1033, "eng.txt"},
    {"FRE", 1036, "fre.txt"},
    {"GER", 1031, "ger.txt"},
    {"ITA", 1040, "ita.txt"},
    {"JPN", 1041, "jpn.txt"},
    {"RUS", 1049, "rus.txt"},
    {"KOR", 1042, "kor.txt"},
    {"PL", 1045, "pl.txt"},
}};

// The language of one locale, without looking at its preferred-language list.
LANGID LangIdOfSingleLocale(const QLocale& locale) {
  // Every id returned here is one of kCodes' ids, so LangIdOfLocale yields a map id or
  // kLangIdNeutral.
  switch (locale.language()) {
    case QLocale::Chinese: {
      const QLocale::Territory t = locale.territory();
      // Script is checked before territory: a zh locale in traditional script, or in Taiwan, Hong
      // Kong or Macao, gets CHT's id; any other Chinese locale gets CHS's.
      if (locale.script() == QLocale::TraditionalChineseScript || t == QLocale::Taiwan ||
          t == QLocale::HongKong || t == QLocale::Macao) {
        return 1028;
      }
      return 2052;
    }
    case QLocale::Dutch:
      return 1043;
    case QLocale::English:
      return 1033;
    case QLocale::French:
      return 1036;
    case QLocale::German:
      return 1031;
    case QLocale::Italian:
      return 1040;
    case QLocale::Japanese:
      return 1041;
    case QLocale::Russian:
      return 1049;
    case QLocale::Korean:
      return 1042;
    case QLocale::Polish:
      return 1045;
    default:
      return kLangIdNeutral;
  }
}

}  // namespace

std::span<const T_LANG_CODE> LanguageCodes() {
  return kCodes;
}

CLanguageTable::CLanguageTable() : CLanguageTable(QLocale::system()) {}

// Computed once; later changes to the desktop's locale are not seen by this object.
CLanguageTable::CLanguageTable(const QLocale& desktop) : m_desktopLangId(LangIdOfLocale(desktop)) {}

void CLanguageTable::SetLanguage(const QString& code) {
  // Upper-cased once, so GetLanguage returns the same form LangIdOfCode matches: "pl" is stored as
  // "PL" with id 1045.
  const QString upper = code.toUpper();
  const LANGID langId = LangIdOfCode(upper);
  {
    // The lock is released at the end of this block, before SetCurrentLanguage takes g_mutex,
    // which keeps the lock order langstring.cpp states.
    std::lock_guard lock(m_mutex);
    m_strCode = upper;
    m_langId = langId;
  }
  // Called after the block because GetTableLangId takes m_mutex itself.
  SetCurrentLanguage(GetTableLangId(), m_desktopLangId);
}

QString CLanguageTable::GetLanguage() const {
  std::lock_guard lock(m_mutex);
  return m_strCode;
}

LANGID CLanguageTable::GetLangId() const {
  std::lock_guard lock(m_mutex);
  return m_langId;
}

LANGID CLanguageTable::GetTableLangId() const {
  const LANGID langId = GetLangId();
  // Example: a stored "XYZ" gives kLangIdNeutral, so a German desktop yields 1031, and a desktop
  // in none of the eleven yields English.
  if (langId != kLangIdNeutral) return langId;
  if (m_desktopLangId != kLangIdNeutral) return m_desktopLangId;
  return kLangIdEnglish;
}

LANGID CLanguageTable::GetDesktopLangId() const {
  return m_desktopLangId;
}

LANGID CLanguageTable::LangIdOfCode(const QString& code) {
  const QString upper = code.toUpper();
  for (const T_LANG_CODE& entry : kCodes) {
    if (upper == QLatin1StringView(entry.code.data(), static_cast<qsizetype>(entry.code.size()))) {
      return entry.langId;
    }
  }
  return kLangIdNeutral;
}

QString CLanguageTable::CodeOfLangId(LANGID langId) {
  for (const T_LANG_CODE& entry : kCodes) {
    if (entry.langId == langId) {
      return QString::fromLatin1(entry.code.data(), static_cast<qsizetype>(entry.code.size()));
    }
  }
  // Empty for kLangIdNeutral and for any id not in kCodes.
  return {};
}

LANGID CLanguageTable::LangIdOfLocale(const QLocale& locale) {
  // The desktop lists the languages its user reads in order of preference; the first one we
  // have a table for wins, as Windows picks a table by the user-interface language.
  for (const QString& name : locale.uiLanguages()) {
    // Example: a preference list of "fr-CA" then "en-US" gives 1036, since French comes first and
    // has a table.
    const LANGID langId = LangIdOfSingleLocale(QLocale(name));
    if (langId != kLangIdNeutral) return langId;
  }
  // Used when the preference list is empty or names none of the eleven.
  return LangIdOfSingleLocale(locale);
}

}  // namespace quorvix
