// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/fwuploaddlg.h"

#include <QHBoxLayout>

#include "common/langstring.h"
#include "platform/trace.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
// Touched on the GUI thread only.
CFWUploadDlg* g_pRunningUpload = nullptr;
}  // namespace

// Only kRejected uses status, which goes into its text. kNone, kBadAnswer, kBadRequest and any
// unlisted value all give the bad-answer text.
QString PortalFailureText(EFwFailure failure, int status) {
  switch (failure) {
    case EFwFailure::kUnreachable:
      return LoadLangString(textid::kPortalUnreachable);
    case EFwFailure::kRefused:
      return LoadLangString(textid::kPortalRefused);
    case EFwFailure::kTimedOut:
      return LoadLangString(textid::kPortalTimedOut);
    case EFwFailure::kBroken:
      return LoadLangString(textid::kPortalBroken);
    case EFwFailure::kKeyChanged:
      return LoadLangString(textid::kPortalKeyChanged);
    case EFwFailure::kFileUnreadable:
      return LoadLangString(textid::kFwFileUnreadable);
    case EFwFailure::kBusy:
      return LoadLangString(textid::kFwUploadBusy);
    case EFwFailure::kRejected:
      return LoadLangString(textid::kFwUploadRejected, status);
    case EFwFailure::kNone:
    case EFwFailure::kBadAnswer:
    case EFwFailure::kBadRequest:
    default:
      return LoadLangString(textid::kPortalBadAnswer);
  }
}

CFWUploadDlg::CFWUploadDlg(int fontSize, const QString& fontFace, QWidget* owner, CPortalWorker* portal,
                           CFwUpdateFlow* flow, const QString& path, int displayClass)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner),
      m_pPortal(portal),
      m_pFlow(flow),
      m_strPath(path),
      m_nDisplayClass(displayClass) {
  // No buttons and no system menu: the dialog ends when the upload does.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const CDialogUnits dlu = DialogUnits();
  auto* row = new QHBoxLayout;
  row->setSpacing(dlu.ToPixelsX(7));
  m_pAnimation = new CAnimImage(this);
  SetDlgCtrlID(m_pAnimation, kAnimationId);
  m_pText = new QLabel(this);
  SetDlgCtrlID(m_pText, kTextId);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setMinimumWidth(dlu.ToPixelsX(140));
  row->addWidget(m_pAnimation, 0, Qt::AlignVCenter);
  row->addWidget(m_pText, 1, Qt::AlignVCenter);
  ContentLayout()->addLayout(row);
}

// The global is cleared only if it still points at this dialog, so ending one dialog never clears
// another's registration.
CFWUploadDlg::~CFWUploadDlg() {
  if (g_pRunningUpload == this) g_pRunningUpload = nullptr;
}

CFWUploadDlg* CFWUploadDlg::GetRunning() {
  return g_pRunningUpload;
}

bool CFWUploadDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  std::vector<int> frames;
  // The frames are kBusyFrameCount consecutive skin slots from kSlotBusyFirst, chosen for the
  // display class.
  for (int i = 0; i < kBusyFrameCount; ++i)
    frames.push_back(GetSkinImageId(kSlotBusyFirst + i, m_nDisplayClass));
  m_pAnimation->SetAnimation(frames);
  m_pAnimation->setFixedSize(m_pAnimation->GetFrameSize());
  // At 50 ms a frame, the animation shows 20 frames a second.
  m_pAnimation->StartAnimation(kFramePeriodMs);
  setWindowTitle(LoadLangString(textid::kFwUpdateCaption));
  m_pText->setText(LoadLangString(textid::kFwUploading));
  m_pAnimation->setAccessibleName(m_pText->text());
  // The dialog becomes the running upload before the work is posted. OnUploadDone or the
  // destructor clears it.
  g_pRunningUpload = this;
  if (m_pPortal && m_pFlow) {
    // The lambda gets its own copies of the flow pointer and the path as a UTF-16 string, so the
    // worker never reads the dialog's members.
    CFwUpdateFlow* flow = m_pFlow;
    m_pPortal->Post<int>(
        this, [flow, path = m_strPath.toStdU16String()](CCtrlCgi&) { return flow->Upload(path); },
        [this](int result) { OnUploadDone(result); });
  }
  return false;
}

// UM_UPLOAD_DONE: the worker's result becomes the dialog's.
void CFWUploadDlg::OnUploadDone(int result) {
  // The three known outcomes keep their code as the dialog's result and set a message. A plain
  // kFwUploaded leaves both texts empty.
  switch (result) {
    case kFwOtherAccount:
      m_strOutcome =
          LoadLangString(textid::kFwOtherAccount, QString::fromStdU16String(m_pFlow->GetOtherAccount()));
      break;
    case kFwNotValidImage:
      m_strOutcome = LoadLangString(textid::kFwNotValidImage);
      break;
    case kFwSameVersion:
      m_strOutcome = LoadLangString(textid::kFwSameVersion);
      break;
    case kFwUploaded:
      break;
    default:
      // Never an empty box: the user learns that the upload failed, and why.
      result = IDCANCEL;
      m_strOutcome = LoadLangString(textid::kFwUploadFailed);
      m_strDetail = PortalFailureText(m_pFlow->GetUploadFailure(), m_pFlow->GetUploadStatus());
      break;
  }
  platform::Trace("[CFWUploadDlg] upload ended: result %d", result);
  m_pAnimation->StopAnimation();
  // The global is cleared before EndDialog, so GetRunning returns null once the result is known.
  g_pRunningUpload = nullptr;
  EndDialog(result);
}

}  // namespace quorvix
