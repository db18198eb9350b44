// SPDX-License-Identifier: GPL-3.0-or-later
// CMaskedEdit: a one-line edit that accepts only the characters of its set while the user types,
// pastes or drops text, and at most its limit of characters. A text the program puts in
// (setText) is shown as it is, even with characters outside the set: the user can
// still delete them, and type allowed ones beside them.
//
//   auto* name = new CMaskedEdit(page);
//   name->SetValidChars(QString::fromLatin1(kServerNameChars));
//   name->SetLimitText(32);
//   name->setText(currentName);
#pragma once

#include <QLineEdit>
#include <QString>

namespace quorvix {

class CMaskedEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CMaskedEdit(QWidget* parent = nullptr);

  // The characters a user may enter; empty allows every character.
  void SetValidChars(const QString& chars);
  QString GetValidChars() const { return m_strValidChars; }
  // The most characters the edit holds.
  void SetLimitText(int maxChars) { setMaxLength(maxChars); }

  // Whether a change of the text from `before` to `after` only removes text or adds characters
  // of the set.
  bool IsAllowedChange(const QString& before, const QString& after) const;

 private:
  QString m_strValidChars;
  QString m_strAccepted;  // the text the edit held after its last change
};

}  // namespace quorvix
