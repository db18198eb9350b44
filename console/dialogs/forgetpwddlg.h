// SPDX-License-Identifier: GPL-3.0-or-later
// CForgetPwdDlg: "Forget your password?" of the online-account sign-in. It asks for the QUORVIX
// ID (an e-mail address) and has the server's portal mail password-reset instructions to it, in
// the server account's language. When the portal cannot do it, a red text says so and the dialog
// stays open for another try. IDOK once the instructions went out, IDCANCEL when the user gave
// up; the opener shows the message that they were sent.
//
//   CForgetPwdDlg dlg(app.GetUIFontSize(), app.GetUIFontFace(), page);
//   dlg.SetCtrlCgi(&portal);     // the wizard's portal client, logged in to the server
//   if (dlg.DoModal() == IDOK) ... message 444 ...
//
// The call runs on the portal's worker: the dialog keeps painting and shows that it waits.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "console/dialogs/portalworker.h"
#include "console/dialogs/waitmark.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CForgetPwdDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 445;
  static constexpr int IDC_PROMPT = 1170;
  static constexpr int IDC_EMAIL_LABEL = 1146;
  static constexpr int IDC_EMAIL = 1070;
  static constexpr int IDC_ERROR = 1169;
  static constexpr int kMaxEmail = 511;
  static constexpr QRgb kErrorColor = 0xFFFF0000;  // RGB(255, 0, 0)

  CForgetPwdDlg(int fontSize, const QString& fontFace, QWidget* parent = nullptr);
  ~CForgetPwdDlg() override;

  // The portal client the request goes through; set by the opener before the dialog shows.
  // Without one, Send fails like an unreachable server.
  void SetCtrlCgi(CPortalWorker* portal) { m_pCtrlCgi = portal; }
  CPortalWorker* GetCtrlCgi() const { return m_pCtrlCgi; }

  bool IsErrorShown() const { return !m_pError->isHidden(); }
  bool IsSending() const { return m_bSending; }

 protected:
  bool OnInitDialog() override;
  // Send: the reset request, on the worker; the dialog ends or shows the error when it answers.
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnSent(bool ok);
  void SetSending(bool sending);

  QPointer<CPortalWorker> m_pCtrlCgi;  // not owned
  QLabel* m_pPrompt;
  QLabel* m_pEmailLabel;
  QLineEdit* m_pEmail;
  QLabel* m_pError;
  CWaitMark* m_pWait;
  QPushButton* m_pSend;
  bool m_bSending = false;
  int m_nRequest = 0;  // the request whose answer is awaited; an older answer is dropped
};

}  // namespace quorvix
