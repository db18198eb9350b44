// SPDX-License-Identifier: GPL-3.0-or-later
// CRequestThread: hands one request to the discovery service from a thread of its own and tells
// the window, on the window's thread, whether it was handed over. Writing a request takes no
// time while the service reads; a service that has stopped reading would hold the writer for the
// kernel's write time-out (5 s), and that must never be the thread that paints the windows.
//
//   m_request.Start([&kernel, index, user = SecretUtf8(u), pw = SecretUtf8(p)]() mutable {
//     const bool sent = kernel.Login(index, user, pw);
//     WipeText(pw);                 // the request owns its copies: it wipes them
//     return sent;
//   });
//   connect(&m_request, &CRequestThread::finished, this, [this](bool sent) { ... });
#pragma once

#include <QObject>
#include <functional>
#include <thread>

namespace quorvix {

class CRequestThread : public QObject {
  Q_OBJECT

 public:
  explicit CRequestThread(QObject* parent = nullptr);
  // Waits for a request that is still being written (at most the kernel's write time-out).
  ~CRequestThread() override;

  // Runs `request` on the thread. False (and nothing runs) while an earlier one has not finished.
  bool Start(std::function<bool()> request);
  // From Start until `finished` has been emitted.
  bool IsRunning() const { return m_bRunning; }

 signals:
  // The request has returned: true when it was handed to the service.
  void finished(bool sent);

 private:
  std::thread m_thread;
  bool m_bRunning = false;  // the owner's thread only
};

}  // namespace quorvix
