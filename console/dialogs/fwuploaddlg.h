// SPDX-License-Identifier: GPL-3.0-or-later
// CFWUploadDlg: the firmware upload. It shows a busy animation and "Uploading file..." while a
// the flow's portal worker uploads the image, and ends with the upload's
// result (kFwUploaded, kFwOtherAccount, kFwSameVersion, kFwNotValidImage or IDCANCEL for a failed
// upload). It has no buttons; Escape and the close box do nothing: the upload cannot be taken back
// once it is on its way, and its answer ends the dialog.
//
//   CFWUploadDlg dlg(size, face, view, &portal, &flow, path, app.GetDisplayClass());
//   const int result = dlg.DoModal();
//   if (!dlg.GetOutcomeMessage().isEmpty()) show it (and GetOutcomeDetail, why it failed)
#pragma once

#include <QLabel>

#include "common/fwupdateflow.h"
#include "console/dialogs/portalworker.h"
#include "widgets/animimage.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CFWUploadDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 454;
  static constexpr int kAnimationId = 1176;
  static constexpr int kTextId = 1177;
  static constexpr int kFramePeriodMs = 50;
  // The worker's message to its dialog: the upload has ended.
  static constexpr int UM_UPLOAD_DONE = 11037;

  // portal: the worker that runs the flow's calls; flow: the flow whose client it runs. Neither is
  // owned; both outlive the dialog. Null runs no upload (the dialog then waits unended).
  CFWUploadDlg(int fontSize, const QString& fontFace, QWidget* owner, CPortalWorker* portal,
               CFwUpdateFlow* flow, const QString& path, int displayClass);
  ~CFWUploadDlg() override;

  // The text to show for the result: the other account's, the same version's, the invalid
  // image's, or the failed upload's; empty after a plain upload. For a failed upload the detail
  // says why.
  QString GetOutcomeMessage() const { return m_strOutcome; }
  QString GetOutcomeDetail() const { return m_strDetail; }
  CAnimImage* GetAnimation() const { return m_pAnimation; }

  // The upload dialog whose worker runs in this process; null when none runs.
  static CFWUploadDlg* GetRunning();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void OnUploadDone(int result);

  CPortalWorker* const m_pPortal;
  CFwUpdateFlow* const m_pFlow;
  const QString m_strPath;
  const int m_nDisplayClass;
  QString m_strOutcome;
  QString m_strDetail;
  CAnimImage* m_pAnimation;
  QLabel* m_pText;
};

// The message of a step of the portal that failed: why, as a text for the user.
QString PortalFailureText(EFwFailure failure, int status = -1);

}  // namespace quorvix
