// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/fwselectdlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>

#include "common/langstring.h"
#include "console/dialogs/labelheight.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {

// Only lays the controls out; their texts, the note's size and the browse picture are set in
// OnInitDialog. The display class is kept for choosing the skin picture there.
CFWSelectDlg::CFWSelectDlg(int fontSize, const QString& fontFace, QWidget* owner, int displayClass)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner), m_nDisplayClass(displayClass) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  SetDlgCtrlID(m_pPrompt, kPromptId);
  m_pPrompt->setTextFormat(Qt::PlainText);
  ContentLayout()->addWidget(m_pPrompt);

  auto* row = new QHBoxLayout;
  row->setSpacing(dlu.ToPixelsX(2));
  m_pPath = new QLineEdit(this);
  SetDlgCtrlID(m_pPath, kPathId);
  m_pPath->setMinimumWidth(dlu.ToPixelsX(230));
  m_pBrowse = new QToolButton(this);
  SetDlgCtrlID(m_pBrowse, kBrowseId);
  // With tab focus only, a click on the button does not take focus from the path field.
  m_pBrowse->setFocusPolicy(Qt::TabFocus);
  row->addWidget(m_pPath, 1);
  row->addWidget(m_pBrowse);
  ContentLayout()->addLayout(row);

  m_pNote = new QLabel(this);
  SetDlgCtrlID(m_pNote, kNoteId);
  m_pNote->setTextFormat(Qt::PlainText);
  m_pNote->setWordWrap(true);
  QPalette pal = m_pNote->palette();
  // The note's red comes from the label palette's text colour rather than from markup, since the
  // label shows plain text.
  pal.setColor(QPalette::WindowText, kNoteColor);
  m_pNote->setPalette(pal);
  ContentLayout()->addSpacing(dlu.ToPixelsY(4));
  ContentLayout()->addWidget(m_pNote);

  m_pOk = AddDlgButton(IDOK);
  AddDlgButton(IDCANCEL);
  // OK starts disabled. The lambda keeps m_strPath in step with each edit and enables OK only
  // while the field is non-empty: typing "a" enables it, and clearing the field disables it again.
  m_pOk->setEnabled(false);
  connect(m_pPath, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_strPath = text;
    m_pOk->setEnabled(!text.isEmpty());
  });
  connect(m_pBrowse, &QToolButton::clicked, this, &CFWSelectDlg::OnBrowse);
}

bool CFWSelectDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kFwUpdateCaption));
  m_pPrompt->setText(LoadLangString(textid::kFwSelectPrompt));
  m_pPath->setAccessibleName(LoadLangString(textid::kFwSelectPrompt));
  m_pNote->setText(LoadLangString(textid::kFwRestartNote));
  // The note is as wide as the path row: the path field's minimum width, plus the browse button's
  // width, plus the row's 2-unit spacing. This width must be set before WrappedHeight, which
  // measures the text at the label's current width.
  m_pNote->setFixedWidth(m_pPath->minimumWidth() + m_pBrowse->sizeHint().width() +
                         DialogUnits().ToPixelsX(2));
  m_pNote->setFixedHeight(WrappedHeight(m_pNote));
  SetDlgItemText(IDOK, LoadLangString(textid::kOk));
  SetDlgItemText(IDCANCEL, LoadLangString(textid::kCancel));
  const QString browse = LoadLangString(textid::kFwSelectFile);
  m_pBrowse->setToolTip(browse);
  m_pBrowse->setAccessibleName(browse);
  // If the skin has no picture for this display class, the button falls back to a "..." text.
  const QPixmap picture = LoadResourceImage(GetSkinImageId(kSlotFirmwareBrowse, m_nDisplayClass));
  if (picture.isNull()) {
    m_pBrowse->setText(QStringLiteral("..."));
  } else {
    m_pBrowse->setIcon(QIcon(picture));
    // The icon size is in device-independent pixels, so a high-density pixmap is not drawn at
    // twice its size.
    m_pBrowse->setIconSize(picture.deviceIndependentSize().toSize());
  }
  m_pBrowse->setFixedHeight(m_pPath->sizeHint().height());
  m_pPath->setFocus();
  return false;
}

void CFWSelectDlg::OnBrowse() {
  // The file dialog opens in the folder of the current path, so "/data/fw/a.img" starts it in
  // "/data/fw". An empty field passes an empty folder and leaves the choice to QFileDialog.
  const QString start = m_strPath.isEmpty() ? QString() : QFileInfo(m_strPath).absolutePath();
  const QString chosen =
      QFileDialog::getOpenFileName(this, LoadLangString(textid::kFwSelectFile), start,
                                   LoadLangString(textid::kFwImageFilter) + QStringLiteral(" (*.img)"));
  // A cancelled file dialog returns an empty string and leaves the field alone. setText emits
  // textChanged, so m_strPath and OK follow the choice.
  if (!chosen.isEmpty()) m_pPath->setText(chosen);
}

void CFWSelectDlg::OnOK() {
  // The field is read again so that OK pressed through Enter still checks the text now shown.
  m_strPath = m_pPath->text();
  if (m_strPath.isEmpty()) return;
  // Said now rather than after the login and the upload: the file cannot be sent.
  const QFileInfo file(m_strPath);
  // A folder, a missing file or an unreadable file is refused. The dialog stays open with focus
  // back on the path field.
  if (!file.isFile() || !file.isReadable()) {
    MessageBox(this, LoadLangString(textid::kFwFileUnreadable), QMessageBox::Warning);
    m_pPath->setFocus();
    return;
  }
  EndDialog(IDOK);
}

}  // namespace quorvix
