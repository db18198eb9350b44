// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/logindlg.h"

#include <QGridLayout>
#include <algorithm>

#include "common/langstring.h"
#include "common/secrettext.h"
#include "widgets/accessible.h"

namespace quorvix {
namespace {

constexpr int kEditWidthDlu = 110;
// The longest text each field can carry to the server (the record's fields hold 63 bytes).
constexpr int kMaxChars = 63;

}  // namespace

// Only lays the controls out; the label texts and the label column's width come in OnInitDialog.
CLoginDlg::CLoginDlg(int fontSize, const QString& fontFace, QWidget* parent)
    : CBaseDlg(fontSize, fontFace, kTemplateId, parent) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  m_pPrompt->setTextFormat(Qt::PlainText);
  SetDlgCtrlID(m_pPrompt, kPromptId);
  ContentLayout()->addWidget(m_pPrompt);
  ContentLayout()->addSpacing(dlu.ToPixelsY(4));

  m_pUserLabel = new QLabel(this);
  m_pPasswordLabel = new QLabel(this);
  m_pUser = new QLineEdit(this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  SetDlgCtrlID(m_pUserLabel, kUserLabelId);
  SetDlgCtrlID(m_pPasswordLabel, kPasswordLabelId);
  SetDlgCtrlID(m_pUser, kUserEditId);
  SetDlgCtrlID(m_pPassword, kPasswordEditId);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(dlu.ToPixelsY(4));
  // One table drives both grid rows: row 0 is the user name and row 1 the password.
  const struct {
    QLabel* label;
    QLineEdit* edit;
  } rows[] = {{m_pUserLabel, m_pUser}, {m_pPasswordLabel, m_pPassword}};
  for (int row = 0; row < 2; ++row) {
    QLabel* label = rows[row].label;
    QLineEdit* edit = rows[row].edit;
    label->setTextFormat(Qt::PlainText);
    // The column takes the measured width (OnInitDialog), not the label's own idea of it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // As the buddy, the edit takes focus when the label's mnemonic is used.
    label->setBuddy(edit);
    edit->setFixedWidth(dlu.ToPixelsX(kEditWidthDlu));
    // Each field is limited to 63 characters.
    edit->setMaxLength(kMaxChars);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft);
    connect(edit, &QLineEdit::textChanged, this, &CLoginDlg::OnEditChanged);
  }
  // The empty third column takes all spare width, so the labels and edits stay packed to the left.
  grid->setColumnStretch(2, 1);
  ContentLayout()->addLayout(grid);

  m_pOk = AddDlgButton(IDOK);
  AddDlgButton(IDCANCEL);
  // OK stays disabled until OnEditChanged sees text in both fields.
  m_pOk->setEnabled(false);
}

CLoginDlg::~CLoginDlg() {
  // The edit is cleared without signals, then the held copy is wiped.
  ClearPasswordEdit();
  WipeText(m_strPassword);
}

bool CLoginDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kLogin));
  m_pPrompt->setText(LoadLangString(textid::kEnterUserAndPassword));
  m_pUserLabel->setText(LoadLangString(textid::kUsernameLabel));
  m_pPasswordLabel->setText(LoadLangString(textid::kPasswordLabel));
  m_pUser->setAccessibleName(AccessibleNameFromLabel(m_pUserLabel->text()));
  m_pPassword->setAccessibleName(AccessibleNameFromLabel(m_pPasswordLabel->text()));

  // Both edits start 10 dialog units right of the wider label, whatever the language.
  const QFontMetrics metrics(font());
  const int labelWidth = std::max(metrics.horizontalAdvance(m_pUserLabel->text()),
                                  metrics.horizontalAdvance(m_pPasswordLabel->text()));
  // This takes the last item of the content layout, which is the grid only because the constructor
  // adds it last. Adding anything after the grid would break the cast.
  auto* grid = qobject_cast<QGridLayout*>(ContentLayout()->itemAt(ContentLayout()->count() - 1)->layout());
  // The label column is as wide as the wider label text. If the labels measure 60 and 72 px, both
  // edits start at 72 px plus the gap.
  grid->setColumnMinimumWidth(0, labelWidth);
  grid->setHorizontalSpacing(DialogUnits().ToPixelsX(kLabelGapDlu));

  // setText emits textChanged only when the text actually changes, so OnEditChanged is called
  // directly afterwards to bring the stored texts and OK up to date in every case.
  m_pUser->setText(QStringLiteral("admin"));
  m_pPassword->clear();
  OnEditChanged();
  // The password is what the user types next.
  m_pPassword->setFocus(Qt::OtherFocusReason);
  return false;
}

void CLoginDlg::OnEditChanged() {
  m_strUserName = m_pUser->text();
  // The previous copy is wiped before it is replaced, so old passwords do not linger in memory.
  WipeText(m_strPassword);
  m_strPassword = m_pPassword->text();
  m_pOk->setEnabled(!m_strUserName.isEmpty() && !m_strPassword.isEmpty());
}

void CLoginDlg::OnOK() {
  // Enter can reach OnOK while the button is disabled, so this guard is needed.
  if (!m_pOk->isEnabled()) return;
  // Only the edit is cleared; m_strPassword keeps the password for GetPassword.
  ClearPasswordEdit();
  CBaseDlg::OnOK();
}

void CLoginDlg::OnCancel() {
  ClearPasswordEdit();
  // Cancel also wipes the held copy, so GetPassword gives nothing afterwards.
  WipeText(m_strPassword);
  CBaseDlg::OnCancel();
}

void CLoginDlg::ClearPasswordEdit() {
  // The blocker stops clear() from emitting textChanged. Otherwise OnEditChanged would empty
  // m_strPassword and disable OK while the dialog closes.
  const QSignalBlocker block(m_pPassword);
  m_pPassword->clear();
}

}  // namespace quorvix
