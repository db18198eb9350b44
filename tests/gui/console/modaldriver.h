// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the console's modal windows from a test: a command that opens dialogs runs its own
// event loops, so the test acts from timers of the loop that is running.
//
//   CMessageCatcher boxes;                       // answers every message box, keeps its text
//   WhenModal<CLoginDlg>([](CLoginDlg* login) { ... type, click OK ... });
//   view->OnConfiguration();                     // returns once every dialog has closed
//   QCOMPARE(boxes.Texts(), QStringList{...});
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace quorvix::test {

// Runs `step` once on the visible modal window of type T, when one is up (polled every 20 ms,
// given up after `timeoutMs`).
template <typename T>
void WhenModal(std::function<void(T*)> step, int timeoutMs = 20000) {
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, step, timeoutMs] {
    *waited += timer->interval();
    T* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window && window->isVisible()) {
      timer->deleteLater();
      timer->stop();
      step(window);
    } else if (*waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
}

// Answers every message box that comes up while it lives (OK), and keeps their texts.
class CMessageCatcher {
 public:
  CMessageCatcher() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || m_seen.contains(box)) continue;
        m_seen.append(box);
        m_texts.append(box->text());
        if (box->textFormat() != Qt::PlainText) m_texts.append(QStringLiteral("<not plain text>"));
        box->accept();
      }
    });
    m_timer.start(20);
  }
  QStringList Texts() const { return m_texts; }
  void Clear() { m_texts.clear(); }

 private:
  QTimer m_timer;
  QStringList m_texts;
  QList<QPointer<QMessageBox>> m_seen;
};

}  // namespace quorvix::test
