// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ipaddressctrl.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace quorvix {

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QLineEdit(parent) {
  // Up to four parts of 0-255; a part may still be empty while the user types.
  static const QRegularExpression kPartial(
      QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?\\.){0,3}"
                     "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?$"));
  setValidator(new QRegularExpressionValidator(kPartial, this));
  setMaxLength(15);
}

void CIpAddressCtrl::SetAddress(const QString& address) {
  setText(address == QLatin1String("0.0.0.0") ? QString() : address);
}

QSize CIpAddressCtrl::sizeHint() const {
  QSize size = QLineEdit::sizeHint();
  // Room for the widest address and the frame.
  size.setWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("888.888.888.888")) + 16);
  return size;
}

}  // namespace quorvix
