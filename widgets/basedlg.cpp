// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/basedlg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "common/langstring.h"
#include "widgets/uifont.h"

namespace quorvix {
namespace {}  // namespace

// The font is built from the given face and size. The template id is only stored here.
CBaseDlg::CBaseDlg(int fontSize, const QString& fontFace, int templateId, QWidget* parent)
    : QDialog(parent), m_nTemplateId(templateId) {
  setFont(MakeUIFont(fontFace, fontSize));
  // Dialogs have a fixed layout: no size grip, no help button.
  setSizeGripEnabled(false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

CBaseDlg::~CBaseDlg() = default;

int CBaseDlg::DoModal() {
  // Runs OnInitDialog before exec shows the window. The flag keeps showEvent from running it a
  // second time.
  EnsureInitialized();
  return exec();
}

bool CBaseDlg::Create() {
  // Refuses once initialised, so a second Create, or Create after DoModal or a show, returns
  // false.
  if (m_bInitialized) return false;
  EnsureInitialized();
  show();
  return true;
}

void CBaseDlg::EndDialog(int result) {
  done(result);
}

bool CBaseDlg::SetDlgItemText(int id, const QString& text) {
  // Returns false when the id finds no label, button or line edit, including when nothing has that
  // id.
  QWidget* item = GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(item)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    edit->setText(text);
  } else {
    return false;
  }
  return true;
}

int CBaseDlg::ButtonStripTop() const {
  const QWidget* ok = GetDlgItem(IDOK);
  if (!ok) return height();
  const int okTop = ok->mapTo(this, QPoint(0, 0)).y();
  // The strip starts 5 dialog units above the OK button. Without an OK button, the whole height
  // counts as content.
  return okTop - DialogUnits().ToPixelsY(5);
}

bool CBaseDlg::OnInitDialog() {
  // From here on, paintEvent draws two tones: the Base colour above the button strip and the
  // Button colour below it.
  m_clrBackground = palette().color(QPalette::Base);
  m_bHasBackground = true;
  update();
  return true;
}

void CBaseDlg::OnOK() {
  EndDialog(IDOK);
}
void CBaseDlg::OnCancel() {
  EndDialog(IDCANCEL);
}
void CBaseDlg::OnCommand(int) {}

void CBaseDlg::EnsureStandardLayout() {
  // The layouts are built once; later calls return the same ones.
  if (m_pContent) return;
  const CDialogUnits dlu = DialogUnits();
  auto* outer = new QVBoxLayout(this);
  // 7 units round the content; the strip under it holds the buttons with 5 units above them.
  outer->setContentsMargins(dlu.ToPixelsX(7), dlu.ToPixelsY(7), dlu.ToPixelsX(7), dlu.ToPixelsY(5));
  outer->setSpacing(dlu.ToPixelsY(12));
  m_pContent = new QVBoxLayout;
  m_pContent->setSpacing(dlu.ToPixelsY(4));
  outer->addLayout(m_pContent, 1);
  m_pButtons = new QHBoxLayout;
  m_pButtons->setSpacing(dlu.ToPixelsX(4));
  m_pButtons->addStretch(1);
  outer->addLayout(m_pButtons);
  // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

QVBoxLayout* CBaseDlg::ContentLayout() {
  EnsureStandardLayout();
  return m_pContent;
}

QHBoxLayout* CBaseDlg::ButtonRow() {
  EnsureStandardLayout();
  return m_pButtons;
}

QPushButton* CBaseDlg::AddDlgButton(int id, const QString& text) {
  QString caption = text;
  // An empty caption for OK or Cancel is replaced by the localised text. Only OK becomes the
  // default button, so Enter presses OK.
  if (caption.isEmpty() && id == IDOK) caption = LoadLangString(textid::kOk);
  if (caption.isEmpty() && id == IDCANCEL) caption = LoadLangString(textid::kCancel);
  auto* button = new QPushButton(caption, this);
  SetDlgCtrlID(button, id);
  const CDialogUnits dlu = DialogUnits();
  button->setMinimumSize(dlu.ToPixels(50, 14));
  button->setAutoDefault(id == IDOK);
  button->setDefault(id == IDOK);
  ButtonRow()->addWidget(button);
  // OK and Cancel go through accept and reject, which call OnOK and OnCancel, so subclasses hook
  // those. Every other id reaches OnCommand.
  connect(button, &QPushButton::clicked, this, [this, id] {
    if (id == IDOK)
      accept();
    else if (id == IDCANCEL)
      reject();
    else
      OnCommand(id);
  });
  return button;
}

void CBaseDlg::paintEvent(QPaintEvent* event) {
  if (!m_bHasBackground) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // The whole dialog is filled with the button colour first, then the area above the strip is
  // overpainted with the content colour.
  painter.fillRect(rect(), palette().color(QPalette::Button));
  QRect content = rect();
  content.setBottom(ButtonStripTop() - 1);
  painter.fillRect(content, m_clrBackground);
}

void CBaseDlg::showEvent(QShowEvent* event) {
  EnsureInitialized();
  QDialog::showEvent(event);
}

// This goes through OnOK and EndDialog(IDOK), so exec returns IDOK rather than QDialog::Accepted.
void CBaseDlg::accept() {
  OnOK();
}
void CBaseDlg::reject() {
  OnCancel();
}

void CBaseDlg::EnsureInitialized() {
  if (m_bInitialized) return;
  // The flag is set before the call, so a show from inside OnInitDialog does not start it again.
  m_bInitialized = true;
  // On true Qt gives the focus to the first control when the dialog is activated.
  OnInitDialog();
}

}  // namespace quorvix
