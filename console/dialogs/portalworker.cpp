#include "console/dialogs/portalworker.h"

namespace quorvix {

bool CPortalWorker::Start(QObject* context, std::function<void()> work, std::function<void()> done) {
  if (m_bRunning) return false;
  Join();
  m_bRunning = true;
  m_thread = std::thread([this, context, work = std::move(work), done = std::move(done)]() mutable {
    work();
    m_bRunning = false;
    // Queued to the context's thread. The context still exists here: it owns this worker, whose
    // destruction joins the thread first; and Qt drops the call if the context goes before it runs.
    QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
  });
  return true;
}

void CPortalWorker::Join() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace quorvix
