// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigPage: the base of the configuration sheet's pages (server name, password, and the date
// and time and network pages that follow them). A page shows the server's values as the kernel
// knows them, sets its modified flag when the user changes something, and answers the sheet:
// Validate before anything is sent, Apply to write its changes into the kernel's configuration
// request. A page whose modified flag is clear is neither validated nor applied.
//
//   class CConfigNotePage : public CConfigPage {
//    public:
//     explicit CConfigNotePage(CConfigPropSheet& sheet) : CConfigPage(sheet, 150, 360) {
//       ... controls; connect their changes to SetModified(true) ...
//     }
//     bool Validate() override {
//       if (!m_pNote->text().isEmpty()) return true;
//       ShowMessage(301);                       // tells the user, then the sheet shows this page
//       return false;
//     }
//     bool Apply() override { return StageNote(Kernel(), m_pNote->text().toStdString()); }
//
//     void OnSheetInitDialog() override { ... texts, sizes in dialog units ... }
//
//    protected:
//     bool OnInitDialog() override {
//       T_NAS_CONF server;
//       if (!GetServer(server)) return true;    // no server selected: nothing to show
//       m_pNote->setText(QString::fromStdString(NasString(server, kNasFieldText6)));
//       SetModified(false);
//       return true;
//     }
//   };
//
// The sheet makes its pages (one line each, in the sheet's page order) and calls the hooks
// below; pages are never made elsewhere.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <initializer_list>
#include <string>

#include "kernel/nasconf.h"
#include "widgets/baseproppage.h"
#include "widgets/basepropsheet.h"  // GetSheet() needs the whole sheet

namespace quorvix {

class CConfigPropSheet;
class CNasKernel;

class CConfigPage : public CBasePropPage {
  Q_OBJECT

 public:
  // The smallest page, in dialog units: the sheet is as large as its largest page.
  static constexpr int kPageWidthDlu = 250;
  static constexpr int kPageHeightDlu = 130;

  CConfigPage(CConfigPropSheet& sheet, int templateId, int captionId);
  // A page outside the configuration sheet (a page of the initialisation wizard): it reads the
  // server with that host id from the kernel and stages into the kernel's request the same way.
  CConfigPage(CNasKernel& kernel, const std::string& strHostId, int displayClass, int templateId,
              int captionId);

  // True when the page's input may be sent; otherwise the page has told the user what is wrong
  // (a message box) and returns false.
  virtual bool Validate() = 0;
  // Writes what the user changed into the kernel's configuration request (staged for the
  // sheet's server by then). True when it staged anything: a request with nothing staged is not
  // sent.
  virtual bool Apply() = 0;

  // The request that carried this page's changes has been handed to the service; a page drops
  // what must not be kept (a typed password).
  virtual void OnChangesSent() {}
  // Once, when the sheet is set up in its font and before any page is shown: the page sets its
  // texts and lays itself out, so the sheet has its final size from the start. The server's
  // values come later, in OnInitDialog at the page's first display.
  virtual void OnSheetInitDialog() {}
  // The kernel reported an update of a server (its announcement came in) while the sheet is
  // open; `hostId` says which.
  virtual void OnNasUpdated(const QString& hostId) { (void)hostId; }

  // The configuration sheet; null for a page used outside it.
  CConfigPropSheet* GetConfigSheet() const { return m_pConfigSheet; }
  int GetDisplayClass() const { return m_nDisplayClass; }
  // Host id of the server the page configures.
  const std::string& GetServerHostId() const { return m_strHostId; }
  CNasKernel& GetKernel() const { return m_kernel; }

  // Wizard mode: the page sits in a wizard, whose header takes room at the top; pages that have
  // a layout for it move their controls (see each page). Set before the page is first shown.
  void SetWizardMode(bool bWizard) { m_bWizardMode = bWizard; }
  bool IsWizardMode() const { return m_bWizardMode; }

 protected:
  // In a wizard, Next checks the page as OK does in the sheet: a refusal keeps the page.
  int OnWizardNext() override { return Validate() ? 0 : -1; }
  CNasKernel& Kernel() const;
  // One snapshot of the sheet's server as the kernel lists it now; false when it is not listed
  // (no server selected, or it has gone).
  bool GetServer(T_NAS_CONF& out) const;
  // The picture of a slot (widgets/skinpictures.h) in the console's display class.
  QPixmap Picture(int slot) const;
  // A warning box over the sheet with the text of that id and an OK button.
  void ShowMessage(int textId);
  // Lays the labels' column out for the language: the edits in the next column start 10
  // horizontal dialog units right of the widest label, measured in the page's font.
  void AlignEditsToLabels(QGridLayout* grid, std::initializer_list<QLabel*> labels) const;

 private:
  CConfigPropSheet* m_pConfigSheet = nullptr;
  CNasKernel& m_kernel;
  std::string m_strHostId;
  int m_nDisplayClass = 0;
  bool m_bWizardMode = false;
};

}  // namespace quorvix
