// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/initbasicpage.h"

#include <QHideEvent>
#include <QVBoxLayout>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/raidrules.h"
#include "common/secrettext.h"
#include "common/textids.h"
#include "console/wizards/nasinitwizard.h"
#include "kernel/configstaging.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/accessible.h"
#include "widgets/basepropsheet.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// Width, in dialog units, of the name and both password edits.
constexpr int kEditWidthDlu = 120;
// Storage need radios in order, and the codes the server reads.
constexpr int kNeedCodes[3] = {kStorageNeedCapacity, kStorageNeedProtection, kStorageNeedBalanced};

// Clearing the alert takes the parent's text colour, so the label returns to the page's colour
// rather than keeping the alert colour.
void SetAlert(QLabel* label, bool alert) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, alert
                                             ? CInitBasicPage::kAlertColor
                                             : label->parentWidget()->palette().color(QPalette::WindowText));
  label->setPalette(palette);
}

}  // namespace

CInitBasicPage::CInitBasicPage(CNasInitWizard& wizard) : CBasePropPage(kTemplateId), m_wizard(wizard) {
  const CDialogUnits dlu = DialogUnits();
  m_pIntro = NewTextLabel(this, IDC_INTRO, true);
  const int numberIds[3] = {IDC_NUMBER1, IDC_NUMBER2, IDC_NUMBER3};
  for (int i = 0; i < 3; ++i) {
    m_pNumbers[i] = NewTextLabel(this, numberIds[i]);
    // The step numbers read "1.", "2." and "3.".
    m_pNumbers[i]->setText(QStringLiteral("%1.").arg(i + 1));
  }
  m_pNameLabel = NewTextLabel(this, IDC_NAME_LABEL);
  m_pPasswordLabel = NewTextLabel(this, IDC_PASSWORD_LABEL);
  m_pConfirmLabel = NewTextLabel(this, IDC_CONFIRM_LABEL);
  m_pName = new CMaskedEdit(this);
  m_pPassword = new CMaskedEdit(this);
  m_pConfirm = new CMaskedEdit(this);
  SetDlgCtrlID(m_pName, IDC_NAME);
  SetDlgCtrlID(m_pPassword, IDC_PASSWORD);
  SetDlgCtrlID(m_pConfirm, IDC_CONFIRM);
  m_pNameLabel->setBuddy(m_pName);
  m_pPasswordLabel->setBuddy(m_pPassword);
  m_pConfirmLabel->setBuddy(m_pConfirm);
  // Both password edits mask their text and take the same length limit and character set.
  for (CMaskedEdit* edit : {m_pPassword, m_pConfirm}) {
    edit->setEchoMode(QLineEdit::Password);
    edit->SetLimitText(kPasswordMaxChars);
    edit->SetValidChars(QString::fromLatin1(kPasswordChars));
  }
  for (CMaskedEdit* edit : {m_pName, m_pPassword, m_pConfirm})
    edit->setFixedWidth(dlu.ToPixelsX(kEditWidthDlu));
  m_pMismatch = new CBaseButton(this);
  SetDlgCtrlID(m_pMismatch, IDC_MISMATCH);
  m_pMismatch->SetDrawBorder(false);
  m_pMismatch->SetDrawFocus(false);
  m_pMismatch->setFocusPolicy(Qt::NoFocus);
  // The warning icon keeps its space while hidden, so the confirm edit does not shift when it
  // appears.
  QSizePolicy keep = m_pMismatch->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_pMismatch->setSizePolicy(keep);
  m_pMismatch->hide();
  m_pQuestion = NewTextLabel(this, IDC_QUESTION, true);
  m_pNeeds = new QButtonGroup(this);
  const int needIds[3] = {IDC_CAPACITY, IDC_PROTECTION, IDC_BALANCED};
  for (int i = 0; i < 3; ++i) {
    m_pNeed[i] = new QRadioButton(this);
    SetDlgCtrlID(m_pNeed[i], needIds[i]);
    m_pNeeds->addButton(m_pNeed[i], i);
  }
  // The clicked id (0 to 2) is the index into kNeedCodes and m_pNeed.
  connect(m_pNeeds, &QButtonGroup::idClicked, this, [this](int id) { m_nStorageNeed = id; });
  m_pNoDisks = NewTextLabel(this, IDC_NO_DISKS);
  // The hidden storage question keeps its place, so the page does not jump between modes.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pNumbers[2], m_pQuestion, m_pNeed[0], m_pNeed[1],
                                                    m_pNeed[2], m_pNoDisks}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(dlu.ToPixelsY(3));
  layout->addWidget(m_pIntro);
  layout->addSpacing(dlu.ToPixelsY(4));
  m_pGrid = new QGridLayout;
  m_pGrid->setHorizontalSpacing(dlu.ToPixelsX(4));
  m_pGrid->setVerticalSpacing(dlu.ToPixelsY(3));
  m_pGrid->addWidget(m_pNumbers[0], 0, 0, Qt::AlignTop);
  m_pGrid->addWidget(m_pNameLabel, 0, 1, 1, 2);
  m_pGrid->addWidget(m_pName, 1, 1, 1, 2, Qt::AlignLeft);
  m_pGrid->addWidget(m_pNumbers[1], 2, 0, Qt::AlignTop);
  m_pGrid->addWidget(m_pPasswordLabel, 2, 1, 1, 2);
  m_pGrid->addWidget(m_pPassword, 3, 1, 1, 2, Qt::AlignLeft);
  m_pGrid->addWidget(m_pConfirmLabel, 4, 1, 1, 2);
  auto* confirmRow = new QHBoxLayout;
  confirmRow->setSpacing(5);
  confirmRow->addWidget(m_pConfirm);
  confirmRow->addWidget(m_pMismatch);
  confirmRow->addStretch(1);
  m_pGrid->addLayout(confirmRow, 5, 1, 1, 2);
  m_pGrid->addWidget(m_pNumbers[2], 6, 0, Qt::AlignTop);
  m_pGrid->addWidget(m_pQuestion, 6, 1, 1, 2);
  for (int i = 0; i < 3; ++i) m_pGrid->addWidget(m_pNeed[i], 7 + i, 1);
  // The no-disks note sits in column 2 beside the first storage radio.
  m_pGrid->addWidget(m_pNoDisks, 7, 2, Qt::AlignLeft | Qt::AlignVCenter);
  m_pGrid->setColumnStretch(2, 1);
  layout->addLayout(m_pGrid);
  layout->addStretch(1);

  connect(m_pName, &QLineEdit::textChanged, this, [this] { SetModified(true); });
  // The password is rechecked only once a confirmation exists or a mismatch is shown. Typing the
  // first password therefore raises no warning, and a shown warning can still clear.
  connect(m_pPassword, &QLineEdit::textChanged, this, [this] {
    if (!m_pConfirm->text().isEmpty() || m_bPwdMismatch)
      QMetaObject::invokeMethod(this, &CInitBasicPage::OnCheckPassword, Qt::QueuedConnection);
    SetModified(true);
  });
  // UM_CHECK_PASSWORD: handled from the event loop, once the edit has finished its change.
  connect(m_pConfirm, &QLineEdit::textChanged, this, [this] {
    // Queued, so the check runs from the event loop after the edit's change completes.
    QMetaObject::invokeMethod(this, &CInitBasicPage::OnCheckPassword, Qt::QueuedConnection);
  });
}

// Passwords in the edits and members are wiped when the page goes.
CInitBasicPage::~CInitBasicPage() {
  WipePasswords();
}

// Null for any need outside 0 to 2.
QRadioButton* CInitBasicPage::GetNeedRadio(int need) const {
  return need >= 0 && need < 3 ? m_pNeed[need] : nullptr;
}

// Without a server the name edit keeps its own limits and stays empty; the rest of the page is
// still set up.
bool CInitBasicPage::OnInitDialog() {
  if (!m_wizard.HasServer()) {
    platform::Trace("[ConfigHostNamePage] Init Dialog Failed!!");
  } else {
    m_strHostName = QString::fromStdString(NasString(m_wizard.Server(), kNasFieldServerName));
    m_pName->SetLimitText(kServerNameMaxChars);
    m_pName->SetValidChars(QString::fromLatin1(kServerNameChars));
    // Signals are blocked, so filling the name does not mark the page modified.
    const QSignalBlocker block(m_pName);
    m_pName->setText(m_strHostName);
  }
  m_pPopup = std::make_unique<CPopupText>(QPoint(0, 0), this);
  m_pPopup->SetText(LoadLangString(textid::kPasswordMismatch));
  const int warning = GetCurrentSkinImageId(kSlotWarning);
  m_pMismatch->setFont(font());
  m_pMismatch->SetButtonImages(warning, warning, warning, warning);
  m_pMismatch->setFixedSize(m_pMismatch->sizeHint());
  m_pMismatch->setAccessibleName(LoadLangString(textid::kPasswordMismatch));
  // Fewer than two disks default to capacity (index 0); two or more default to balanced (index 2).
  m_nStorageNeed = m_wizard.DiskCount() < 2 ? 0 : 2;
  m_pNeed[m_nStorageNeed]->setChecked(true);

  m_pIntro->setText(LoadLangString(textid::kInitBasicIntro));
  m_pNameLabel->setText(LoadLangString(textid::kEnterServerName));
  m_pPasswordLabel->setText(LoadLangString(textid::kEnterAdminPassword));
  m_pConfirmLabel->setText(LoadLangString(textid::kConfirmPasswordShort));
  m_pQuestion->setText(LoadLangString(textid::kStorageQuestion));
  m_pNoDisks->setText(LoadLangString(textid::kNoDisks));
  SetAlert(m_pNoDisks, true);
  const int needTexts[3] = {textid::kNeedCapacity, textid::kNeedProtection, textid::kNeedBalanced};
  for (int i = 0; i < 3; ++i) m_pNeed[i]->setText(LoadLangString(needTexts[i]));
  m_pName->setAccessibleName(AccessibleNameFromLabel(m_pNameLabel->text()));
  m_pPassword->setAccessibleName(AccessibleNameFromLabel(m_pPasswordLabel->text()));
  m_pConfirm->setAccessibleName(AccessibleNameFromLabel(m_pConfirmLabel->text()));
  ApplyModeAndDisks();
  // Clears the modified state left by setting up the page, so only the user's edits count.
  SetModified(false);
  return true;
}

bool CInitBasicPage::OnSetActive() {
  // The mode may have changed on the start page: the Next caption with it.
  ApplyModeAndDisks();
  UpdateWizardButtons();
  return CBasePropPage::OnSetActive();
}

// One-click mode shows the storage question and captions Next as Start; other modes hide the
// question and pass empty Next text. Each radio is enabled by IsStorageNeedOffered for the disk
// count, and the no-disks note shows only in one-click with zero disks.
void CInitBasicPage::ApplyModeAndDisks() {
  const bool oneClick = m_wizard.GetSetupMode() == CNasInitWizard::kSetupOneClick;
  const int n = m_wizard.DiskCount();
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_pNumbers[2], m_pQuestion, m_pNeed[0], m_pNeed[1], m_pNeed[2]})
    w->setVisible(oneClick);
  for (int i = 0; i < 3; ++i) m_pNeed[i]->setEnabled(IsStorageNeedOffered(kNeedCodes[i], n));
  m_pNoDisks->setVisible(oneClick && n == 0);
  SetNextText(oneClick ? LoadLangString(textid::kStart) : QString());
}

// Next is disabled only in one-click mode with no disks.
void CInitBasicPage::OnWizardButtonsUpdated() {
  const bool oneClick = m_wizard.GetSetupMode() == CNasInitWizard::kSetupOneClick;
  if (CBasePropSheet* sheet = GetSheet())
    sheet->EnableWizardButtons(m_wizard.DiskCount() > 0 || !oneClick ? PSWIZB_NEXT : 0, PSWIZB_NEXT);
}

// Compares the two password edits, then shows or hides the warning icon and popup, recolours the
// confirm label and marks the page modified.
void CInitBasicPage::OnCheckPassword() {
  m_bPwdMismatch = m_pPassword->text() != m_pConfirm->text();
  if (m_bPwdMismatch) {
    m_pMismatch->show();
    if (m_pPopup) m_pPopup->ShowPopup(kPopupDelayMs, 0, m_pConfirm);
  } else {
    m_pMismatch->hide();
    if (m_pPopup) m_pPopup->HidePopup();
  }
  SetAlert(m_pConfirmLabel, m_bPwdMismatch);
  SetModified(true);
}

// The previous password copies are wiped before new ones replace them.
void CInitBasicPage::ReadFields() {
  m_strHostName = m_pName->text();
  WipeText(m_strPwdNew);
  WipeText(m_strPwdCheck);
  m_strPwdNew = m_pPassword->text();
  m_strPwdCheck = m_pConfirm->text();
}

// Returns -1 to stay on the page. Checks run in order and only the first failure is shown: empty
// name and empty password report only the missing host name. Custom setup goes to the next page
// (0); one-click jumps to the progress page.
int CInitBasicPage::OnWizardNext() {
  ReadFields();
  int message = 0;
  if (m_strHostName.isEmpty())
    message = textid::kEnterHostName;
  else if (m_strPwdNew.isEmpty())
    message = textid::kEnterNewPassword;
  else if (m_strPwdNew != m_strPwdCheck)
    message = textid::kPasswordsDiffer;
  if (message != 0) {
    ShowMessageBox(this, message);
    return -1;
  }
  if (m_wizard.GetSetupMode() == CNasInitWizard::kSetupCustom) return 0;
  return MapWizardPage(CInitProgressPage::kTemplateId);
}

// Fields are read only from a page that was initialized; otherwise the stored values are staged.
void CInitBasicPage::StageBasicSettings() {
  if (IsInitialized()) ReadFields();
  CNasKernel& kernel = m_wizard.Kernel();
  // StageServerName leaves a name equal to the server's current one out of the request.
  StageServerName(kernel, m_strHostName.toStdString());
  // The UTF-8 copies are wiped right after staging.
  std::string password = SecretUtf8(m_strPwdNew);
  std::string check = SecretUtf8(m_strPwdCheck);
  StageNewPassword(kernel, password, check);
  WipeText(password);
  WipeText(check);
  // The storage need is staged only in one-click mode, as the code of the selected radio.
  if (m_wizard.GetSetupMode() == CNasInitWizard::kSetupOneClick)
    StageStorageNeed(kernel, kNeedCodes[m_nStorageNeed]);
}

// Moves the password out and clears the member, so the page keeps no copy.
QString CInitBasicPage::TakeNewPassword() {
  QString out = std::move(m_strPwdNew);
  m_strPwdNew.clear();
  return out;
}

// Signals are blocked, so clearing the edits neither queues a password check nor marks the page
// modified.
void CInitBasicPage::WipeEntries() {
  for (CMaskedEdit* edit : {m_pPassword, m_pConfirm}) {
    const QSignalBlocker block(edit);
    edit->clear();
  }
  WipeText(m_strPwdCheck);
}

void CInitBasicPage::WipePasswords() {
  WipeEntries();
  WipeText(m_strPwdNew);
}

// The mismatch popup must not stay on screen once the page is hidden.
void CInitBasicPage::hideEvent(QHideEvent* event) {
  if (m_pPopup) m_pPopup->HidePopup();
  CBasePropPage::hideEvent(event);
}

}  // namespace quorvix
