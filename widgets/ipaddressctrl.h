// SPDX-License-Identifier: GPL-3.0-or-later
// CIpAddressCtrl: an edit for one dotted IPv4 address. It takes only digits and dots while the
// user types, at most four parts of at most 255 each; it may be blank ("no address"). Whether
// the address is usable (a host address, a mask) is the page's check, not the control's.
#pragma once

#include <QLineEdit>
#include <QString>

namespace quorvix {

class CIpAddressCtrl : public QLineEdit {
  Q_OBJECT

 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);

  // The address typed, without surrounding blanks; empty when blank.
  QString GetAddress() const { return text().trimmed(); }
  // Shows an address; "0.0.0.0" and an empty text show as blank.
  void SetAddress(const QString& address);

  QSize sizeHint() const override;
};

}  // namespace quorvix
