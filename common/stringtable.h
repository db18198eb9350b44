// SPDX-License-Identifier: GPL-3.0-or-later
// One language's string table: numbered texts read from the translators' table file.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvix {

// The table file is UTF-8 text, one entry per line: the decimal id, one tab, the text.
// Empty lines and lines starting with '#' are ignored. In the text, "\t" stands for a tab,
// "\n" for a line feed and "\\" for a backslash; any other backslash sequence is an error.
// A trailing carriage return (a file saved with CRLF line ends) is dropped.
class CStringTable {
 public:
  CStringTable() = default;

  // Reads a table file. Bad lines (no tab, bad id, duplicate id, bad escape, invalid UTF-8)
  // are left out and described in *errors ("line 12: ..."), so a broken line never takes the
  // rest of the table with it.
  static CStringTable Parse(QByteArrayView utf8, QStringList* errors = nullptr);

  // The text of an id; empty when the table has no such entry.
  QString Get(int id) const { return m_texts.value(id); }
  bool Contains(int id) const { return m_texts.contains(id); }
  int Count() const { return static_cast<int>(m_texts.size()); }
  // Every id of the table, ascending.
  std::vector<int> Ids() const;

  void Set(int id, const QString& text) { m_texts.insert(id, text); }

 private:
  QHash<int, QString> m_texts;
};

}  // namespace quorvix
