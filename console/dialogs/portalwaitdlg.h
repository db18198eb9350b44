// CPortalWaitDlg: the small dialog that shows while one call to a server's web portal runs on a
// worker (the firmware update's login and logout): a line that says what runs and a busy bar. It
// closes by itself when the call has returned; Enter, Escape and the close box do nothing, since
// the call cannot be taken back once it is on its way.
//
//   CPortalWorker worker;
//   worker.Start(&dlg, [&] { ok = flow.Login(url, user, password); }, [] {});
//   CPortalWaitDlg wait(size, face, owner, textid::kPortalLoggingIn, worker);
//   wait.DoModal();              // returns at once (without showing) when the call is done already
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "console/dialogs/portalworker.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CPortalWaitDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 238;  // the wait dialog's look
  static constexpr int kTextId = 1077;
  static constexpr int kProgressId = 1078;

  // Shows `textId` (caption: "Update") until `worker` has no call running.
  CPortalWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int textId,
                 const CPortalWorker& worker);

  // IDOK once the call has returned.
  int DoModal();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  const CPortalWorker& m_worker;
  const int m_nTextId;
  QLabel* m_pText;
  QProgressBar* m_pProgress;
  QTimer m_timer;
};

// Runs `work` on a worker while the wait dialog shows `textId` over `owner`; returns when it has.
void RunPortalCall(QWidget* owner, int fontSize, const QString& fontFace, int textId,
                   std::function<void()> work);

}  // namespace quorvix
