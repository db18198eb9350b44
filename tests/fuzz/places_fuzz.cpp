// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes what the share library reads from the computer: a KDE places file it adds a place to,
// a mountinfo text, an smb:// URI. Adding a place to any well-formed file must give a
// well-formed file in which the URI's bookmark carries the new title; nothing may read past its
// input.
#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/shares/bookmarks.h"
#include "common/shares/smbconnections.h"

using namespace quorvix;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Whether the text is well-formed and a bookmark of the URI has the title as a child.
bool HasPlace(const QString& text, const QString& uri, const QString& title) {
  QXmlStreamReader reader(text);
  std::vector<bool> place;  // for each open element, whether it is a bookmark of the URI
  bool found = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      if (!place.empty() && place.back() && reader.name() == QLatin1String("title")) {
        // Read whatever it holds, so that the reader is at the title's end either way.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        found = found || text == title;
        continue;
      }
      place.push_back(reader.name() == QLatin1String("bookmark") &&
                      reader.attributes().value(QLatin1String("href")) == uri);
    } else if (reader.isEndElement() && !place.empty()) {
      place.pop_back();
    }
  }
  return !reader.hasError() && found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const QString text = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
  const QString uri = QStringLiteral("ftp://bob@nas/Public");
  const QString title = QStringLiteral("Office & co");
  QString out;
  if (SpliceKdePlace(text, uri, title, QStringLiteral("ftp://nas/Public"), out))
    Check(HasPlace(out, uri, title));

  for (const T_CONNECTION& c : ParseCifsMountInfo(input)) {
    Check(c.bKernelMount);
    T_SMB_LOCATION location;
    Check(ParseSmbUri(c.strRemoteName, location) && !location.strShare.empty());
  }
  T_SMB_LOCATION location;
  if (ParseSmbUri(input, location)) Check(!location.strServer.empty() && !location.strShare.empty());
  return 0;
}
