// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/configpwdpage.h"

#include "common/langstring.h"
#include "common/secrettext.h"
#include "console/config/configpropsheet.h"
#include "kernel/configstaging.h"
#include "platform/trace.h"
#include "widgets/accessible.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
constexpr int kEditWidthDlu = 120;
}  // namespace

CConfigPwdPage::CConfigPwdPage(CConfigPropSheet& sheet)
    : CConfigPage(sheet, kTemplateId, textid::kPasswordPage) {
  m_pPicture = new QLabel(this);
  m_pText = new QLabel(this);
  m_pLabelNew = new QLabel(this);
  m_pLabelConfirm = new QLabel(this);
  m_pNew = new CMaskedEdit(this);
  m_pConfirm = new CMaskedEdit(this);
  m_pWarning = new CBaseButton(this);
  SetDlgCtrlID(m_pPicture, kPictureId);
  SetDlgCtrlID(m_pText, kTextId);
  SetDlgCtrlID(m_pLabelNew, kLabelNewId);
  SetDlgCtrlID(m_pLabelConfirm, kLabelConfirmId);
  SetDlgCtrlID(m_pNew, kNewEditId);
  SetDlgCtrlID(m_pConfirm, kConfirmEditId);
  SetDlgCtrlID(m_pWarning, kWarningId);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setWordWrap(true);
  for (QLabel* label : {m_pLabelNew, m_pLabelConfirm}) label->setTextFormat(Qt::PlainText);
  m_pLabelNew->setBuddy(m_pNew);
  m_pLabelConfirm->setBuddy(m_pConfirm);
  for (CMaskedEdit* edit : {m_pNew, m_pConfirm}) {
    // A password is never shown, nor copied out of the edit.
    edit->setEchoMode(QLineEdit::Password);
    edit->SetLimitText(kPasswordMaxChars);
    edit->SetValidChars(QString::fromLatin1(kPasswordChars));
  }
  // The mark is a picture, not a button to press; it keeps its place while hidden.
  m_pWarning->SetDrawBorder(false);
  m_pWarning->SetDrawFocus(false);
  m_pWarning->setFocusPolicy(Qt::NoFocus);
  QSizePolicy keep = m_pWarning->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_pWarning->setSizePolicy(keep);
  m_pWarning->hide();

  m_pLayout = new QHBoxLayout(this);
  m_pLayout->addWidget(m_pPicture, 0, Qt::AlignTop);
  m_pColumn = new QVBoxLayout;
  m_pColumn->addWidget(m_pText);
  m_pGrid = new QGridLayout;
  m_pGrid->addWidget(m_pLabelNew, 0, 0);
  m_pGrid->addWidget(m_pLabelConfirm, 1, 0);
  // Both rows end in a stretch, so the edits keep their fixed width and line up. Only the
  // confirmation row holds the mark, 5 pixels to the right of its edit.
  auto* newRow = new QHBoxLayout;
  newRow->setSpacing(kWarningGapPx);
  newRow->addWidget(m_pNew);
  newRow->addStretch(1);
  auto* confirmRow = new QHBoxLayout;
  confirmRow->setSpacing(kWarningGapPx);
  confirmRow->addWidget(m_pConfirm);
  confirmRow->addWidget(m_pWarning);
  confirmRow->addStretch(1);
  m_pGrid->addLayout(newRow, 0, 1);
  m_pGrid->addLayout(confirmRow, 1, 1);
  m_pGrid->setColumnStretch(1, 1);
  m_pColumn->addLayout(m_pGrid);
  m_pColumn->addStretch(1);
  m_pLayout->addLayout(m_pColumn, 1);

  // While the confirmation is empty and no mismatch is shown, typing here posts no check, so no
  // mark appears before there is anything to compare. Each keystroke still marks the page
  // modified.
  connect(m_pNew, &QLineEdit::textChanged, this, [this] {
    // The mark follows the first entry too, once there is a confirmation to compare with.
    if (!m_pConfirm->text().isEmpty() || m_bMismatch) PostMessage(UM_CHECK_PASSWORD);
    SetModified(true);
  });
  // Every change of the confirmation posts a check, and the check itself marks the page modified.
  connect(m_pConfirm, &QLineEdit::textChanged, this, [this] { PostMessage(UM_CHECK_PASSWORD); });
}

// The typed password does not outlive the page.
CConfigPwdPage::~CConfigPwdPage() {
  OnChangesSent();
}

void CConfigPwdPage::OnSheetInitDialog() {
  const CDialogUnits dlu = DialogUnits();
  // The hint is made only here; until then m_pPopup is null, which is why every use of it checks
  // first.
  m_pPopup = std::make_unique<CPopupText>(QPoint(0, 0), this, kPopupId);
  m_pPopup->SetText(LoadLangString(textid::kPasswordMismatch));
  // The same skin picture serves all four button states, and the mark is fixed at the size that
  // picture needs.
  const int warning = GetSkinImageId(kSlotWarning, GetDisplayClass());
  m_pWarning->setFont(font());
  m_pWarning->SetButtonImages(warning, warning, warning, warning);
  m_pWarning->setFixedSize(m_pWarning->sizeHint());
  m_pWarning->setAccessibleName(LoadLangString(textid::kPasswordMismatch));

  m_pText->setText(LoadLangString(textid::kPasswordPageText));
  m_pLabelNew->setText(LoadLangString(textid::kNewPasswordLabel));
  m_pLabelConfirm->setText(LoadLangString(textid::kConfirmPasswordLabel));
  m_pNew->setAccessibleName(AccessibleNameFromLabel(m_pLabelNew->text()));
  m_pConfirm->setAccessibleName(AccessibleNameFromLabel(m_pLabelConfirm->text()));
  m_pPicture->setAccessibleName(GetCaption());
  m_pPicture->setPixmap(Picture(kSlotPasswordPage));
  for (CMaskedEdit* edit : {m_pNew, m_pConfirm}) edit->setFixedWidth(dlu.ToPixelsX(kEditWidthDlu));
  m_pLayout->setSpacing(dlu.ToPixelsX(8));
  m_pColumn->setSpacing(dlu.ToPixelsY(8));
  m_pGrid->setVerticalSpacing(dlu.ToPixelsY(4));
  setMinimumSize(dlu.ToPixels(kPageWidthDlu, kPageHeightDlu));
  // Both edits start 10 dialog units right of the wider label.
  AlignEditsToLabels(m_pGrid, {m_pLabelNew, m_pLabelConfirm});
}

// Queued, so the check runs from the event loop after the edit has finished its change. Any
// message other than UM_CHECK_PASSWORD is ignored.
void CConfigPwdPage::PostMessage(int message) {
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        if (message == UM_CHECK_PASSWORD) OnCheckPassword();
      },
      Qt::QueuedConnection);
}

// Equal entries, two empty ones included, hide the mark and the hint. Differing ones show the mark
// at once and the hint beside the confirmation after 500 ms. In both cases the page is modified.
void CConfigPwdPage::OnCheckPassword() {
  m_bMismatch = m_pNew->text() != m_pConfirm->text();
  if (m_bMismatch) {
    m_pWarning->show();
    if (m_pPopup) m_pPopup->ShowPopup(kPopupDelayMs, 0, m_pConfirm);
  } else {
    m_pWarning->hide();
    if (m_pPopup) m_pPopup->HidePopup();
  }
  SetModified(true);
}

bool CConfigPwdPage::Validate() {
  // An empty first entry is reported before any comparison, so two empty edits give the
  // enter-a-password message, not the mismatch one.
  if (m_pNew->text().isEmpty()) {
    ShowMessage(textid::kEnterNewPassword);
    return false;
  }
  if (m_pNew->text() != m_pConfirm->text()) {
    ShowMessage(textid::kPasswordsDiffer);
    return false;
  }
  return true;
}

bool CConfigPwdPage::Apply() {
  // The UTF-8 copies are wiped whatever StageNewPassword answers, and its answer tells the sheet
  // whether anything was staged.
  std::string password = SecretUtf8(m_pNew->text());
  std::string confirm = SecretUtf8(m_pConfirm->text());
  const bool staged = StageNewPassword(Kernel(), password, confirm);
  WipeText(password);
  WipeText(confirm);
  return staged;
}

void CConfigPwdPage::OnChangesSent() {
  for (CMaskedEdit* edit : {m_pNew, m_pConfirm}) {
    // Blocking signals means that clearing posts no check and does not mark the page modified
    // again after the sheet has just cleared it.
    const QSignalBlocker block(edit);
    edit->clear();
  }
  m_bMismatch = false;
  m_pWarning->hide();
  if (m_pPopup) m_pPopup->HidePopup();
}

void CConfigPwdPage::hideEvent(QHideEvent* event) {
  // The hint belongs to the page: it goes when another page (or nothing) is shown.
  if (m_pPopup) m_pPopup->HidePopup();
  CConfigPage::hideEvent(event);
}

}  // namespace quorvix
