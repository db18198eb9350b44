// SPDX-License-Identifier: GPL-3.0-or-later
// CBasePropSheet: the base of every property sheet and wizard of the console.
//
// Tab look (the default): pages under tabs, with OK, Cancel and Apply; Apply is enabled exactly
// while a page is modified. Wizard look (EnableWizardMode): a header with the active page's title
// and subtitle, the page, and Back / Next / Finish / Cancel driven by each page's button masks.
// List look: neither tabs nor buttons; the derived sheet shows its own navigation (SetNavigation)
// and activates pages itself. Modal runs return IDOK (1), IDCANCEL (2) or ID_WIZFINISH (12325);
// callers treat 1 and 12325 alike as "completed".
//
//   class CMyWizard : public CBasePropSheet {
//    public:
//     explicit CMyWizard(QWidget* owner) : CBasePropSheet(textid::kAppTitle, owner) {
//       AddWizardPage(&m_start, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
//       AddWizardPage(&m_done, PSWIZB_FINISH, kWizardButtonsAll);
//       EnableWizardMode();
//     }
//    private:
//     CStartPage m_start;
//     CDonePage m_done;
//   };
//   CMyWizard wizard(view);
//   int r = wizard.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace());
//
// A sheet placed inside a page (CreateWithFont with SheetStyle::kChild) passes its modified state
// on to that page's SetModified. Pages are not owned: they are usually members of the derived
// sheet; a page destroyed while in the sheet leaves it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "widgets/baseproppage.h"
#include "widgets/dlgitem.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvix {

class CBasePropSheet : public QDialog {
  Q_OBJECT
  friend class CBasePropPage;

 public:
  enum class Look { kTabs, kList };
  enum class SheetStyle {
    kPopup,  // a window of its own with a caption (and a close box unless it is a wizard)
    kChild,  // embedded in the parent widget, without buttons
  };

  // Caption from a string id, or as text; `selectPage` is the page activated first.
  explicit CBasePropSheet(int captionId, QWidget* parent = nullptr, int selectPage = 0);
  explicit CBasePropSheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);
  ~CBasePropSheet() override;

  // Adds a page for a wizard: its index, automatic button pushes and its masks, then AddPage.
  void AddWizardPage(CBasePropPage* page, std::uint32_t shown, std::uint32_t enabled);
  // Appends a page; works before and after the sheet is shown.
  void AddPage(CBasePropPage* page);
  // Inserts a page at the index; an index below 0 or above the page count appends.
  void InsertPage(CBasePropPage* page, int index);
  // Takes a page out (it stays alive, hidden); an active page hands over to its neighbour.
  void RemovePage(CBasePropPage* page);
  void RemovePage(int index);

  int GetPageCount() const { return static_cast<int>(m_vecPages.size()); }
  // The widget the pages live in. A page made with it as its parent joins and leaves the sheet
  // without changing parents: cheaper for a sheet that adds and removes many pages.
  QWidget* GetPageContainer() const;
  CBasePropPage* GetPage(int index) const;
  // -1 for a page not in this sheet.
  int GetPageIndex(const CBasePropPage* page) const;
  CBasePropPage* GetActivePage() const { return GetPage(m_nActive); }
  int GetActiveIndex() const { return m_nActive; }
  // Activates a page as the user would: the active page may refuse to leave (OnKillActive) and
  // the new one to come (OnSetActive). True when the page is active afterwards.
  bool SetActivePage(int index);
  bool SetActivePage(CBasePropPage* page);

  // Switches to the wizard look; the last step of a wizard's constructor.
  void EnableWizardMode();
  bool IsWizard() const { return m_bWizard; }
  // The list look, for sheets that show their own page navigation; before the sheet is shown.
  void SetLook(Look look);
  Look GetLook() const { return m_look; }
  // The navigation widget of the list look, placed left of the pages.
  void SetNavigation(QWidget* navigation);

  // Modal run with the user-interface font (face and size of the settings; 0 or an empty face
  // keep the designed font). IDOK, IDCANCEL or ID_WIZFINISH.
  virtual int DoModalWithFont(int fontSize, const QString& fontFace);
  // Modeless creation with that font, as its own window or as a child of `parent`. False when
  // the sheet exists already.
  virtual bool CreateWithFont(int fontSize, const QString& fontFace, QWidget* parent = nullptr,
                              SheetStyle style = SheetStyle::kPopup);
  // Ends a modal run with that result (or hides a modeless sheet).
  void EndDialog(int result);

  // The wizard buttons. SetWizardButtons: Next shown and enabled with PSWIZB_NEXT, Finish shown
  // with PSWIZB_FINISH (enabled) or PSWIZB_DISABLEDFINISH, Back and Cancel enabled with their bit.
  virtual void SetWizardButtons(std::uint32_t flags);
  // Each button of `mask` enabled when its bit is in `enable`, disabled otherwise.
  virtual void EnableWizardButtons(std::uint32_t enable, std::uint32_t mask);
  // Each button of `mask` shown when its bit is in `show`, hidden otherwise.
  virtual void ShowWizardButtons(std::uint32_t show, std::uint32_t mask);
  // Caption of a wizard button (PSWIZB_BACK, _NEXT, _FINISH or _CANCEL); empty for the standard one.
  virtual void SetButtonText(std::uint32_t button, const QString& text);
  // Acts as if the user pressed a wizard button (PSWIZB_BACK, _NEXT, _FINISH or _CANCEL), whether
  // it is enabled or not: for a page that finished waiting on a worker and now moves on itself.
  void PressButton(std::uint32_t button);

  // A button of the sheet by id: IDOK, IDCANCEL, ID_APPLY_NOW, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH.
  QPushButton* GetButton(int id) const;
  QWidget* GetDlgItem(int id) const { return FindDlgItem(this, id); }
  // Whether any page of the sheet is modified.
  bool IsModified() const;
  bool IsInitialized() const { return m_bInitialized; }

 protected:
  // Once, before the sheet is first shown and its first page activated.
  virtual bool OnInitDialog();
  // Tab look. OK: the active page may refuse to leave, then every page shown so far applies;
  // the sheet ends with IDOK. Apply: the same without closing; afterwards no page is modified.
  // Cancel: the active page may refuse, then every shown page resets; ends with IDCANCEL.
  virtual void OnOK();
  virtual void OnApplyNow();
  virtual void OnCancel();
  // A page has become active.
  virtual void OnActivatePage(CBasePropPage* page);

  // Runs OnKillActive of the active page and OnApply of every shown page; true when all agreed.
  // On a refusal that page is active afterwards.
  bool ApplyAllPages();

  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  void EnsureInitialized();
  void BuildChrome();
  void UpdateWizardHeader();
  void UpdateDefaultButton();
  void PageModifiedChanged();
  void PageCaptionChanged(CBasePropPage* page);
  void PageDestroyed(CBasePropPage* page);
  void RenumberPages();
  void TabInsert(int index, const QString& text);
  void TabRemove(int index);
  void TabSelect(int index);
  // Activation without asking the page that leaves; direction +1/-1 skips refusing pages.
  bool ActivateIndex(int index, int direction);
  void OnTabChanged(int index);
  void OnWizardBack();
  void OnWizardNext();
  void OnWizardFinish();
  int IndexOfTemplate(int templateId) const;
  QPushButton* MakeButton(int id, const QString& text);
  CBasePropPage* EnclosingPage() const;

  QString m_strCaption;
  int m_nStartPage;
  bool m_bWizard = false;
  Look m_look = Look::kTabs;
  SheetStyle m_style = SheetStyle::kPopup;
  bool m_bInitialized = false;
  bool m_bInActivation = false;
  std::vector<CBasePropPage*> m_vecPages;
  int m_nActive = -1;

  QVBoxLayout* m_pLayout = nullptr;
  QPointer<QTabBar> m_pTabs;  // only in the tab look
  QStackedWidget* m_pStack = nullptr;
  QHBoxLayout* m_pBody = nullptr;
  QWidget* m_pNavigation = nullptr;
  QWidget* m_pWizardContent = nullptr;
  QWidget* m_pHeader = nullptr;
  QLabel* m_pHeaderTitle = nullptr;
  QLabel* m_pHeaderSubTitle = nullptr;
  QString m_strNextStandard;
  std::map<int, QPointer<QPushButton>> m_buttons;  // the sheet's own buttons by id (MakeButton)
};

}  // namespace quorvix
