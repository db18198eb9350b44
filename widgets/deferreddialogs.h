// SPDX-License-Identifier: GPL-3.0-or-later
// CDeferredDialogs: the message boxes and dialogs that code running inside a hand-over needs,
// opened later from the event loop. The console kernel's feedback thread waits while the GUI
// thread handles one of its events; a box opened right there would hold every further event
// back until the user closes it. A handler instead updates its state, queues the box here and
// returns; the box opens once the hand-over is over, and events keep arriving while it is up.
// Queued boxes open one after another, in order (a box queued while another is up opens when
// that one closes).
//
//   void CMainView::OnNasUpdateFail(const QString&) {
//     m_deferred.Defer([this] { ShowMessage(textid::kUpdateFailed); });
//   }
//
// The main view owns the console's queue (CMainView::DeferDialog, GetDeferredDialogs); a
// window opened from it that handles kernel events is handed that queue. GUI thread only.
#pragma once

#include <QObject>
#include <deque>
#include <functional>

namespace quorvix {

class CDeferredDialogs : public QObject {
  Q_OBJECT

 public:
  explicit CDeferredDialogs(QObject* parent = nullptr);

  // Queues `show` (which opens a box or dialog and returns when it is closed). Nothing once
  // closed.
  void Defer(std::function<void()> show);
  // The window is going away: what waits is dropped, and nothing more opens.
  void Close();

  bool IsClosed() const { return m_bClosed; }
  // A deferred box is up.
  bool IsShowing() const { return m_bShowing; }
  int GetWaitingCount() const { return static_cast<int>(m_queue.size()); }

 private:
  void ShowQueued();

  std::deque<std::function<void()>> m_queue;
  bool m_bPosted = false;   // ShowQueued is on its way from the event loop
  bool m_bShowing = false;  // ShowQueued runs, a box is up
  bool m_bClosed = false;
};

}  // namespace quorvix
