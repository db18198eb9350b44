// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/netlocation.h"

#include <QUrl>

#include "platform/trace.h"

namespace quorvix {

QString DefaultFolderName(const QString& address) {
  QString name = address;
  for (const char* scheme : {"ftp://", "http://", "https://"}) {
    if (name.startsWith(QLatin1String(scheme))) {
      name = name.mid(static_cast<int>(qstrlen(scheme)));
      break;
    }
  }
  const int slash = name.indexOf(QLatin1Char('/'));
  if (slash > 0) name.truncate(slash);
  return name;
}

// The text checks come before parsing, so a control character or line break is refused even where
// QUrl would accept or change it.
QString FtpLocationUri(const QString& address, const QString& userName) {
  if (!address.startsWith(QLatin1String("ftp://")) || !IsBookmarkName(address) ||
      (!userName.isEmpty() && !IsBookmarkName(userName)))
    return {};
  QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid() || url.scheme() != QLatin1String("ftp") || url.host().isEmpty()) return {};
  url.setPassword(QString());
  // In DecodedMode the name is taken literally and escaped only by toEncoded: "a b" is written as
  // "a%20b".
  if (!userName.isEmpty()) url.setUserName(userName, QUrl::DecodedMode);
  return QString::fromLatin1(url.toEncoded(QUrl::RemovePassword));
}

EBookmarkResult CreateNetworkLocation(const QString& address, const QString& name, const QString& userName) {
  const QString uri = FtpLocationUri(address, userName);
  if (uri.isEmpty() || !IsBookmarkName(name)) return EBookmarkResult::kBadText;
  // The description is the address as typed, without a password it may carry.
  QUrl typed(address, QUrl::TolerantMode);
  // The text as typed is kept exactly unless it carries a password; only then is it reformatted by
  // QUrl.
  const QString description = typed.password().isEmpty() ? address : typed.toString(QUrl::RemovePassword);
  return AddFileManagerBookmark(uri, name, description);
}

}  // namespace quorvix
