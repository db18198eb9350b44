// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/langstring.h"

#include <QFile>
#include <mutex>
#include <utility>

namespace quorvix {

namespace {

// The outcome of reading the compiled-in tables: the set, which lacks any language whose resource
// did not open, and the problems found, each prefixed with the table's file name.
struct BuiltIn {
  std::shared_ptr<const CStringTableSet> tables;
  QStringList errors;
};

const BuiltIn& LoadBuiltIn() {
  // A function-local static: the lambda runs once, on the first call from any thread, and every
  // later call returns the same object; concurrent first callers wait for it to finish.
  static const BuiltIn builtIn = [] {
    BuiltIn result;
    auto tables = std::make_shared<CStringTableSet>();
    for (const T_LANG_CODE& entry : LanguageCodes()) {
      const QString name =
          QString::fromLatin1(entry.tableName.data(), static_cast<qsizetype>(entry.tableName.size()));
      QFile file(QStringLiteral(":/quorvix/lang/") + name);
      // A missing resource is reported and skipped, so Find gives null for that language and
      // LangText falls back to English.
      if (!file.open(QIODevice::ReadOnly)) {
        result.errors.append(name + QStringLiteral(": not compiled into the program"));
        continue;
      }
      QStringList errors;
      // The table is added even when its parse reported errors; those errors are kept for
      // BuiltInStringTableErrors.
      tables->Add(entry.langId, CStringTable::Parse(file.readAll(), &errors));
      for (const QString& error : errors) result.errors.append(name + u' ' + error);
    }
    result.tables = std::move(tables);
    return result;
  }();
  return builtIn;
}

// The language state LoadLangString reads. Lock order: CLanguageTable::m_mutex is released
// before g_mutex is taken; nothing else is locked while g_mutex is held.
std::mutex g_mutex;                               // guards g_tables, g_tableLangId, g_desktopLangId
std::shared_ptr<const CStringTableSet> g_tables;  // null: the built-in tables
LANGID g_tableLangId = kLangIdEnglish;
LANGID g_desktopLangId = kLangIdNeutral;
// Stays false until SetCurrentLanguage runs; until then GetDesktopTableLangId asks the system
// locale on every call.
bool g_desktopKnown = false;

// Copies the pointer under the lock so an InstallStringTables on another thread cannot free the
// set while LangText reads it; the built-in set is fetched after the lock is released because its
// first load parses files.
std::shared_ptr<const CStringTableSet> CurrentTables() {
  {
    std::lock_guard lock(g_mutex);
    if (g_tables) return g_tables;
  }
  return BuiltInStringTables();
}

}  // namespace

const CStringTable* CStringTableSet::Find(LANGID langId) const {
  auto it = m_tables.find(langId);
  return it == m_tables.end() ? nullptr : &it->second;
}

std::vector<LANGID> CStringTableSet::LangIds() const {
  std::vector<LANGID> ids;
  // The ids come out in ascending order, since std::map keeps its keys sorted.
  for (const auto& [langId, table] : m_tables) ids.push_back(langId);
  return ids;
}

std::shared_ptr<const CStringTableSet> BuiltInStringTables() {
  return LoadBuiltIn().tables;
}

QStringList BuiltInStringTableErrors() {
  return LoadBuiltIn().errors;
}

void InstallStringTables(std::shared_ptr<const CStringTableSet> tables) {
  std::lock_guard lock(g_mutex);
  g_tables = std::move(tables);
}

void SetCurrentLanguage(LANGID tableLangId, LANGID desktopLangId) {
  std::lock_guard lock(g_mutex);
  g_tableLangId = tableLangId;
  g_desktopLangId = desktopLangId;
  g_desktopKnown = true;
}

LANGID GetCurrentTableLangId() {
  std::lock_guard lock(g_mutex);
  return g_tableLangId;
}

LANGID GetDesktopTableLangId() {
  LANGID desktop;
  {
    std::lock_guard lock(g_mutex);
    // A published desktop id of kLangIdNeutral, meaning the desktop speaks none of the eleven,
    // reads as English, the same rule as the system-locale path below.
    if (g_desktopKnown) return g_desktopLangId != kLangIdNeutral ? g_desktopLangId : kLangIdEnglish;
  }
  desktop = CLanguageTable::LangIdOfLocale(QLocale::system());
  return desktop != kLangIdNeutral ? desktop : kLangIdEnglish;
}

QString LangText(int id, LANGID langId) {
  const std::shared_ptr<const CStringTableSet> tables = CurrentTables();
  // Example: if the Polish table has an empty entry for id 101, the English text for 101 is
  // returned instead.
  if (const CStringTable* table = tables->Find(langId)) {
    QString text = table->Get(id);
    if (!text.isEmpty()) return text;
  }
  if (const CStringTable* english = tables->Find(kLangIdEnglish)) return english->Get(id);
  // Reached only when the set has no English table, as an installed test set may lack one.
  return {};
}

QString LangText(int id) {
  return LangText(id, GetCurrentTableLangId());
}

}  // namespace quorvix
