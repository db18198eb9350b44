// SPDX-License-Identifier: GPL-3.0-or-later
// CWaitMark: the busy mark and the text "Waiting for the server..." that a window shows beside its
// controls while a portal call of its CPortalWorker runs. It follows the worker by itself.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "console/dialogs/portalworker.h"
#include "widgets/animimage.h"

namespace quorvix {

class CWaitMark : public QWidget {
  Q_OBJECT

 public:
  explicit CWaitMark(QWidget* parent = nullptr);

  // Shown exactly while the worker is busy (none: hidden).
  void Follow(CPortalWorker* worker);
  void SetWaiting(bool waiting);
  bool IsWaiting() const { return m_bWaiting; }

 private:
  CAnimImage* m_pBusy;
  QLabel* m_pText;
  QPointer<CPortalWorker> m_pWorker;
  QMetaObject::Connection m_connection;
  bool m_bWaiting = false;
};

}  // namespace quorvix
