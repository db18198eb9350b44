// SPDX-License-Identifier: GPL-3.0-or-later
// The console ends cleanly when the session asks it to: SIGTERM (logout, shutdown, `kill`), SIGHUP
// (the terminal went away) and SIGINT (Ctrl+C in a terminal) close the main window as its close
// box does, so the window position is saved and the service hears the console's goodbye.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace quorvix {

class CQuitSignals : public QObject {
  Q_OBJECT

 public:
  // One per process; the handlers stay installed until the object goes.
  explicit CQuitSignals(QObject* parent = nullptr);
  ~CQuitSignals() override;
  // False when the handlers could not be installed (the signals then end the process at once).
  bool IsInstalled() const { return m_pNotifier != nullptr; }

 signals:
  // On the GUI thread, once per signal received.
  void quitRequested(int signalNumber);

 private:
  void OnReadable();

  std::unique_ptr<QSocketNotifier> m_pNotifier;
};

}  // namespace quorvix
