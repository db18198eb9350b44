#include "console/dialogs/portalwaitdlg.h"

#include "common/langstring.h"

namespace quorvix {
namespace {
// How often the dialog looks whether the call has returned.
constexpr int kCheckMs = 50;
}  // namespace

CPortalWaitDlg::CPortalWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int textId,
                               const CPortalWorker& worker)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner), m_worker(worker), m_nTextId(textId) {
  // A title but no close box: the dialog ends with the call.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_pText = new QLabel(this);
  SetDlgCtrlID(m_pText, kTextId);
  m_pText->setTextFormat(Qt::PlainText);
  ContentLayout()->addWidget(m_pText);
  m_pProgress = new QProgressBar(this);
  SetDlgCtrlID(m_pProgress, kProgressId);
  m_pProgress->setTextVisible(false);
  // Busy: the bar runs while the server is asked, however long it takes.
  m_pProgress->setRange(0, 0);
  m_pProgress->setMinimumWidth(DialogUnits().ToPixelsX(180));
  m_pProgress->setFixedHeight(DialogUnits().ToPixelsY(10));
  ContentLayout()->addWidget(m_pProgress);
  m_timer.setInterval(kCheckMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (!m_worker.IsRunning()) {
      m_timer.stop();
      EndDialog(IDOK);
    }
  });
}

int CPortalWaitDlg::DoModal() {
  if (!m_worker.IsRunning()) return IDOK;
  return CBaseDlg::DoModal();
}

bool CPortalWaitDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kFwUpdateCaption));
  m_pText->setText(LoadLangString(m_nTextId));
  m_pProgress->setAccessibleName(m_pText->text());
  m_timer.start();
  return false;
}

void RunPortalCall(QWidget* owner, int fontSize, const QString& fontFace, int textId,
                   std::function<void()> work) {
  QObject context;  // outlives the worker, which may still post to it
  CPortalWorker worker;
  worker.Start(&context, std::move(work), [] {});
  CPortalWaitDlg wait(fontSize, fontFace, owner, textId, worker);
  wait.DoModal();
  worker.Join();
}

}  // namespace quorvix
