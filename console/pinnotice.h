// SPDX-License-Identifier: GPL-3.0-or-later
// CPinNotice: the desktop console's word to the user when a server's https key could not be
// recorded in the settings (common/settingspinstore.h): a message box, once a run.
//
// The failure arises on the thread of a portal request, a worker or whatever called it; the
// notice travels to the GUI thread through the event loop and the box opens from there, never
// inside the handler of a kernel event, whose hand-over must not wait on the user.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/settingspinstore.h"

namespace quorvix {

class CPinNotice : public QObject {
  Q_OBJECT

 public:
  // Becomes the store's handler; `owner` is the box's parent. GUI thread only.
  explicit CPinNotice(QWidget* owner);
  ~CPinNotice() override;
  CPinNotice(const CPinNotice&) = delete;
  CPinNotice& operator=(const CPinNotice&) = delete;

  // The message for a notice (text 620 with the server's host id as it may be shown, and the
  // settings file).
  static QString Text(const T_PIN_NOT_RECORDED& notice);

 signals:
  // The box is about to open with `text` (tests, tools).
  void showing(const QString& text);

 private:
  void Show(const QString& text);

  QPointer<QWidget> m_owner;
};

}  // namespace quorvix
