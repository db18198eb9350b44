// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/deferreddialogs.h"

namespace quorvix {

CDeferredDialogs::CDeferredDialogs(QObject* parent) : QObject(parent) {}

void CDeferredDialogs::Defer(std::function<void()> show) {
  if (m_bClosed || !show) return;
  m_queue.push_back(std::move(show));
  // A box that is up already takes the next one in turn when it closes.
  if (m_bPosted || m_bShowing) return;
  m_bPosted = true;
  QMetaObject::invokeMethod(this, &CDeferredDialogs::ShowQueued, Qt::QueuedConnection);
}

void CDeferredDialogs::Close() {
  m_bClosed = true;
  m_queue.clear();
}

void CDeferredDialogs::ShowQueued() {
  m_bPosted = false;
  if (m_bShowing) return;
  m_bShowing = true;
  while (!m_queue.empty() && !m_bClosed) {
    const std::function<void()> show = std::move(m_queue.front());
    m_queue.pop_front();
    show();
  }
  m_bShowing = false;
}

}  // namespace quorvix
