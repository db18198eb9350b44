// SPDX-License-Identifier: GPL-3.0-or-later
// CLoginDlg: asks for the user name and password of a server's account, before the console
// changes anything on that server. The user name starts as "admin"; OK is usable exactly while
// both fields hold text. The labels take the width their language needs: both edits start at the
// same place, 10 dialog units right of the wider label.
//
//   CLoginDlg login(app.GetUIFontSize(), app.GetUIFontFace(), view);
//   if (login.DoModal() == IDOK) {
//     QString user = login.GetUserName(), password = login.GetPassword();
//     ...
//     WipeText(password);
//   }
//
// The main view's AskCredentials chains it with CLoginWaitDlg (the account check); commands that
// change a server call AskCredentials rather than this dialog.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "widgets/basedlg.h"

namespace quorvix {

class CLoginDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 141;
  static constexpr int kUserEditId = 1011;
  static constexpr int kUserLabelId = 1012;
  static constexpr int kPasswordLabelId = 1013;
  static constexpr int kPasswordEditId = 1014;
  static constexpr int kPromptId = 1065;
  // The gap between the wider label and the edits, in horizontal dialog units.
  static constexpr int kLabelGapDlu = 10;

  CLoginDlg(int fontSize, const QString& fontFace, QWidget* parent = nullptr);
  // The password is wiped.
  ~CLoginDlg() override;

  // What the user typed; meaningful once the dialog closed with IDOK.
  QString GetUserName() const { return m_strUserName; }
  QString GetPassword() const { return m_strPassword; }

 protected:
  bool OnInitDialog() override;
  // Closes with IDOK only while both fields hold text (Enter on a field as well).
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnEditChanged();
  // The password leaves the edit once the dialog has closed.
  void ClearPasswordEdit();

  QLabel* m_pPrompt;
  QLabel* m_pUserLabel;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pUser;
  QLineEdit* m_pPassword;
  QPushButton* m_pOk;
  QString m_strUserName;
  QString m_strPassword;
};

}  // namespace quorvix
