// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigPropSheet: the configuration of one server in a tabbed sheet, captioned
// "Configuration": the server name, the administrator password, the date and time, and the
// network. The main view opens it for the selected server after
// the login was accepted (CMainView::AskCredentials) and runs it modally:
//
//   CConfigPropSheet sheet(kernel, user, password, app.GetDisplayClass(), view);
//   m_pConfigSheet = &sheet;              // the view hands it the server's Updated / Update fail
//   sheet.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace());
//   m_pConfigSheet = nullptr;
//
// OK and Apply validate the modified pages in page order (the first that fails becomes the
// active page, and nothing is sent), stage what they changed into one configuration request of
// the kernel, hand it to the service and wait with a CWaitDlg (at most 600 ticks, 60 s; its
// Cancel never becomes usable) until the view reports the server's update or failure
// (OnNasUpdated, OnNasUpdateFail). After Apply the sheet stays open and no page is modified, so a
// second Apply without changes sends nothing; OK closes it. Cancel closes it and sends nothing.
//
// The login's user name and password go with every request and are wiped when the sheet goes.
// Once the server has taken a new administrator password, later requests of the sheet carry it.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "console/config/configpage.h"
#include "console/dialogs/requestthread.h"
#include "console/dialogs/waitdlg.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CNasKernel;

class CConfigPropSheet : public CBasePropSheet {
  Q_OBJECT

 public:
  // The wait for the server's answer: 600 ticks of 100 ms.
  static constexpr int kWaitRange = 600;

  // Outcome of the last request the sheet sent.
  enum class EOutcome {
    kNone,      // nothing sent yet
    kWaiting,   // handed over, waiting for the server
    kUpdated,   // the server reported its update
    kFailed,    // the server refused the change
    kTimedOut,  // no answer within the wait
    kNotSent,   // the request could not be handed to the service
  };

  // For the server selected in the kernel now; `displayClass` picks the pages' pictures.
  CConfigPropSheet(CNasKernel& kernel, const QString& userName, const QString& password, int displayClass,
                   QWidget* owner = nullptr);
  ~CConfigPropSheet() override;

  int DoModalWithFont(int fontSize, const QString& fontFace) override;

  // The view's hand-over of the kernel's events (GUI thread, inside the hand-over): the wait for
  // this sheet's server ends, and the pages hear of the update. They return at once.
  void OnNasUpdated(const QString& hostId);
  void OnNasUpdateFail(const QString& hostId);

  CNasKernel& GetKernel() const { return m_kernel; }
  int GetDisplayClass() const { return m_nDisplayClass; }
  // The server being configured: the one selected when the sheet was made.
  QString GetHostId() const { return QString::fromStdString(m_strHostId); }
  // One snapshot of that server as the kernel lists it now; false when it is not listed.
  bool GetServer(T_NAS_CONF& out) const;

  int GetConfigPageCount() const { return static_cast<int>(m_vecConfigPages.size()); }
  CConfigPage* GetConfigPage(int index) const;
  // The page of that type, or null.
  template <typename Page>
  Page* FindConfigPage() const {
    for (const auto& page : m_vecConfigPages)
      if (auto* p = qobject_cast<Page*>(page.get())) return p;
    return nullptr;
  }
  // The wait dialog while the sheet waits for the server, else null.
  CWaitDlg* GetWaitDlg() const { return m_pWaitDlg; }
  EOutcome GetLastOutcome() const { return m_outcome; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnApplyNow() override;
  void OnCancel() override;

 private:
  // The modified pages' Validate in page order; the first that fails becomes active.
  bool ValidateSheet();
  // Stages, sends and waits. False when the request could not be sent (the user has been told,
  // the pages stay modified); true when it was sent or there was nothing to send.
  bool SendAndWait();
  // Runs the wait dialog while the request is handed over and answered.
  void HandOverAndWait();

  CNasKernel& m_kernel;
  QString m_strUserName;
  QString m_strPassword;
  const int m_nDisplayClass;
  const std::string m_strHostId;
  int m_nFontSize = 0;
  QString m_strFontFace;
  // The pages in the sheet's order: server name, password, date and time, network.
  std::vector<std::unique_ptr<CConfigPage>> m_vecConfigPages;
  QPointer<CWaitDlg> m_pWaitDlg;
  EOutcome m_outcome = EOutcome::kNone;
  // The new administrator password the request in flight carries; the sheet's password once the
  // server has taken it. Wiped either way.
  QString m_strPendingPassword;
  CRequestThread m_request;
};

}  // namespace quorvix
