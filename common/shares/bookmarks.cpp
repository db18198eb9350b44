// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/bookmarks.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/trace.h"

namespace quorvix {
namespace {

QString XdgDir(const char* variable, const char* fallback) {
  const QString value = qEnvironmentVariable(variable);
  // XDG base directories: a relative path is invalid and ignored.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

bool WriteAtomically(const QString& path, const QByteArray& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
    platform::Trace("[Bookmarks] %s cannot be written: %s", qUtf8Printable(path),
                    qUtf8Printable(file.errorString()));
    return false;
  }
  return true;
}

}  // namespace

bool IsBookmarkName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return false;
  }
  return true;
}

bool IsBookmarkUri(const QString& uri) {
  if (!IsBookmarkName(uri)) return false;
  return std::none_of(uri.begin(), uri.end(), [](QChar c) { return c.isSpace(); });
}

QString GtkBookmarksPath() {
  return XdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/gtk-3.0/bookmarks");
}

QString KdePlacesPath() {
  return XdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/user-places.xbel");
}

EBookmarkResult AddGtkBookmark(const QString& path, const QString& uri, const QString& name) {
  if (!IsBookmarkUri(uri) || !IsBookmarkName(name)) return EBookmarkResult::kBadText;
  QByteArray old;
  if (QFile file(path); file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) return EBookmarkResult::kWriteFailed;
    old = file.readAll();
  } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return EBookmarkResult::kWriteFailed;
  }
  const QByteArray line = uri.toUtf8() + ' ' + name.toUtf8();
  QByteArrayList lines = old.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line feed
  bool replaced = false;
  for (QByteArray& l : lines) {
    // A line is the URI, then optionally a space and the name.
    const int space = l.indexOf(' ');
    if ((space < 0 ? l : l.left(space)) == uri.toUtf8()) {
      l = line;
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.append(line);
  return WriteAtomically(path, lines.join('\n') + '\n') ? EBookmarkResult::kWritten
                                                        : EBookmarkResult::kWriteFailed;
}

bool SpliceKdePlace(const QString& xbel, const QString& uri, const QString& name, const QString& description,
                    QString& out) {
  const QString& text = xbel;
  // The reader only finds where our change goes; everything else stays as it was, character for
  // character. After a tag the reader's offset is the tag's end, and a tag starts at the last
  // '<' before that (no attribute value holds a raw '<').
  QXmlStreamReader reader(text);
  int depth = 0;
  int matchDepth = -1;    // depth of the bookmark with our URI while inside it
  qint64 spanStart = -1;  // where that bookmark's start tag begins
  qint64 replaceFrom = -1, replaceTo = -1;
  QString replacement;
  const auto tagStart = [&](qint64 end) {
    return static_cast<qint64>(text.lastIndexOf(QLatin1Char('<'), end - 1));
  };
  const auto snippet = [&](bool wholeBookmark) {
    QString out;
    QXmlStreamWriter writer(&out);
    if (wholeBookmark) {
      writer.writeStartElement(QStringLiteral("bookmark"));
      writer.writeAttribute(QStringLiteral("href"), uri);
    }
    writer.writeTextElement(QStringLiteral("title"), name);
    if (wholeBookmark) {
      if (!description.isEmpty()) writer.writeTextElement(QStringLiteral("desc"), description);
      writer.writeStartElement(QStringLiteral("info"));
      writer.writeStartElement(QStringLiteral("metadata"));
      writer.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://www.kde.org"));
      // KDE tells its places apart by this id.
      writer.writeTextElement(QStringLiteral("ID"),
                              QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral("/0"));
      writer.writeEndElement();
      writer.writeEndElement();
      writer.writeEndElement();
    }
    return out;
  };
  while (replaceFrom < 0 && !reader.atEnd()) {
    reader.readNext();
    if (reader.hasError()) break;
    const qint64 end = reader.characterOffset();
    if (reader.tokenType() == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
      // Elements that come from an entity have no place of their own in the text: such a file
      // (never one KDE writes) is left as it is.
      return false;
    }
    if (reader.tokenType() == QXmlStreamReader::StartElement) {
      ++depth;
      if (matchDepth < 0 && reader.name() == QLatin1String("bookmark") &&
          reader.attributes().value(QLatin1String("href")) == uri) {
        matchDepth = depth;
        spanStart = tagStart(end);
      } else if (matchDepth >= 0 && depth == matchDepth + 1 && reader.name() == QLatin1String("title")) {
        replaceFrom = tagStart(end);
        reader.skipCurrentElement();
        replaceTo = reader.characterOffset();
        replacement = snippet(false);
      }
    } else if (reader.tokenType() == QXmlStreamReader::EndElement) {
      if (depth == matchDepth) {
        if (QStringView(text).mid(0, end).endsWith(QLatin1String("/>"))) {
          // <bookmark href="..."/>: the element is written anew with its title.
          replaceFrom = spanStart;
          replaceTo = end;
          replacement = snippet(true);
        } else {
          replaceFrom = replaceTo = tagStart(end);  // no title yet: one before the end tag
          replacement = snippet(false);
        }
      } else if (depth == 1) {
        const QString place = QStringLiteral(" ") + snippet(true) + QStringLiteral("\n");
        if (QStringView(text).mid(0, end).endsWith(QLatin1String("/>"))) {
          // <xbel/>: an empty root is opened to hold the new place.
          replaceFrom = end - 2;
          replaceTo = end;
          replacement = QStringLiteral(">\n") + place + QStringLiteral("</") +
                        reader.qualifiedName().toString() + QStringLiteral(">");
        } else {
          replaceFrom = replaceTo = tagStart(end);  // a new place, the root's last child
          replacement = place;
        }
      }
      --depth;
    }
  }
  // The rest must be well-formed too, or nothing is changed.
  while (!reader.hasError() && !reader.atEnd()) reader.readNext();
  if (reader.hasError() || replaceFrom < 0) return false;
  out = text;
  out.replace(replaceFrom, replaceTo - replaceFrom, replacement);
  return true;
}

EBookmarkResult AddKdePlace(const QString& path, const QString& uri, const QString& name,
                            const QString& description) {
  if (!IsBookmarkUri(uri) || !IsBookmarkName(name)) return EBookmarkResult::kBadText;
  if (!description.isEmpty() && !IsBookmarkName(description)) return EBookmarkResult::kBadText;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return EBookmarkResult::kWriteFailed;
  const QString text = QString::fromUtf8(file.readAll());
  file.close();
  QString out;
  if (!SpliceKdePlace(text, uri, name, description, out)) {
    platform::Trace("[Bookmarks] %s is not a well-formed bookmark file: left as it is", qUtf8Printable(path));
    return EBookmarkResult::kWriteFailed;
  }
  return WriteAtomically(path, out.toUtf8()) ? EBookmarkResult::kWritten : EBookmarkResult::kWriteFailed;
}

EBookmarkResult AddFileManagerBookmark(const QString& uri, const QString& name, const QString& description) {
  if (!IsBookmarkUri(uri) || !IsBookmarkName(name) ||
      (!description.isEmpty() && !IsBookmarkName(description)))
    return EBookmarkResult::kBadText;
  EBookmarkResult result = AddGtkBookmark(GtkBookmarksPath(), uri, name);
  if (const QString kde = KdePlacesPath(); QFileInfo::exists(kde)) {
    const EBookmarkResult kdeResult = AddKdePlace(kde, uri, name, description);
    if (result == EBookmarkResult::kWritten) result = kdeResult;
  }
  platform::Trace("[Bookmarks] %s: %s", qUtf8Printable(uri),
                  result == EBookmarkResult::kWritten ? "kept" : "failed");
  return result;
}

}  // namespace quorvix
