// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/baseproppage.h"

#include <QPainter>

#include "common/langstring.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

// The caption is loaded only for a non-zero id. With id 0 the accessible name starts empty, and
// SetHeaderText fills it in later.
CBasePropPage::CBasePropPage(int templateId, int captionId, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId) {
  if (captionId != 0) m_strCaption = LoadLangString(captionId);
  setAccessibleName(m_strCaption);
}

// The sheet drops the page from its list, stack and tabs. m_pSheet is a QPointer, so a sheet
// already destroyed is null here.
CBasePropPage::~CBasePropPage() {
  if (m_pSheet) m_pSheet->PageDestroyed(this);
}

void CBasePropPage::SetCaption(const QString& caption) {
  m_strCaption = caption;
  // An empty caption falls back to the header title for the accessible name.
  setAccessibleName(caption.isEmpty() ? m_strHeaderTitle : caption);
  if (m_pSheet) m_pSheet->PageCaptionChanged(this);
}

void CBasePropPage::SetModified(bool modified) {
  m_bModified = modified;
  if (m_pSheet) m_pSheet->PageModifiedChanged();
}

void CBasePropPage::SetBackgroundColor(const QColor& color) {
  m_clrBackground = color;
  update();
}

void CBasePropPage::SetHeaderText(const QString& title, const QString& subtitle) {
  m_strHeaderTitle = title;
  m_strHeaderSubTitle = subtitle;
  if (m_strCaption.isEmpty()) setAccessibleName(title);
  // Only the active page redraws the header now. Another page's text appears when it is activated,
  // because ActivateIndex calls UpdateWizardHeader.
  if (m_pSheet && m_pSheet->GetActivePage() == this) m_pSheet->UpdateWizardHeader();
}

// This only stores the masks; the sheet's buttons change on the next UpdateWizardButtons.
void CBasePropPage::SetWizardButtonState(std::uint32_t shown, std::uint32_t enabled) {
  m_dwWizardButtons = shown;
  m_dwEnabledButtons = enabled;
}

void CBasePropPage::UpdateWizardButtons() {
  CBasePropSheet* sheet = m_pSheet;
  if (!sheet) return;
  sheet->SetWizardButtons(m_dwWizardButtons);
  // Example: shown 0x13 (Back, Next, Cancel) with enabled 0x11 shows Next but leaves it disabled.
  // Enabled 0x17 skips this step, since SetWizardButtons already enabled the shown buttons.
  if (m_dwEnabledButtons != kWizardButtonsAll)
    sheet->EnableWizardButtons(m_dwEnabledButtons, kWizardButtonsAll);
  sheet->ShowWizardButtons(m_dwWizardButtons & PSWIZB_BACK, PSWIZB_BACK);
  sheet->ShowWizardButtons(m_dwWizardButtons & PSWIZB_CANCEL, PSWIZB_CANCEL);
  sheet->SetButtonText(PSWIZB_NEXT, m_strNextText);
  OnWizardButtonsUpdated();
}

void CBasePropPage::OnWizardButtonsUpdated() {}

int CBasePropPage::MapWizardPage(int templateId) const {
  // Pages are built in code rather than from patched templates, so the jump value of a page is
  // its template id as it stands; the sheet finds the page by it when the jump is made, and an
  // id no page has leaves the wizard where it is.
  return templateId;
}

bool CBasePropPage::OnInitDialog() {
  return true;
}
bool CBasePropPage::OnSetActive() {
  return true;
}
bool CBasePropPage::OnKillActive() {
  return true;
}
bool CBasePropPage::OnApply() {
  OnOK();
  return true;
}
void CBasePropPage::OnOK() {}
void CBasePropPage::OnReset() {
  OnCancel();
}
void CBasePropPage::OnCancel() {}
bool CBasePropPage::OnQueryCancel() {
  return true;
}
int CBasePropPage::OnWizardBack() {
  return 0;
}
int CBasePropPage::OnWizardNext() {
  return 0;
}
bool CBasePropPage::OnWizardFinish() {
  return true;
}

// With a colour set, the whole page is filled and the widget's own painting is skipped.
void CBasePropPage::paintEvent(QPaintEvent* event) {
  if (m_clrBackground) {
    QPainter painter(this);
    painter.fillRect(rect(), *m_clrBackground);
    return;
  }
  QWidget::paintEvent(event);
}

// The flag is set before the call, so an activation during OnInitDialog cannot run it a second
// time. The return value is not used.
void CBasePropPage::EnsureInitialized() {
  if (m_bInitialized) return;
  m_bInitialized = true;
  OnInitDialog();
}

// Buttons are pushed only for pages added with AddWizardPage, before the page's own OnSetActive.
bool CBasePropPage::HandleSetActive() {
  if (m_bAutoWizardButtons) UpdateWizardButtons();
  return OnSetActive();
}

}  // namespace quorvix
