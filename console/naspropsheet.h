// SPDX-License-Identifier: GPL-3.0-or-later
// CNasPropSheet: the server sheet of the main view. Instead of tabs, the owner-drawn server list
// (CNasListBox) on the left names one information page (CNasPropPage) per server, and the page
// of the selected server fills the rest. A blank page stands for "no server".
//
// The sheet keeps a map from host id to page: a server keeps its page while it is known, also
// while a scan has taken the page out of the sheet, so that a server found again reuses it.
//
//   sheet.AddServerPage(hostId);        // page made or reused, item inserted in name order
//   sheet.RefreshServerPage(hostId, true);
//   sheet.RemoveServerPage(hostId, true);
//   sheet.Clear_Scan_Servers(false);    // a scan starts: every server page leaves the sheet
#pragma once

#include <QString>
#include <memory>
#include <unordered_map>

#include "console/nasproppage.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CNasKernel;
class CNasListBox;

class CNasPropSheet : public CBasePropSheet {
  Q_OBJECT

 public:
  static constexpr int kVisibleRows = 9;

  CNasPropSheet(CNasKernel& kernel, QWidget* parent = nullptr);
  ~CNasPropSheet() override;

  // Creates the sheet as a child of `parent` with the UI font, at `topLeft`, showing the blank
  // page. False when it exists already.
  bool Create(QWidget* parent, const QPoint& topLeft, int fontSize, const QString& fontFace);

  // False for an empty host id. Makes (or reuses) the server's page, takes the kernel's server
  // name as its title and adds it to the sheet and its item to the list. For a host id whose page
  // is not in the sheet (callers clear or remove first).
  bool AddServerPage(const QString& hostId);
  // False for an empty or unknown host id. Takes the page out of the sheet and the list; with
  // `bDelete` the page is destroyed and forgotten.
  bool RemoveServerPage(const QString& hostId, bool bDelete);
  // Lets the server's page refresh itself and, with `redraw`, redraws the list. False when the
  // host id has no page.
  bool RefreshServerPage(const QString& hostId, bool redraw);
  // Activates the page when it is in the sheet; otherwise (also for none) the page of the first
  // list item, or the blank page when the list is empty.
  void SelectServerPage(CNasPropPage* page);
  // Takes every server page out of the sheet and the list; with `bDelete` also destroys them.
  void Clear_Scan_Servers(bool bDelete);

  CNasPropPage* FindServerPage(const QString& hostId) const;
  bool IsPageInSheet(const CNasPropPage* page) const { return GetPageIndex(page) >= 0; }
  CNasPropPage* GetBlankPage() const { return m_pBlankPage.get(); }
  CNasPropPage* GetActiveNasPage() const;
  CNasListBox* GetListBox() const { return m_pList; }
  int GetMappedPageCount() const { return static_cast<int>(m_mapPages.size()); }
  // Update now, erase, invalidate.
  void RedrawList();

 signals:
  // A page became active (the kernel's selected server changed).
  void serverPageActivated();
  // A double click on the selected server: the main view opens its portal.
  void openRequested();
  // A page's "Start Initializing" button.
  void initializeRequested(const QString& hostId);

 protected:
  bool OnInitDialog() override;
  void OnActivatePage(CBasePropPage* page) override;

 private:
  void OnListSelChange(int row);
  void OnListDoubleClick(int row);

  CNasKernel& m_kernel;
  std::unique_ptr<CNasPropPage> m_pBlankPage;
  std::unordered_map<QString, std::unique_ptr<CNasPropPage>> m_mapPages;
  CNasListBox* m_pList = nullptr;
};

}  // namespace quorvix
