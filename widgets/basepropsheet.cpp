// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/basepropsheet.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/langstring.h"
#include "platform/trace.h"
#include "widgets/uifont.h"

namespace quorvix {
namespace {

// The frame of a tabbed sheet's page area, drawn as the style draws a tab widget's pane.
class CTabPane : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Draws only the frame of a pane with tabs on top. The tab bar is a separate widget that
  // BuildChrome places above this pane.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
  }
};

}  // namespace

// A caption id of 0 gives an empty caption.
CBasePropSheet::CBasePropSheet(int captionId, QWidget* parent, int selectPage)
    : CBasePropSheet(captionId != 0 ? LoadLangString(captionId) : QString(), parent, selectPage) {}

// Only the tab bar (hidden) and the page stack are made here. Layout and buttons wait for
// BuildChrome at first show, so EnableWizardMode, SetLook and SetNavigation called before then
// still take effect.
CBasePropSheet::CBasePropSheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_strCaption(caption), m_nStartPage(selectPage) {
  setWindowTitle(caption);
  setAccessibleName(caption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setSizeGripEnabled(false);
  m_pTabs = new QTabBar(this);
  m_pTabs->setAccessibleName(caption);
  m_pTabs->setDrawBase(false);
  m_pTabs->setExpanding(false);
  m_pTabs->hide();
  connect(m_pTabs, &QTabBar::currentChanged, this, &CBasePropSheet::OnTabChanged);
  m_pStack = new QStackedWidget(this);
  m_strNextStandard = LoadLangString(textid::kWizardNext);
}

// findChildren also reaches removed pages that are still parented here. The list also covers
// listed pages that have a parent elsewhere.
CBasePropSheet::~CBasePropSheet() {
  // Pages may outlive the sheet (members destroyed later, or deleted by their owner); they must
  // not call back into a sheet that is going away.
  for (CBasePropPage* page : findChildren<CBasePropPage*>()) {
    if (page->m_pSheet == this) page->m_pSheet = nullptr;
  }
  for (CBasePropPage* page : m_vecPages) page->m_pSheet = nullptr;
}

// The page is marked to get its button state pushed on each activation. AddPage renumbers the
// pages afterwards anyway.
void CBasePropSheet::AddWizardPage(CBasePropPage* page, std::uint32_t shown, std::uint32_t enabled) {
  if (!page) return;
  page->m_nPageIndex = GetPageCount();
  page->m_bAutoWizardButtons = true;
  page->m_pSheet = this;
  page->SetWizardButtonState(shown, enabled);
  AddPage(page);
}

void CBasePropSheet::AddPage(CBasePropPage* page) {
  InsertPage(page, GetPageCount());
}

// A null page, or one already in the sheet, is ignored. An out-of-range index appends, e.g. -1 or
// 99 with 3 pages gives 3.
void CBasePropSheet::InsertPage(CBasePropPage* page, int index) {
  if (!page || GetPageIndex(page) >= 0) return;
  if (index < 0 || index > GetPageCount()) index = GetPageCount();
  page->m_pSheet = this;
  // A page without an accessible name gets the sheet's caption.
  if (page->accessibleName().isEmpty()) page->setAccessibleName(m_strCaption);
  m_vecPages.insert(m_vecPages.begin() + index, page);
  m_pStack->insertWidget(index, page);
  TabInsert(index, page->GetCaption());
  // Keeps the same page active, e.g. active 2 and an insert at 1 make the active index 3. Before
  // the first show m_nActive is -1, and EnsureInitialized picks the start page.
  if (m_nActive >= index) ++m_nActive;
  RenumberPages();
  if (m_nActive >= 0) {
    TabSelect(m_nActive);
    m_pStack->setCurrentIndex(m_nActive);
  } else if (m_bInitialized) {
    // The first page of a sheet that is up already becomes active at once.
    ActivateIndex(index, +1);
  }
  // The new page may already be modified, so the Apply state is recomputed.
  PageModifiedChanged();
}

void CBasePropSheet::RemovePage(CBasePropPage* page) {
  RemovePage(GetPageIndex(page));
}

// When the active page goes, the page now at its position is activated, or the last page if it was
// last. Example: removing the active index 2 of 3 activates index 1. With direction 0, a refusal
// leaves no page active.
void CBasePropSheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CBasePropPage* page = m_vecPages[index];
  const bool wasActive = index == m_nActive;
  m_vecPages.erase(m_vecPages.begin() + index);
  m_pStack->removeWidget(page);
  TabRemove(index);
  // Kept alive and out of sight where it was, so that coming back does not move it between
  // parents; its owner deletes it.
  page->hide();
  page->m_nPageIndex = -1;
  RenumberPages();
  if (wasActive) {
    m_nActive = -1;
    if (!m_vecPages.empty()) ActivateIndex(std::min(index, GetPageCount() - 1), 0);
  } else if (m_nActive > index) {
    --m_nActive;
  }
  PageModifiedChanged();
}

CBasePropPage* CBasePropSheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_vecPages[index] : nullptr;
}

QWidget* CBasePropSheet::GetPageContainer() const {
  return m_pStack;
}

// Linear search; -1 for a page not in the sheet, null included.
int CBasePropSheet::GetPageIndex(const CBasePropPage* page) const {
  const auto it = std::find(m_vecPages.begin(), m_vecPages.end(), page);
  return it == m_vecPages.end() ? -1 : static_cast<int>(it - m_vecPages.begin());
}

bool CBasePropSheet::SetActivePage(CBasePropPage* page) {
  return SetActivePage(GetPageIndex(page));
}

// Before the first show this only records the start page. Afterwards the leaving page may refuse
// through OnKillActive. If the target refuses, the previous page is activated again; with no
// previous page, there is none to return to.
bool CBasePropSheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return false;
  if (!m_bInitialized) {
    m_nStartPage = index;
    return true;
  }
  if (index == m_nActive) return true;
  const int old = m_nActive;
  CBasePropPage* leaving = GetPage(old);
  if (leaving && !leaving->OnKillActive()) return false;
  if (ActivateIndex(index, 0)) return true;
  if (old >= 0) ActivateIndex(old, 0);
  return false;
}

// The chrome is built once at first show, so the mode cannot change afterwards.
void CBasePropSheet::EnableWizardMode() {
  if (m_bInitialized) {
    platform::Trace("[CBasePropSheet] EnableWizardMode after the sheet was shown is ignored");
    return;
  }
  m_bWizard = true;
}

// The look is read by BuildChrome, so it is fixed from the first show on.
void CBasePropSheet::SetLook(Look look) {
  if (m_bInitialized) return;
  m_look = look;
}

// Before the chrome exists, the widget is only parented; BuildChrome adds it in the list look.
// Afterwards it replaces the old one at the front of the body row, and the old one stays a child.
void CBasePropSheet::SetNavigation(QWidget* navigation) {
  if (m_pNavigation == navigation) return;
  if (m_pNavigation && m_pBody) m_pBody->removeWidget(m_pNavigation);
  m_pNavigation = navigation;
  if (!navigation) return;
  navigation->setParent(this);
  if (m_pBody) m_pBody->insertWidget(0, navigation);
}

// The font is set before initialising, so the dialog units BuildChrome measures use it.
int CBasePropSheet::DoModalWithFont(int fontSize, const QString& fontFace) {
  setFont(MakeUIFont(fontFace, fontSize));
  EnsureInitialized();
  return exec();
}

// Modeless use; false once the sheet is initialised. Window flags are set before show: a child
// sheet becomes a plain widget, and other sheets get a title bar, plus a system menu and close box
// outside wizard mode.
bool CBasePropSheet::CreateWithFont(int fontSize, const QString& fontFace, QWidget* parent,
                                    SheetStyle style) {
  if (m_bInitialized) return false;
  m_style = style;
  if (parent) setParent(parent);
  if (style == SheetStyle::kChild) {
    setWindowFlags(Qt::Widget);
  } else {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!m_bWizard) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
  }
  setFont(MakeUIFont(fontFace, fontSize));
  EnsureInitialized();
  show();
  return true;
}

void CBasePropSheet::EndDialog(int result) {
  done(result);
}

// An id the current look did not build returns null: a tabbed sheet has no wizard buttons, and a
// wizard has no Apply. So the button methods below do nothing for it.
QPushButton* CBasePropSheet::GetButton(int id) const {
  // Only the sheet's own buttons, not a control of a page that happens to carry the same id;
  // kept by id, since the sheet asks for them whenever a page comes or goes.
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second.data();
}

bool CBasePropSheet::IsModified() const {
  return std::any_of(m_vecPages.begin(), m_vecPages.end(),
                     [](const CBasePropPage* p) { return p->GetModified(); });
}

// Back is only enabled or disabled and stays visible. Next is shown and enabled together. Finish
// shows for either finish bit but is enabled only for PSWIZB_FINISH, so 0x08 shows a greyed
// Finish. Cancel is touched only in wizard mode.
void CBasePropSheet::SetWizardButtons(std::uint32_t flags) {
  if (QPushButton* back = GetButton(ID_WIZBACK)) back->setEnabled(flags & PSWIZB_BACK);
  if (QPushButton* next = GetButton(ID_WIZNEXT)) {
    next->setVisible(flags & PSWIZB_NEXT);
    next->setEnabled(flags & PSWIZB_NEXT);
  }
  if (QPushButton* finish = GetButton(ID_WIZFINISH)) {
    finish->setVisible(flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH));
    finish->setEnabled(flags & PSWIZB_FINISH);
  }
  if (QPushButton* cancel = GetButton(IDCANCEL); cancel && m_bWizard)
    cancel->setEnabled(flags & PSWIZB_CANCEL);
  UpdateDefaultButton();
}

// Only buttons whose bit is in the mask change, e.g. enable 0 with mask PSWIZB_NEXT disables Next
// and leaves the others alone.
void CBasePropSheet::EnableWizardButtons(std::uint32_t enable, std::uint32_t mask) {
  const std::pair<std::uint32_t, int> buttons[] = {{PSWIZB_BACK, ID_WIZBACK},
                                                   {PSWIZB_NEXT, ID_WIZNEXT},
                                                   {PSWIZB_FINISH, ID_WIZFINISH},
                                                   {PSWIZB_CANCEL, IDCANCEL}};
  for (const auto& [bit, id] : buttons) {
    if (!(mask & bit)) continue;
    if (QPushButton* button = GetButton(id)) button->setEnabled(enable & bit);
  }
  UpdateDefaultButton();
}

// Same pattern as EnableWizardButtons, for visibility; the default button is then reassessed,
// since a hidden Next cannot be the default.
void CBasePropSheet::ShowWizardButtons(std::uint32_t show, std::uint32_t mask) {
  const std::pair<std::uint32_t, int> buttons[] = {{PSWIZB_BACK, ID_WIZBACK},
                                                   {PSWIZB_NEXT, ID_WIZNEXT},
                                                   {PSWIZB_FINISH, ID_WIZFINISH},
                                                   {PSWIZB_CANCEL, IDCANCEL}};
  for (const auto& [bit, id] : buttons) {
    if (!(mask & bit)) continue;
    if (QPushButton* button = GetButton(id)) button->setVisible(show & bit);
  }
  UpdateDefaultButton();
}

// The button argument is a single bit, so a combination matches no entry. Empty text restores the
// standard caption; this is how a page with no Next text resets Next.
void CBasePropSheet::SetButtonText(std::uint32_t button, const QString& text) {
  struct Standard {
    std::uint32_t bit;
    int id;
    QString text;
  };
  const Standard buttons[] = {
      {PSWIZB_BACK, ID_WIZBACK, LoadLangString(textid::kWizardBack)},
      {PSWIZB_NEXT, ID_WIZNEXT, m_strNextStandard},
      {PSWIZB_FINISH, ID_WIZFINISH, LoadLangString(textid::kWizardFinish)},
      {PSWIZB_CANCEL, IDCANCEL, LoadLangString(textid::kCancel)},
  };
  for (const Standard& b : buttons) {
    if (b.bit != button) continue;
    if (QPushButton* push = GetButton(b.id)) push->setText(text.isEmpty() ? b.text : text);
  }
}

// Runs the same handler as a click would, whatever the button's visible or enabled state. Values
// that are not a single wizard bit are ignored.
void CBasePropSheet::PressButton(std::uint32_t button) {
  switch (button) {
    case PSWIZB_BACK:
      OnWizardBack();
      break;
    case PSWIZB_NEXT:
      OnWizardNext();
      break;
    case PSWIZB_FINISH:
      OnWizardFinish();
      break;
    case PSWIZB_CANCEL:
      OnCancel();
      break;
    default:
      break;
  }
}

bool CBasePropSheet::OnInitDialog() {
  return true;
}

// The dialog ends only when every shown page accepted.
void CBasePropSheet::OnOK() {
  if (ApplyAllPages()) EndDialog(IDOK);
}

// On success each modified page is cleared. Its SetModified calls PageModifiedChanged, which
// disables Apply once no page is modified. The sheet stays open.
void CBasePropSheet::OnApplyNow() {
  if (!ApplyAllPages()) return;
  for (CBasePropPage* page : m_vecPages) {
    if (page->GetModified()) page->SetModified(false);
  }
}

// The active page can veto. Then every page shown at least once is reset; pages never shown never
// loaded values and are skipped.
void CBasePropSheet::OnCancel() {
  if (CBasePropPage* active = GetActivePage(); active && !active->OnQueryCancel()) return;
  for (CBasePropPage* page : m_vecPages) {
    if (page->IsInitialized()) page->OnReset();
  }
  EndDialog(IDCANCEL);
}

void CBasePropSheet::OnActivatePage(CBasePropPage*) {}

// The active page validates first. Then the shown pages apply in order, and the first refusal
// stops the run and brings that page forward. Example: pages 0 and 2 shown and page 2 refuses:
// page 0 has already applied, and page 2 becomes active.
bool CBasePropSheet::ApplyAllPages() {
  if (CBasePropPage* active = GetActivePage(); active && !active->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CBasePropPage* page = m_vecPages[i];
    if (!page->IsInitialized()) continue;
    if (!page->OnApply()) {
      if (i != m_nActive) ActivateIndex(i, 0);
      return false;
    }
  }
  return true;
}

void CBasePropSheet::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!m_pWizardContent) return;
  // The line between the wizard's content and its buttons.
  QPainter painter(this);
  // The line lies one pixel below the wizard content and runs across the full width, just above
  // the button row.
  const int y = m_pWizardContent->geometry().bottom() + 1;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, y, width() - 1, y);
}

// Initialisation happens on the first show, whether it comes from exec, show or CreateWithFont.
void CBasePropSheet::showEvent(QShowEvent* event) {
  EnsureInitialized();
  QDialog::showEvent(event);
}

// In a wizard, Enter and accept do not end the dialog; the Finish button ends it through
// EndDialog.
void CBasePropSheet::accept() {
  if (!m_bWizard) OnOK();
}

void CBasePropSheet::reject() {
  // Escape is the Cancel button: a wizard page that hides or disables Cancel (a running
  // initialisation) cannot be left this way either.
  if (m_bWizard) {
    const QPushButton* cancel = GetButton(IDCANCEL);
    if (cancel && (cancel->isHidden() || !cancel->isEnabled())) return;
  }
  OnCancel();
}

// The order matters: chrome first, then OnInitDialog, which may add pages or set the start page,
// then activation. The start page is clamped, e.g. 7 with 3 pages gives 2. If no page from there
// on accepts, the walk goes backwards from the page before it.
void CBasePropSheet::EnsureInitialized() {
  if (m_bInitialized) return;
  m_bInitialized = true;
  BuildChrome();
  OnInitDialog();
  if (!m_vecPages.empty()) {
    const int start = std::clamp(m_nStartPage, 0, GetPageCount() - 1);
    if (!ActivateIndex(start, +1) && start > 0) ActivateIndex(start - 1, -1);
  }
}

// The button is registered by id for GetButton, with a minimum size of 50x14 dialog units. With
// auto-default, a focused button takes Enter.
QPushButton* CBasePropSheet::MakeButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  SetDlgCtrlID(button, id);
  m_buttons[id] = button;
  const CDialogUnits dlu(font());
  button->setMinimumSize(dlu.ToPixels(50, 14));
  button->setAutoDefault(true);
  return button;
}

void CBasePropSheet::BuildChrome() {
  // In wizard and list looks the tab bar is deleted, not just hidden; TabInsert, TabRemove and
  // TabSelect then skip it.
  if (m_bWizard || m_look != Look::kTabs) {
    // No tabs in this look: the bar goes, so nothing unseen is offered to assistive tools.
    delete m_pTabs;
    m_pTabs = nullptr;
  }
  const CDialogUnits dlu(font());
  const bool child = m_style == SheetStyle::kChild;
  m_pLayout = new QVBoxLayout(this);
  m_pLayout->setSpacing(0);
  // A fixed size constraint makes the window follow the layout's size hint. A child sheet instead
  // takes the size its parent gives it.
  if (!child) m_pLayout->setSizeConstraint(QLayout::SetFixedSize);

  QWidget* pageArea = m_pStack;
  // In the list look, the navigation widget sits left of the stack, and the stack takes the extra
  // width.
  if (m_look == Look::kList) {
    auto* body = new QWidget(this);
    m_pBody = new QHBoxLayout(body);
    m_pBody->setContentsMargins(0, 0, 0, 0);
    m_pBody->setSpacing(0);
    if (m_pNavigation) m_pBody->addWidget(m_pNavigation);
    m_pBody->addWidget(m_pStack, 1);
    pageArea = body;
  }

  if (m_bWizard) {
    // A white content area with the page's header, over a button-face strip with the buttons.
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    // The content area uses the Base colour as its window colour, and autoFillBackground paints
    // it.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    content->setPalette(pal);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(dlu.ToPixelsX(14), dlu.ToPixelsY(8), dlu.ToPixelsX(14),
                                      dlu.ToPixelsY(10));
    contentLayout->setSpacing(dlu.ToPixelsY(3));
    m_pHeader = new QWidget(content);
    auto* headerLayout = new QVBoxLayout(m_pHeader);
    headerLayout->setContentsMargins(0, 0, 0, dlu.ToPixelsY(6));
    headerLayout->setSpacing(dlu.ToPixelsY(2));
    m_pHeaderTitle = new QLabel(m_pHeader);
    QFont titleFont = font();
    // Example: a 9-point dialog font gives a 12.15-point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    m_pHeaderTitle->setFont(titleFont);
    m_pHeaderTitle->setForegroundRole(QPalette::Link);
    // Page titles are shown as plain text, never as rich text.
    m_pHeaderTitle->setTextFormat(Qt::PlainText);
    m_pHeaderSubTitle = new QLabel(m_pHeader);
    m_pHeaderSubTitle->setTextFormat(Qt::PlainText);
    m_pHeaderSubTitle->setWordWrap(true);
    headerLayout->addWidget(m_pHeaderTitle);
    headerLayout->addWidget(m_pHeaderSubTitle);
    contentLayout->addWidget(m_pHeader);
    contentLayout->addWidget(pageArea, 1);
    m_pLayout->addWidget(content, 1);
    m_pWizardContent = content;
    // A child wizard gets no button row, so the button methods find nothing to change.
    if (!child) {
      auto* row = new QHBoxLayout;
      row->setContentsMargins(dlu.ToPixelsX(7), dlu.ToPixelsY(6), dlu.ToPixelsX(7), dlu.ToPixelsY(6));
      row->setSpacing(dlu.ToPixelsX(4));
      row->addStretch(1);
      QPushButton* back = MakeButton(ID_WIZBACK, LoadLangString(textid::kWizardBack));
      QPushButton* next = MakeButton(ID_WIZNEXT, m_strNextStandard);
      QPushButton* finish = MakeButton(ID_WIZFINISH, LoadLangString(textid::kWizardFinish));
      QPushButton* cancel = MakeButton(IDCANCEL, LoadLangString(textid::kCancel));
      row->addWidget(back);
      row->addWidget(next);
      row->addWidget(finish);
      row->addSpacing(dlu.ToPixelsX(6));
      row->addWidget(cancel);
      connect(back, &QPushButton::clicked, this, &CBasePropSheet::OnWizardBack);
      connect(next, &QPushButton::clicked, this, &CBasePropSheet::OnWizardNext);
      connect(finish, &QPushButton::clicked, this, &CBasePropSheet::OnWizardFinish);
      // Cancel goes through reject, so it has the same checks as Escape.
      connect(cancel, &QPushButton::clicked, this, &CBasePropSheet::reject);
      m_pLayout->addLayout(row);
    }
    return;
  }

  if (m_look == Look::kTabs) {
    m_pLayout->setContentsMargins(
        child ? QMargins()
              : QMargins(dlu.ToPixelsX(7), dlu.ToPixelsY(7), dlu.ToPixelsX(7), dlu.ToPixelsY(7)));
    m_pTabs->show();
    m_pLayout->addWidget(m_pTabs);
    auto* pane = new CTabPane(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(dlu.ToPixelsX(4), dlu.ToPixelsY(4), dlu.ToPixelsX(4), dlu.ToPixelsY(4));
    paneLayout->addWidget(m_pStack);
    m_pLayout->addWidget(pane, 1);
  } else {
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(pageArea, 1);
  }
  // Child sheets and the list look get no OK, Cancel or Apply row.
  if (child || m_look == Look::kList) return;

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, dlu.ToPixelsY(7), 0, 0);
  row->setSpacing(dlu.ToPixelsX(4));
  row->addStretch(1);
  QPushButton* ok = MakeButton(IDOK, LoadLangString(textid::kOk));
  QPushButton* cancel = MakeButton(IDCANCEL, LoadLangString(textid::kCancel));
  QPushButton* apply = MakeButton(ID_APPLY_NOW, LoadLangString(textid::kApply));
  // OK is the default button. Apply starts enabled only if a page is already modified.
  ok->setDefault(true);
  apply->setEnabled(IsModified());
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(apply);
  // OK goes through accept, which in this look calls OnOK.
  connect(ok, &QPushButton::clicked, this, &CBasePropSheet::accept);
  connect(cancel, &QPushButton::clicked, this, &CBasePropSheet::reject);
  connect(apply, &QPushButton::clicked, this, [this] { OnApplyNow(); });
  m_pLayout->addLayout(row);
}

// Next is the default while it is visible and enabled. Otherwise Finish is the default if it is
// usable, and otherwise neither is.
void CBasePropSheet::UpdateDefaultButton() {
  if (!m_bWizard) return;
  QPushButton* next = GetButton(ID_WIZNEXT);
  QPushButton* finish = GetButton(ID_WIZFINISH);
  if (!next || !finish) return;
  const bool nextUsable = !next->isHidden() && next->isEnabled();
  next->setDefault(nextUsable);
  finish->setDefault(!nextUsable && !finish->isHidden() && finish->isEnabled());
}

void CBasePropSheet::UpdateWizardHeader() {
  if (!m_pHeader) return;
  // Room for the tallest title and subtitle of all pages (a fallback font for another script
  // may be taller than the dialog font), so the wizard keeps one size from page to page.
  int titleHeight = 0, subtitleHeight = 0;
  for (const CBasePropPage* p : m_vecPages) {
    if (!p->GetHeaderTitle().isEmpty()) {
      m_pHeaderTitle->setText(p->GetHeaderTitle());
      // Each page's text is put into the label to read its height. Example: titles 20 and 26
      // pixels high give a minimum of 26. The active page's text is set last, below.
      titleHeight = std::max(titleHeight, m_pHeaderTitle->sizeHint().height());
    }
    if (!p->GetHeaderSubTitle().isEmpty()) {
      m_pHeaderSubTitle->setText(p->GetHeaderSubTitle());
      subtitleHeight = std::max(subtitleHeight, m_pHeaderSubTitle->sizeHint().height());
    }
  }
  m_pHeaderTitle->setMinimumHeight(titleHeight);
  m_pHeaderSubTitle->setMinimumHeight(subtitleHeight);
  const CBasePropPage* page = GetActivePage();
  const QString title = page ? page->GetHeaderTitle() : QString();
  const QString subtitle = page ? page->GetHeaderSubTitle() : QString();
  m_pHeaderTitle->setText(title);
  m_pHeaderTitle->setVisible(!title.isEmpty());
  m_pHeaderSubTitle->setText(subtitle);
  m_pHeaderSubTitle->setVisible(!subtitle.isEmpty());
  // The header keeps its room while any page has one, so the wizard keeps its size.
  bool anyTitle = false, anySubtitle = false;
  for (const CBasePropPage* p : m_vecPages) {
    anyTitle = anyTitle || !p->GetHeaderTitle().isEmpty();
    anySubtitle = anySubtitle || !p->GetHeaderSubTitle().isEmpty();
  }
  // Keeping the size of a hidden label holds its room while any page has that text, so the wizard
  // does not change size between pages.
  auto keep = [](QWidget* w, bool retain) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(retain);
    w->setSizePolicy(policy);
  };
  keep(m_pHeaderTitle, anyTitle);
  keep(m_pHeaderSubTitle, anySubtitle);
  m_pHeader->setVisible(anyTitle || anySubtitle);
}

// Apply follows the modified state of every page in the sheet, not just the one that changed.
void CBasePropSheet::PageModifiedChanged() {
  const bool modified = IsModified();
  if (QPushButton* apply = GetButton(ID_APPLY_NOW)) apply->setEnabled(modified);
  // A sheet inside a page makes that page modified while any of its own pages is.
  if (CBasePropPage* outer = EnclosingPage()) outer->SetModified(modified);
}

// Tab positions equal page positions, because TabInsert and TabRemove mirror every change to
// m_vecPages.
void CBasePropSheet::PageCaptionChanged(CBasePropPage* page) {
  const int index = GetPageIndex(page);
  if (index >= 0 && m_pTabs) m_pTabs->setTabText(index, page->GetCaption());
}

// Works like RemovePage for a page being destroyed, except that the replacement is activated
// later. The deferred call rechecks m_nActive, because another page may have been activated in
// between, and clamps the captured index to the page count at that time.
void CBasePropSheet::PageDestroyed(CBasePropPage* page) {
  const int index = GetPageIndex(page);
  if (index < 0) return;
  const bool wasActive = index == m_nActive;
  m_vecPages.erase(m_vecPages.begin() + index);
  m_pStack->removeWidget(page);
  TabRemove(index);
  RenumberPages();
  if (wasActive) {
    m_nActive = -1;
    // Later, from the event loop: the page's owner may be tearing down more than this page.
    QTimer::singleShot(0, this, [this, index] {
      if (m_nActive < 0 && !m_vecPages.empty()) ActivateIndex(std::min(index, GetPageCount() - 1), 0);
    });
  } else if (m_nActive > index) {
    --m_nActive;
  }
  PageModifiedChanged();
}

// Tab changes here are made with signals blocked, so OnTabChanged sees only the user's clicks.
void CBasePropSheet::TabInsert(int index, const QString& text) {
  if (!m_pTabs) return;
  const QSignalBlocker block(m_pTabs);
  m_pTabs->insertTab(index, text);
}

void CBasePropSheet::TabRemove(int index) {
  if (!m_pTabs) return;
  const QSignalBlocker block(m_pTabs);
  m_pTabs->removeTab(index);
}

void CBasePropSheet::TabSelect(int index) {
  if (!m_pTabs) return;
  const QSignalBlocker block(m_pTabs);
  m_pTabs->setCurrentIndex(index);
}

void CBasePropSheet::RenumberPages() {
  for (int i = 0; i < GetPageCount(); ++i) m_vecPages[i]->m_nPageIndex = i;
}

// The flag makes nested calls return false, e.g. a SetActivePage from inside OnSetActive. Each
// page tried is shown and initialised before its OnSetActive. A refusal moves one step in the
// direction given, or stops for 0. If none accepts, the callers activate their previous page
// again.
bool CBasePropSheet::ActivateIndex(int index, int direction) {
  if (m_bInActivation) return false;
  m_bInActivation = true;
  bool activated = false;
  while (index >= 0 && index < GetPageCount()) {
    CBasePropPage* page = m_vecPages[index];
    m_nActive = index;
    TabSelect(index);
    m_pStack->setCurrentIndex(index);
    page->EnsureInitialized();
    if (page->HandleSetActive()) {
      activated = true;
      break;
    }
    if (direction == 0) break;
    index += direction;
  }
  m_bInActivation = false;
  // The header and OnActivatePage follow only a successful activation.
  if (activated) {
    UpdateWizardHeader();
    OnActivatePage(m_vecPages[m_nActive]);
  }
  return activated;
}

// The bar is set back to the current page at once. It moves to the clicked tab only when
// SetActivePage succeeds, through ActivateIndex.
void CBasePropSheet::OnTabChanged(int index) {
  if (m_bInActivation) return;
  // The bar moved already; put it back until the pages have agreed.
  TabSelect(m_nActive);
  SetActivePage(index);
}

// -1 stays, 0 goes to the previous page, and any other value is looked up as a template id.
// Example: 259 goes to the page whose template id is 259. OnKillActive runs only after the target
// is known to exist. If the backward walk finds no page that accepts, the old page is activated
// again.
void CBasePropSheet::OnWizardBack() {
  CBasePropPage* page = GetActivePage();
  if (!page) return;
  const int result = page->OnWizardBack();
  if (result == -1) return;
  const int target = result == 0 ? m_nActive - 1 : IndexOfTemplate(result);
  if (target < 0 || target >= GetPageCount()) {
    platform::Trace("[CBasePropSheet] no page for the jump value %d", result);
    return;
  }
  if (!page->OnKillActive()) return;
  const int old = m_nActive;
  if (!ActivateIndex(target, -1)) ActivateIndex(old, 0);
}

// The same as OnWizardBack, going forward: 0 means the next page, and refusals walk on forward.
void CBasePropSheet::OnWizardNext() {
  CBasePropPage* page = GetActivePage();
  if (!page) return;
  const int result = page->OnWizardNext();
  if (result == -1) return;
  const int target = result == 0 ? m_nActive + 1 : IndexOfTemplate(result);
  if (target < 0 || target >= GetPageCount()) {
    platform::Trace("[CBasePropSheet] no page for the jump value %d", result);
    return;
  }
  if (!page->OnKillActive()) return;
  const int old = m_nActive;
  if (!ActivateIndex(target, +1)) ActivateIndex(old, 0);
}

// A page can keep the wizard open. With no active page the wizard ends at once, and the result is
// ID_WIZFINISH.
void CBasePropSheet::OnWizardFinish() {
  CBasePropPage* page = GetActivePage();
  if (page && !page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

// The first page with that template id wins; -1 when no page has it.
int CBasePropSheet::IndexOfTemplate(int templateId) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_vecPages[i]->GetTemplateId() == templateId) return i;
  }
  return -1;
}

// A top-level sheet has no enclosing page. Otherwise the walk goes up through the parents,
// stopping at the first window, and returns the nearest page on the way.
CBasePropPage* CBasePropSheet::EnclosingPage() const {
  if (isWindow()) return nullptr;
  for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (auto* page = qobject_cast<CBasePropPage*>(w)) return page;
  }
  return nullptr;
}

}  // namespace quorvix
