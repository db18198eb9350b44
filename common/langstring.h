// SPDX-License-Identifier: GPL-3.0-or-later
// Texts by string id in the console's language: LoadLangString and the tables behind it.
//
//   QString title = LoadLangString(textid::kAppTitle);
//   QString text = LoadLangString(232, interfaceName);   // "The %s IP address is invalid. ..."
//
// The ids the code uses by number are named in common/textids.h.
//
// The current language is published once at start-up by CLanguageTable::SetLanguage; until
// then texts come in English. Everything here may be called from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "common/langformat.h"
#include "common/languagetable.h"
#include "common/stringtable.h"
#include "common/textids.h"

namespace quorvix {

// The string tables by language id.
class CStringTableSet {
 public:
  void Add(LANGID langId, CStringTable table) { m_tables[langId] = std::move(table); }
  // The table of a language; null when there is none.
  const CStringTable* Find(LANGID langId) const;
  std::vector<LANGID> LangIds() const;

 private:
  std::map<LANGID, CStringTable> m_tables;
};

// The eleven tables compiled into the program, read once on first use.
std::shared_ptr<const CStringTableSet> BuiltInStringTables();
// What was wrong in the compiled-in tables ("pl.txt line 7: ..."); empty for a sound build.
QStringList BuiltInStringTableErrors();

// Makes LoadLangString read other tables (tests, tools); null goes back to the built-in ones.
void InstallStringTables(std::shared_ptr<const CStringTableSet> tables);

// Publishes the language the texts come from and the desktop's language (CLanguageTable does
// this; call it directly only in tests and tools).
void SetCurrentLanguage(LANGID tableLangId, LANGID desktopLangId);
LANGID GetCurrentTableLangId();

// The unformatted text of an id in a language: that table's entry, else the English one when
// the table lacks the id or its entry is empty; empty when no table has the id.
QString LangText(int id, LANGID langId);
// The same in the current language.
QString LangText(int id);

// The text of an id in the current language, formatted with the arguments by the checked
// wsprintf rules of langformat.h. Every text passes through the formatter, so "%%" in a table
// gives "%". Arguments may be texts (QString, UTF-8 or UTF-16 strings), integers or characters.
template <typename... Args>
QString LoadLangString(int id, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatChecked(LangText(id), list);
}

// The desktop's language as last published (English when it is none of the eleven).
LANGID GetDesktopTableLangId();

// For the two texts that follow the desktop's language whatever language is selected: the
// "About" entry of the window menu (101) and the socket start-up failure (103).
template <typename... Args>
QString LoadSystemLangString(int id, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatChecked(LangText(id, GetDesktopTableLangId()), list);
}

}  // namespace quorvix
