// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/stringtable.h"

#include <QStringDecoder>
#include <algorithm>

namespace quorvix {

namespace {

// Undoes the file's escapes; false on a backslash sequence the format does not define.
bool Unescape(QStringView in, QString* out) {
  // out is cleared first. For example, "a\tb" yields 'a', a tab, 'b', while a lone backslash at
  // the end of the text fails.
  out->clear();
  out->reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    QChar c = in[i];
    if (c != u'\\') {
      out->append(c);
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i].unicode()) {
      case u't':
        out->append(u'\t');
        break;
      case u'n':
        out->append(u'\n');
        break;
      case u'\\':
        out->append(u'\\');
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

CStringTable CStringTable::Parse(QByteArrayView utf8, QStringList* errors) {
  CStringTable table;
  auto fail = [errors](int line, const QString& why) {
    if (errors) errors->append(QStringLiteral("line %1: %2").arg(line).arg(why));
  };
  int lineNo = 0;
  qsizetype pos = 0;
  // Splits on LF. A last line with no LF is still read, and a text ending in LF gives no extra
  // empty line, because pos then equals the size.
  while (pos < utf8.size()) {
    qsizetype end = utf8.indexOf('\n', pos);
    if (end < 0) end = utf8.size();
    QByteArrayView raw = utf8.sliced(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (raw.endsWith('\r')) raw.chop(1);
    // A BOM is removed only at the start of the first line.
    if (lineNo == 1 && raw.startsWith("\xEF\xBB\xBF")) raw = raw.sliced(3);  // a BOM some editors add
    if (raw.isEmpty() || raw.startsWith('#')) continue;

    // A new stateless decoder for each line, so an invalid byte fails only its own line and leaves
    // no state for the next one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString line = decoder.decode(raw);
    if (decoder.hasError()) {
      fail(lineNo, QStringLiteral("not valid UTF-8"));
      continue;
    }
    qsizetype tab = line.indexOf(u'\t');
    if (tab < 0) {
      fail(lineNo, QStringLiteral("no tab between id and text"));
      continue;
    }
    QStringView idText = QStringView(line).first(tab);
    bool ok = false;
    int id = idText.toInt(&ok);
    // Only plain decimal digits: "+5", " 5" or "0x5" are typing errors, not ids.
    ok = ok && !idText.isEmpty() &&
         std::all_of(idText.begin(), idText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Ids range from 0 to 65535; for example, "70000" is reported as a bad id.
    if (!ok || id < 0 || id > 65535) {
      fail(lineNo, QStringLiteral("bad id '%1'").arg(idText));
      continue;
    }
    // The first line with an id wins; later ones with the same id are reported and dropped.
    if (table.m_texts.contains(id)) {
      fail(lineNo, QStringLiteral("id %1 appears twice").arg(id));
      continue;
    }
    QString text;
    if (!Unescape(QStringView(line).sliced(tab + 1), &text)) {
      fail(lineNo, QStringLiteral("bad escape in the text of id %1").arg(id));
      continue;
    }
    // Inserted only once every check has passed, so a bad line adds nothing.
    table.m_texts.insert(id, text);
  }
  return table;
}

std::vector<int> CStringTable::Ids() const {
  std::vector<int> ids;
  ids.reserve(m_texts.size());
  for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) ids.push_back(it.key());
  // QHash iterates in no defined order, so the ids are sorted to give them ascending.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace quorvix
