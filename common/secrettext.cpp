// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/secrettext.h"

#include <QByteArray>
#include <cstring>

namespace quorvix {

void WipeText(QString& secret) {
  // Only a buffer of this string alone may be overwritten; a shared one belongs to others too
  // and is left to them (data() would make a private copy and wipe that instead).
  if (!secret.isEmpty() && !secret.isDetached()) {
    secret.clear();
    return;
  }
  explicit_bzero(secret.data(), static_cast<std::size_t>(secret.size()) * sizeof(QChar));
  secret.clear();
}

std::string SecretUtf8(const QString& secret) {
  QByteArray bytes = secret.toUtf8();
  std::string utf8(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return utf8;
}

}  // namespace quorvix
