// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/confighostnamepage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "kernel/configstaging.h"
#include "platform/trace.h"
#include "widgets/accessible.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
// Width of the host-name edit in dialog units, turned into pixels in OnSheetInitDialog once the
// sheet's font is known.
constexpr int kEditWidthDlu = 120;
}  // namespace

// Only builds the controls and layout here. Texts, the picture and all sizes are set in
// OnSheetInitDialog, and the server's current name is loaded in OnInitDialog.
CConfigHostNamePage::CConfigHostNamePage(CConfigPropSheet& sheet)
    : CConfigPage(sheet, kTemplateId, textid::kServer) {
  m_pPicture = new QLabel(this);
  m_pText = new QLabel(this);
  m_pLabel = new QLabel(this);
  m_pName = new CMaskedEdit(this);
  SetDlgCtrlID(m_pPicture, kPictureId);
  SetDlgCtrlID(m_pText, kTextId);
  SetDlgCtrlID(m_pLabel, kLabelId);
  SetDlgCtrlID(m_pName, kNameEditId);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setWordWrap(true);
  m_pLabel->setTextFormat(Qt::PlainText);
  // The buddy makes the label's mnemonic move focus to the edit.
  m_pLabel->setBuddy(m_pName);

  m_pLayout = new QHBoxLayout(this);
  m_pLayout->addWidget(m_pPicture, 0, Qt::AlignTop);
  m_pColumn = new QVBoxLayout;
  m_pColumn->addWidget(m_pText);
  m_pGrid = new QGridLayout;
  m_pGrid->addWidget(m_pLabel, 0, 0);
  m_pGrid->addWidget(m_pName, 0, 1, Qt::AlignLeft);
  // The empty third column takes the spare width, so the fixed-width edit stays next to its label.
  m_pGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pGrid);
  m_pColumn->addStretch(1);
  m_pLayout->addLayout(m_pColumn, 1);
}

void CConfigHostNamePage::OnSheetInitDialog() {
  const CDialogUnits dlu = DialogUnits();
  m_pText->setText(LoadLangString(textid::kHostNamePageText));
  m_pLabel->setText(LoadLangString(textid::kHostNameLabel));
  // The screen-reader name is taken from the label's text, so the two stay the same in every
  // language.
  m_pName->setAccessibleName(AccessibleNameFromLabel(m_pLabel->text()));
  m_pPicture->setAccessibleName(GetCaption());
  m_pPicture->setPixmap(Picture(kSlotHostNamePage));
  m_pName->setFixedWidth(dlu.ToPixelsX(kEditWidthDlu));
  m_pLayout->setSpacing(dlu.ToPixelsX(8));
  m_pColumn->setSpacing(dlu.ToPixelsY(8));
  // The page's minimum size is kPageWidthDlu by kPageHeightDlu dialog units, converted with the
  // sheet's current font.
  setMinimumSize(dlu.ToPixels(kPageWidthDlu, kPageHeightDlu));
  // The edit starts right of the label, 10 dialog units after its measured width.
  AlignEditsToLabels(m_pGrid, {m_pLabel});
}

bool CConfigHostNamePage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  T_NAS_CONF server;
  // Without server data the page stays empty but still opens, and the failure only goes to the
  // trace.
  if (!GetServer(server)) {
    platform::Trace("[ConfigHostNamePage] Init Dialog Failed!!");
    return true;
  }
  // Shown as every server text is: no invisible control can make it read otherwise.
  m_pName->setText(QString::fromStdString(ShownText(NasString(server, kNasFieldServerName))));
  // Length and character limits are set after setText, so they govern what the user types, not the
  // text that was loaded.
  m_pName->SetLimitText(kServerNameMaxChars);
  m_pName->SetValidChars(QString::fromLatin1(kServerNameChars));
  // Every change from now on is the user's.
  connect(m_pName, &QLineEdit::textChanged, this, [this] { SetModified(true); });
  // Clears any modified state left from filling the edit or earlier steps, so an untouched page
  // counts as unchanged.
  SetModified(false);
  return true;
}

// Only an empty name is rejected here; the edit's limits already keep out characters that are not
// allowed.
bool CConfigHostNamePage::Validate() {
  if (!m_pName->text().isEmpty()) return true;
  ShowMessage(textid::kEnterHostName);
  return false;
}

bool CConfigHostNamePage::Apply() {
  // The server's name as it is shown is no change, even where showing it replaced a character.
  const std::string name = m_pName->text().toStdString();
  T_NAS_CONF server;
  // Comparing with the shown form keeps a name that changed only through ShownText from being
  // staged. When GetServer fails, the name is staged without this check.
  if (GetServer(server) && name == ShownText(NasString(server, kNasFieldServerName))) return false;
  // Returns whatever staging reports for the kernel's configuration.
  return StageServerName(Kernel(), name);
}

}  // namespace quorvix
