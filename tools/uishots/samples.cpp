// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/uishots/samples.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "common/langstring.h"
#include "console/vantorixapp.h"
#include "widgets/baselistctrl.h"
#include "widgets/menubutton.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// Makes a label from a language string id, owned by `parent`. Plain-text format makes translated
// text show literally, and `wrap` is used for paragraphs.
QLabel* Text(int stringId, QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(LoadLangString(stringId), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

// Shows the image that the app maps `slot` to, so the picture follows the app's current skin
// selection.
QLabel* Picture(const CVantorixApp& app, int slot, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(LoadResourceImage(app.GetSkinImageId(slot)));
  return label;
}

// Start page: the setup choice.
class CStartPage : public CBasePropPage {
 public:
  // The start page has no header, as in the initialisation wizard.
  CStartPage() : CBasePropPage(258) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spacing and sizes are given in dialog units and converted, so they scale with the dialog's
    // font.
    const CDialogUnits dlu = DialogUnits();
    layout->addWidget(Text(370, this, true));
    layout->addSpacing(dlu.ToPixelsY(6));
    // The two radio buttons share the page as parent, so Qt makes them exclusive. The first one
    // starts checked.
    m_pOneClick = new QRadioButton(LoadLangString(371), this);
    m_pOneClick->setChecked(true);
    layout->addWidget(m_pOneClick);
    auto* oneClickText = Text(372, this, true);
    // The description is indented under its radio button.
    oneClickText->setIndent(dlu.ToPixelsX(12));
    layout->addWidget(oneClickText);
    layout->addSpacing(dlu.ToPixelsY(4));
    layout->addWidget(new QRadioButton(LoadLangString(373), this));
    auto* customText = Text(374, this, true);
    customText->setIndent(dlu.ToPixelsX(12));
    layout->addWidget(customText);
    layout->addStretch(1);
    // The minimum size is 260 × 120 dialog units, converted to pixels.
    setMinimumSize(dlu.ToPixels(260, 120));
  }

 private:
  QRadioButton* m_pOneClick;
};

// Basic page: name and password with the mismatch mark and hint.
class CBasicPage : public CBasePropPage {
 public:
  explicit CBasicPage(const CVantorixApp& app) : CBasePropPage(257) {
    SetHeaderText(LoadLangString(256), QString());
    SetNextText(LoadLangString(259));
    const CDialogUnits dlu = DialogUnits();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text(352, this, true));
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(dlu.ToPixelsX(6));
    // Three rows follow: a plain text field, then two password fields (rows 1 and 2), each at most
    // 32 characters.
    const int labels[] = {353, 354, 355};
    for (int row = 0; row < 3; ++row) {
      QLabel* label = Text(labels[row], this);
      auto* edit = new QLineEdit(this);
      edit->setMaxLength(32);
      if (row > 0) edit->setEchoMode(QLineEdit::Password);
      label->setBuddy(edit);
      form->addWidget(label, row, 0);
      form->addWidget(edit, row, 1);
      m_edits[row] = edit;
    }
    m_edits[0]->setText(QStringLiteral("NAS-Office"));
    // The two passwords differ on purpose, so the warning mark and the hint shown by ShowMismatch
    // have a reason.
    m_edits[1]->setText(QStringLiteral("secret1"));
    m_edits[2]->setText(QStringLiteral("secret2"));
    m_pMark = new CBaseButton(this);
    const int warning = app.GetSkinImageId(kSlotWarning);
    // All four button states use the warning picture, so the mark does not change on hover or
    // press. With no focus, Tab skips it.
    m_pMark->SetButtonImages(warning, warning, warning, warning);
    m_pMark->SetDrawBorder(false);
    m_pMark->setAccessibleName(LoadLangString(336));
    m_pMark->setFocusPolicy(Qt::NoFocus);
    // The mark sits in column 2 of row 2, beside the confirmation field.
    form->addWidget(m_pMark, 2, 2);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    layout->addSpacing(dlu.ToPixelsY(4));
    layout->addWidget(Text(357, this, true));
    for (int id : {359, 360, 361}) layout->addWidget(new QRadioButton(LoadLangString(id), this));
    // This relies on the last widget added being the third radio button, which becomes the checked
    // one.
    qobject_cast<QRadioButton*>(layout->itemAt(layout->count() - 1)->widget())->setChecked(true);
    layout->addStretch(1);
    // The popup belongs to the page through the unique_ptr and starts hidden; ShowMismatch anchors
    // it at the confirmation field.
    m_pPopup = std::make_unique<CPopupText>(QPoint(0, 0), this);
    m_pPopup->SetText(LoadLangString(336));
  }
  void ShowMismatch() { m_pPopup->ShowPopup(0, 0, m_edits[2]); }

 private:
  QLineEdit* m_edits[3];
  CBaseButton* m_pMark;
  std::unique_ptr<CPopupText> m_pPopup;
};

// Progress page: busy marks and step pictures.
class CProgressPage : public CBasePropPage {
 public:
  explicit CProgressPage(const CVantorixApp& app) : CBasePropPage(259) {
    SetHeaderText(LoadLangString(257), QString());
    const CDialogUnits dlu = DialogUnits();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text(362, this, true));
    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(dlu.ToPixelsX(6));
    const int texts[] = {369, 366, 367, 368};
    std::vector<int> frames;
    // The busy frames come from kBusyFrameCount consecutive slots starting at kSlotBusyFirst.
    for (int i = 0; i < kBusyFrameCount; ++i) frames.push_back(app.GetSkinImageId(kSlotBusyFirst + i));
    for (int row = 0; row < 4; ++row) {
      QWidget* mark;
      // Rows 0 and 1 show the finished-step picture; rows 2 and 3 show the running busy animation.
      if (row < 2) {
        mark = Picture(app, kSlotStepDone, this);
        // Each mark takes its row's text as its accessible name, because the picture itself
        // carries no text.
        mark->setAccessibleName(LoadLangString(texts[row]));
      } else {
        auto* busy = new CAnimImage(this);
        busy->SetAnimation(frames);
        busy->StartAnimation(50);
        busy->setAccessibleName(LoadLangString(texts[row]));
        mark = busy;
      }
      steps->addWidget(mark, row, 0);
      steps->addWidget(Text(texts[row], this), row, 1);
    }
    steps->setColumnStretch(1, 1);
    layout->addLayout(steps);
    auto* portal = new QCheckBox(LoadLangString(365), this);
    portal->setChecked(true);
    layout->addWidget(portal);
    layout->addStretch(1);
  }
};

// A configuration page: picture, description, one labelled edit.
class CConfigPage : public CBasePropPage {
 public:
  CConfigPage(const CVantorixApp& app, int templateId, int captionId, int slot, int descriptionId,
              int labelId, const QString& value)
      : CBasePropPage(templateId, captionId) {
    const CDialogUnits dlu = DialogUnits();
    auto* layout = new QHBoxLayout(this);
    QLabel* picture = Picture(app, slot, this);
    // The picture is named after the page's caption.
    picture->setAccessibleName(GetCaption());
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(Text(descriptionId, this, true));
    auto* row = new QHBoxLayout;
    QLabel* label = Text(labelId, this);
    m_pEdit = new QLineEdit(value, this);
    label->setBuddy(m_pEdit);
    row->addWidget(label);
    row->addWidget(m_pEdit, 1);
    column->addLayout(row);
    column->addStretch(1);
    layout->addLayout(column, 1);
    setMinimumSize(dlu.ToPixels(230, 110));
    // textEdited fires only on user edits and not on setText, so the initial value does not mark
    // the page modified.
    connect(m_pEdit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
  }

 private:
  QLineEdit* m_pEdit;
};

void Hover(QWidget* widget) {
  // A synthetic enter event at (1,1) is sent synchronously, so the button draws its hot state
  // without a real mouse.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(widget, &enter);
}

}  // namespace

CSampleLoginDlg::CSampleLoginDlg(const CVantorixApp& app, QWidget* parent)
    : CBaseDlg(app.GetUIFontSize(), app.GetUIFontFace(), 141, parent) {
  // Builds a prompt, a user/password form and OK/Cancel buttons; the form spacing is in dialog
  // units.
  ContentLayout()->addWidget(Text(308, this));
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(DialogUnits().ToPixelsX(10));
  m_pUser = new QLineEdit(this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pUser->setMinimumWidth(DialogUnits().ToPixelsX(110));
  form->addRow(Text(309, this), m_pUser);
  form->addRow(Text(310, this), m_pPassword);
  ContentLayout()->addLayout(form);
  AddDlgButton(IDOK);
  AddDlgButton(IDCANCEL);
}

bool CSampleLoginDlg::OnInitDialog() {
  // The base initialisation runs first, then the title and the sample user name are set; returning
  // true goes back to the base dialog machinery.
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(307));
  m_pUser->setText(QStringLiteral("admin"));
  return true;
}

// The pages are built in the member initialisers, so they exist before the body adds them. Their
// unique_ptrs need the page types to be complete, and those types are known only in this file.
CSampleWizard::CSampleWizard(const CVantorixApp& app, QWidget* parent)
    : CBasePropSheet(textid::kAppTitle, parent),
      m_pStart(std::make_unique<CStartPage>()),
      m_pBasic(std::make_unique<CBasicPage>(app)),
      m_pProgress(std::make_unique<CProgressPage>(app)) {
  AddWizardPage(m_pStart.get(), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL,
                PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(m_pBasic.get(), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
  AddWizardPage(m_pProgress.get(), PSWIZB_FINISH, kWizardButtonsAll);
  // Wizard mode is switched on only after all three pages are added.
  EnableWizardMode();
}

// Defined here rather than in the header, because the page classes in the anonymous namespace are
// complete only in this file.
CSampleWizard::~CSampleWizard() = default;

void CSampleWizard::ShowMismatch() {
  // m_pBasic is only ever constructed as a CBasicPage, so the downcast holds.
  static_cast<CBasicPage*>(m_pBasic.get())->ShowMismatch();
}

CSampleConfigSheet::CSampleConfigSheet(const CVantorixApp& app, QWidget* parent)
    : CBasePropSheet(118, parent),
      m_pName(std::make_unique<CConfigPage>(app, 142, 347, kSlotHostNamePage, 322, 323,
                                            QStringLiteral("NAS-Office"))),
      m_pPassword(std::make_unique<CConfigPage>(app, 143, 349, kSlotPasswordPage, 333, 334, QString())) {
  AddPage(m_pName.get());
  AddPage(m_pPassword.get());
}

CSampleConfigSheet::~CSampleConfigSheet() = default;

void CSampleConfigSheet::MarkModified() {
  // Only the name page is marked modified, so the sheet shows one changed page and one unchanged.
  m_pName->SetModified(true);
}

// Builds a grid: row 0 holds the state names, rows 1–5 each show one toolbar button in four
// states, row 6 holds two text buttons, and row 7 a check-box list. The caller owns the panel.
std::unique_ptr<QWidget> MakeButtonPanel(const CVantorixApp& app) {
  auto panel = std::make_unique<QWidget>();
  panel->setFont(app.GetUIFont());
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(0xC4, 0xC6, 0xC6));
  panel->setPalette(pal);
  auto* grid = new QGridLayout(panel.get());
  grid->setSpacing(10);
  // State s goes in column s+1: 0 is left normal, 1 is hovered, 2 is disabled, 3 is held down.
  const char* states[] = {"normal", "hot", "disabled", "pressed"};
  const int firstSlots[] = {kSlotScanButton, kSlotOpenButton, kSlotConnectButton, kSlotConfigButton,
                            kSlotActionButton};
  const int captions[] = {267, 269, 270, 271, 272};
  for (int s = 0; s < 4; ++s)
    grid->addWidget(new QLabel(QString::fromLatin1(states[s]), panel.get()), 0, s + 1);
  for (int b = 0; b < 5; ++b) {
    grid->addWidget(new QLabel(LoadLangString(captions[b]), panel.get()), b + 1, 0);
    for (int s = 0; s < 4; ++s) {
      // Each button's four pictures are read from slot, slot+1, slot+2 and slot+3, so each
      // button's slots must be consecutive.
      const int slot = firstSlots[b];
      // Rows 2 and 4 (the connect and action buttons) use CMenuButton; the others use CBaseButton.
      CBaseButton* button = (b == 2 || b == 4) ? new CMenuButton(panel.get()) : new CBaseButton(panel.get());
      button->SetButtonImages(app.GetSkinImageId(slot), app.GetSkinImageId(slot + 1),
                              app.GetSkinImageId(slot + 2), app.GetSkinImageId(slot + 3));
      button->SetDrawBorder(false);
      button->SetDrawFocus(false);
      button->setAccessibleName(LoadLangString(captions[b]));
      // The action button is 61 wide and the others 59, all 35 high, each passed through
      // app.ScaleSize.
      button->setFixedSize(app.ScaleSize(slot == kSlotActionButton ? 61 : 59), app.ScaleSize(35));
      if (s == 1) Hover(button);
      if (s == 2) button->setEnabled(false);
      if (s == 3) button->setDown(true);
      grid->addWidget(button, b + 1, s + 1);
    }
  }
  // A picture button with its text, as the server page's "Start Initializing".
  auto* init = new CBaseButton(panel.get());
  // The disabled state reuses the normal picture.
  init->SetButtonImages(app.GetSkinImageId(kSlotInitButton), app.GetSkinImageId(kSlotInitButtonHot),
                        app.GetSkinImageId(kSlotInitButton), app.GetSkinImageId(kSlotInitButtonPressed));
  init->setText(LoadLangString(419));
  // The first text button takes its natural size; the second is fixed at 90 pixels wide and has
  // only a normal picture, showing how the text fits a narrow button.
  init->resize(init->sizeHint());
  grid->addWidget(init, 6, 1, 1, 2, Qt::AlignLeft);
  auto* narrow = new CBaseButton(panel.get());
  narrow->SetButtonImages(app.GetSkinImageId(kSlotInitButton), 0, 0, 0);
  narrow->setText(LoadLangString(419));
  narrow->setFixedWidth(90);
  grid->addWidget(narrow, 6, 3, 1, 2, Qt::AlignLeft);

  auto* list = new CBaseListCtrl(panel.get());
  list->setAccessibleName(LoadLangString(255));
  list->SetExtendedStyle(CBaseListCtrl::kCheckBoxes | CBaseListCtrl::kFullRowSelect |
                         CBaseListCtrl::kGridLines);
  list->InsertColumn(0, LoadLangString(275), 90);
  list->InsertColumn(1, LoadLangString(249), 150);
  list->InsertColumn(2, LoadLangString(276), 80);
  list->EnableHeaderCheckBox(app.GetSkinImageId(kSlotCheckOff), app.GetSkinImageId(kSlotCheckOn), 4);
  const char* models[] = {"WD40EFRX", "ST4000VN008", "HDWQ140"};
  for (int i = 0; i < 3; ++i) {
    const int row = list->InsertItem(i, QString::number(i + 1));
    list->SetItemText(row, 1, QString::fromLatin1(models[i]));
    list->SetItemText(row, 2, QStringLiteral("3726 GB"));
    // Rows 1 and 3 are checked and row 2 is not, so both check states appear.
    list->SetCheck(row, i != 1);
  }
  list->setMinimumSize(340, 110);
  // The list spans all five columns of row 7.
  grid->addWidget(list, 7, 0, 1, 5);
  return panel;
}

}  // namespace quorvix
