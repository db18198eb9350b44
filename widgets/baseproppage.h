// SPDX-License-Identifier: GPL-3.0-or-later
// CBasePropPage: the base of every page of a property sheet or wizard.
//
// A page is built in its constructor (controls and layout), fills its controls in OnInitDialog
// (run once, when the page is first shown), and answers the sheet through the virtuals below.
// A wizard page declares which wizard buttons it shows and enables (CBasePropSheet::AddWizardPage);
// that state is pushed to the sheet every time the page becomes active, and OnWizardButtonsUpdated
// runs last, for a page that enables or disables single buttons from its own state:
//
//   class CStartPage : public CBasePropPage {
//    public:
//     CStartPage() : CBasePropPage(258, 0) { ... controls ... }
//    protected:
//     bool OnInitDialog() override { m_intro->setText(LoadLangString(370)); return true; }
//     int OnWizardNext() override { return m_oneClick->isChecked() ? MapWizardPage(259) : 0; }
//     void OnWizardButtonsUpdated() override { GetSheet()->EnableWizardButtons(m_ok ? PSWIZB_NEXT : 0,
//     PSWIZB_NEXT); }
//   };
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "widgets/dialogunits.h"
#include "widgets/dlgitem.h"

namespace quorvix {

class CBasePropSheet;

// Wizard button bits, for the shown and enabled masks of a wizard page.
inline constexpr std::uint32_t PSWIZB_BACK = 0x01;
inline constexpr std::uint32_t PSWIZB_NEXT = 0x02;
inline constexpr std::uint32_t PSWIZB_FINISH = 0x04;
inline constexpr std::uint32_t PSWIZB_DISABLEDFINISH = 0x08;
inline constexpr std::uint32_t PSWIZB_CANCEL = 0x10;
// Back, Next, Finish and Cancel together.
inline constexpr std::uint32_t kWizardButtonsAll = 0x17;

class CBasePropPage : public QWidget {
  Q_OBJECT
  friend class CBasePropSheet;

 public:
  // The template id names the page as the design does; MapWizardPage finds pages by it. The
  // caption (tab text) comes from the string id, 0 for none.
  explicit CBasePropPage(int templateId, int captionId = 0, QWidget* parent = nullptr);
  ~CBasePropPage() override;

  int GetTemplateId() const { return m_nTemplateId; }
  QString GetCaption() const { return m_strCaption; }
  // Changes the tab text (and the accessible name); the sheet follows at once.
  void SetCaption(const QString& caption);

  // Stores the flag and tells the sheet, which enables Apply exactly while a page is modified.
  void SetModified(bool modified);
  bool GetModified() const { return m_bModified; }

  // Paints the whole page in that colour instead of the sheet's look.
  void SetBackgroundColor(const QColor& color);

  // The wizard header shown above the page while it is active.
  void SetHeaderText(const QString& title, const QString& subtitle);
  QString GetHeaderTitle() const { return m_strHeaderTitle; }
  QString GetHeaderSubTitle() const { return m_strHeaderSubTitle; }

  // The wizard buttons shown and enabled while this page is active (masks of PSWIZB_*).
  void SetWizardButtonState(std::uint32_t shown, std::uint32_t enabled);
  std::uint32_t GetWizardButtons() const { return m_dwWizardButtons; }
  std::uint32_t GetEnabledButtons() const { return m_dwEnabledButtons; }
  // Caption of the wizard Next button while this page is active; empty for the standard one.
  void SetNextText(const QString& text) { m_strNextText = text; }

  // Pushes the button state to the sheet: shown buttons, enabled buttons (only when not all four
  // are enabled), Back and Cancel shown or hidden, the Next caption, then OnWizardButtonsUpdated.
  // Nothing without a sheet.
  virtual void UpdateWizardButtons();
  // Last step of UpdateWizardButtons; empty in the base.
  virtual void OnWizardButtonsUpdated();

  // The value OnWizardNext / OnWizardBack returns to jump to the page of that template id; the id
  // itself when no page of the sheet has it (the sheet then stays where it is).
  int MapWizardPage(int templateId) const;

  CBasePropSheet* GetSheet() const { return m_pSheet; }
  // Position in the sheet; -1 while the page is in no sheet.
  int GetPageIndex() const { return m_nPageIndex; }
  // Whether OnInitDialog has run (the page has been shown once).
  bool IsInitialized() const { return m_bInitialized; }

  QWidget* GetDlgItem(int id) const { return FindDlgItem(this, id); }
  CDialogUnits DialogUnits() const { return CDialogUnits(font()); }

 protected:
  // Once, before the page is first shown: texts and values into the controls.
  virtual bool OnInitDialog();
  // The page becomes active; false refuses (a wizard then moves on in the same direction).
  virtual bool OnSetActive();
  // The page is about to lose activation (another page, OK, Apply); false keeps it active,
  // after the page has told the user what is wrong.
  virtual bool OnKillActive();
  // OK or Apply, for every page shown at least once; false keeps the sheet open on this page.
  // The base calls OnOK and returns true.
  virtual bool OnApply();
  virtual void OnOK();
  // Cancel: the base of OnReset calls OnCancel, for every page shown at least once.
  virtual void OnReset();
  virtual void OnCancel();
  // Cancel pressed while this page is active: false keeps the sheet open.
  virtual bool OnQueryCancel();
  // Wizard navigation: 0 goes to the neighbouring page, -1 stays, a MapWizardPage value jumps.
  virtual int OnWizardBack();
  virtual int OnWizardNext();
  // Finish: false keeps the wizard open.
  virtual bool OnWizardFinish();

  void paintEvent(QPaintEvent* event) override;

  QString m_strNextText;  // see SetNextText

 private:
  void EnsureInitialized();
  // The sheet activates the page: the button push for wizard pages, then OnSetActive.
  bool HandleSetActive();

  const int m_nTemplateId;
  QString m_strCaption;
  bool m_bModified = false;
  int m_nPageIndex = -1;
  bool m_bAutoWizardButtons = false;
  std::uint32_t m_dwWizardButtons = 0;
  std::uint32_t m_dwEnabledButtons = 0;
  QPointer<CBasePropSheet> m_pSheet;
  std::optional<QColor> m_clrBackground;
  QString m_strHeaderTitle;
  QString m_strHeaderSubTitle;
  bool m_bInitialized = false;
};

}  // namespace quorvix
