// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/forgetpwddlg.h"

#include <QGridLayout>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/regaccount.h"
#include "platform/trace.h"

namespace quorvix {

// Builds the controls without their texts, which OnInitDialog sets: the prompt, the e-mail row,
// the hidden red error text with the wait mark under it, and the Send (IDOK) and Cancel buttons.
CForgetPwdDlg::CForgetPwdDlg(int fontSize, const QString& fontFace, QWidget* parent)
    : CBaseDlg(fontSize, fontFace, kTemplateId, parent) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  SetDlgCtrlID(m_pPrompt, IDC_PROMPT);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pPrompt->setWordWrap(true);
  ContentLayout()->addWidget(m_pPrompt);
  ContentLayout()->addSpacing(dlu.ToPixelsY(4));

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  m_pEmailLabel = new QLabel(this);
  SetDlgCtrlID(m_pEmailLabel, IDC_EMAIL_LABEL);
  m_pEmailLabel->setTextFormat(Qt::PlainText);
  m_pEmail = new QLineEdit(this);
  SetDlgCtrlID(m_pEmail, IDC_EMAIL);
  m_pEmail->setMaxLength(kMaxEmail);
  // Keeps the e-mail edit at least 150 dialog units wide; OnInitDialog also uses this width to
  // size the error text's room.
  m_pEmail->setMinimumWidth(dlu.ToPixelsX(150));
  m_pEmailLabel->setBuddy(m_pEmail);
  row->addWidget(m_pEmailLabel);
  row->addWidget(m_pEmail, 1);
  ContentLayout()->addLayout(row);

  m_pError = new QLabel(this);
  SetDlgCtrlID(m_pError, IDC_ERROR);
  m_pError->setTextFormat(Qt::PlainText);
  m_pError->setWordWrap(true);
  QPalette pal = m_pError->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgb(kErrorColor));
  m_pError->setPalette(pal);
  // The dialog keeps one size whether the error shows or not.
  QSizePolicy keep = m_pError->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_pError->setSizePolicy(keep);
  // Hidden until a request fails; because its size is retained, showing it later does not resize
  // the dialog.
  m_pError->hide();
  ContentLayout()->addSpacing(dlu.ToPixelsY(4));
  ContentLayout()->addWidget(m_pError);
  m_pWait = new CWaitMark(this);
  ContentLayout()->addWidget(m_pWait);

  m_pSend = AddDlgButton(IDOK, LoadLangString(textid::kSend));
  AddDlgButton(IDCANCEL);
}

CForgetPwdDlg::~CForgetPwdDlg() = default;

bool CForgetPwdDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kForgetPassword));
  m_pPrompt->setText(LoadLangString(textid::kResetPrompt));
  m_pEmailLabel->setText(LoadLangString(textid::kRegIdEmail));
  m_pEmail->setAccessibleName(LoadLangString(textid::kRegIdEmail));
  m_pError->setText(LoadLangString(textid::kResetFailed));
  m_pSend->setText(LoadLangString(textid::kSend));
  // The edit starts 10 dialog units right of the label's text, however long its translation.
  m_pEmailLabel->setFixedWidth(m_pEmailLabel->fontMetrics().horizontalAdvance(m_pEmailLabel->text()) +
                               DialogUnits().ToPixelsX(10));
  // The error text's room: its wrapped height at the dialog's width.
  m_pError->setMinimumHeight(m_pError->heightForWidth(m_pEmailLabel->width() + m_pEmail->minimumWidth()));
  return true;
}

void CForgetPwdDlg::OnOK() {
  // A second Send while a request is still on the worker does nothing.
  if (m_bSending) return;
  m_pError->hide();
  const std::u16string email = m_pEmail->text().toStdU16String();
  // Each Send gets a new number, and only the answer carrying the current number is used. For
  // example, Send makes it 1 and Cancel makes it 2, so the answer for 1 is dropped.
  const int request = ++m_nRequest;
  // Without a portal client the request fails at once and shows the error, as for an unreachable
  // server.
  if (!m_pCtrlCgi) {
    platform::Trace("[CForgetPwdDlg] no portal client");
    OnSent(false);
    return;
  }
  SetSending(true);
  // The address is captured by value, so the worker never reads the edit itself.
  m_pCtrlCgi->Post<bool>(
      this, [email](CCtrlCgi& cgi) { return RequestPasswordReset(cgi, email); },
      [this, request](bool ok) {
        if (request == m_nRequest) OnSent(ok);
      });
}

void CForgetPwdDlg::OnCancel() {
  // A request still on its way is forgotten: its answer reaches nobody.
  ++m_nRequest;
  SetSending(false);
  CBaseDlg::OnCancel();
}

void CForgetPwdDlg::OnSent(bool ok) {
  SetSending(false);
  // On success the dialog closes with IDOK. On failure it stays open with the error shown and
  // focus back in the edit for another try.
  if (ok) {
    EndDialog(IDOK);
    return;
  }
  m_pError->show();
  m_pEmail->setFocus();
}

void CForgetPwdDlg::SetSending(bool sending) {
  // While a request is waiting, the address cannot be edited, Send is disabled and the wait mark
  // shows.
  m_bSending = sending;
  m_pEmail->setReadOnly(sending);
  m_pSend->setEnabled(!sending);
  m_pWait->SetWaiting(sending);
}

}  // namespace quorvix
