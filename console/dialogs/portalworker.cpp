// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/portalworker.h"

#include <QMetaObject>

namespace quorvix {

CPortalWorker::CPortalWorker(const std::string& hostId, CPinStore* pins, QObject* parent)
    : QObject(parent), m_pOwnCgi(std::make_unique<CCtrlCgi>(hostId, pins)), m_pCgi(m_pOwnCgi.get()) {
  m_thread = std::thread([this] { ThreadMain(); });
}

CPortalWorker::CPortalWorker(CCtrlCgi& client, QObject* parent) : QObject(parent), m_pCgi(&client) {
  m_thread = std::thread([this] { ThreadMain(); });
}

CPortalWorker::~CPortalWorker() {
  {
    std::lock_guard lock(m_queueLock);
    m_bStop = true;
  }
  m_queueCv.notify_all();
  m_thread.join();
}

void CPortalWorker::PostJob(std::function<void(CCtrlCgi&)> run, QObject* context,
                            std::function<void()> done) {
  auto job = std::make_shared<T_JOB>();
  job->run = std::move(run);
  job->context = context;
  job->bHasContext = context != nullptr;
  job->done = std::move(done);
  if (++m_nOutstanding == 1) emit busyChanged(true);
  {
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(std::move(job));
  }
  m_queueCv.notify_all();
}

void CPortalWorker::ThreadMain() {
  for (;;) {
    std::shared_ptr<T_JOB> job;
    {
      std::unique_lock lock(m_queueLock);
      m_queueCv.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
      // Posted jobs run even when the worker is going: a sign-out must still reach the server.
      if (m_queue.empty()) return;
      job = std::move(m_queue.front());
      m_queue.pop_front();
    }
    job->run(*m_pCgi);
    job->run = nullptr;  // whatever the job captured (a password) goes now, on this thread
    // The event holds the only reference now, so the job ends on the GUI thread that made it.
    QMetaObject::invokeMethod(
        this, [this, job = std::move(job)] { JobDone(job); }, Qt::QueuedConnection);
  }
}

void CPortalWorker::JobDone(const std::shared_ptr<T_JOB>& job) {
  // The result first, so that a window that posts its next step at once stays busy throughout.
  if (job->done && (!job->bHasContext || job->context)) job->done();
  job->done = nullptr;
  if (--m_nOutstanding == 0) emit busyChanged(false);
}

}  // namespace quorvix
