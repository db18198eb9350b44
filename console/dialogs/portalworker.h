// SPDX-License-Identifier: GPL-3.0-or-later
// CPortalWorker: a server's portal client (CCtrlCgi) on a thread of its own, so that no portal
// call waits on the GUI thread. Jobs run one after another in the order they were posted, each
// with the client; its result comes back on the GUI thread to the window that asked, which shows
// meanwhile that it waits (IsBusy, busyChanged). A window that is gone by then gets nothing.
//
//   CPortalWorker portal(hostId, &pins);
//   portal.Post<int>(this, [email](CCtrlCgi& cgi) { return cgi.CheckRegId(email); },
//                    [this](int free) { ShowMark(!free); });
//
// A conversation whose rules live elsewhere (the firmware update's CFwUpdateFlow) hands its own
// client to the worker instead; its jobs then call the flow, which uses that client:
//
//   CFwUpdateFlow flow(hostId, &pins);
//   CPortalWorker portal(flow.Cgi());
//   portal.Post<int>(this, [&flow, path](CCtrlCgi&) { return flow.Upload(path); }, ...);
//
// Create and use it on the GUI thread. The destructor lets the jobs already posted finish (each
// is bounded by the client's transfer limits) and then ends the thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/ctrlcgi.h"

namespace quorvix {

class CPortalWorker : public QObject {
  Q_OBJECT

 public:
  // hostId and pins as for CCtrlCgi (the store must outlive the worker; null pins in memory).
  CPortalWorker(const std::string& hostId, CPinStore* pins, QObject* parent = nullptr);
  // Runs its jobs with `client`, which is not owned: it must outlive the worker, and nothing else
  // may use it while the worker lives.
  explicit CPortalWorker(CCtrlCgi& client, QObject* parent = nullptr);
  ~CPortalWorker() override;
  CPortalWorker(const CPortalWorker&) = delete;
  CPortalWorker& operator=(const CPortalWorker&) = delete;

  // Runs job(client) on the worker, then done(result) on the GUI thread if `context` still
  // exists. A job must not touch GUI objects; whatever it needs it takes by value.
  template <class R>
  void Post(QObject* context, std::function<R(CCtrlCgi&)> job, std::function<void(R)> done) {
    auto result = std::make_shared<R>();
    PostJob([job = std::move(job), result](CCtrlCgi& cgi) { *result = job(cgi); }, context,
            [done = std::move(done), result] { done(std::move(*result)); });
  }
  // A job whose end nobody waits for (the sign-out at the end of a conversation).
  void Post(std::function<void(CCtrlCgi&)> job) { PostJob(std::move(job), nullptr, {}); }

  // Jobs posted whose results have not come back yet.
  bool IsBusy() const { return m_nOutstanding > 0; }

 signals:
  // IsBusy changed; on the GUI thread.
  void busyChanged(bool busy);

 private:
  struct T_JOB {
    std::function<void(CCtrlCgi&)> run;
    QPointer<QObject> context;
    bool bHasContext = false;
    std::function<void()> done;
  };
  void PostJob(std::function<void(CCtrlCgi&)> run, QObject* context, std::function<void()> done);
  void ThreadMain();
  void JobDone(const std::shared_ptr<T_JOB>& job);

  // The client is used only by the worker thread once it runs.
  std::unique_ptr<CCtrlCgi> m_pOwnCgi;  // null when the client is borrowed
  CCtrlCgi* m_pCgi;
  int m_nOutstanding = 0;  // GUI thread only

  // Lock order: m_queueLock is a leaf; no job runs under it.
  std::mutex m_queueLock;
  std::condition_variable m_queueCv;
  std::deque<std::shared_ptr<T_JOB>> m_queue;  // under m_queueLock
  bool m_bStop = false;                        // under m_queueLock
  std::thread m_thread;
};

}  // namespace quorvix
