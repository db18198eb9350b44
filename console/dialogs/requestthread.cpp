// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/requestthread.h"

namespace quorvix {

CRequestThread::CRequestThread(QObject* parent) : QObject(parent) {}

CRequestThread::~CRequestThread() {
  if (m_thread.joinable()) m_thread.join();
}

bool CRequestThread::Start(std::function<bool()> request) {
  if (m_bRunning || !request) return false;
  if (m_thread.joinable()) m_thread.join();  // ended already: it reported
  m_bRunning = true;
  m_thread = std::thread([this, request = std::move(request)] {
    const bool sent = request();
    // Queued to the owner's thread; dropped with the object if it is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, sent] {
          m_bRunning = false;
          emit finished(sent);
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace quorvix
