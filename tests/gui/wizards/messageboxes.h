// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes a test meets while it drives a window: every box that opens is answered with its
// default button and its text is kept, so a modal box never blocks the test.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class MessageBoxes : public QObject {
 public:
  MessageBoxes() {
    connect(&m_timer, &QTimer::timeout, this, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        m_texts << box->text();
        box->accept();
      }
    });
    m_timer.start(20);
  }
  int Count() const { return static_cast<int>(m_texts.size()); }
  // The texts of the boxes answered so far, then forgotten.
  QStringList Take() {
    QStringList texts = m_texts;
    m_texts.clear();
    return texts;
  }

 private:
  QTimer m_timer;
  QStringList m_texts;
};
