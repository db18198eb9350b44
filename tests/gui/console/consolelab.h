// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop console against real servers for a Qt Test: a nas-sim fleet, the discovery service
// the console's kernel starts, and the main frame, all inside the network lab; and a script of
// answers to the modal dialogs and message boxes a command opens, as a user would give them.
//
//   CConsoleLab lab;                        // in init(); its destructor ends what it started
//   QVERIFY(lab.StartFleet(json));
//   QVERIFY(lab.StartConsole());
//   lab.Select("Office");
//   CModalScript script;
//   script.On<CFWSelectDlg>([](CFWSelectDlg* d) { ... });
//   script.OnMessage(&text);                // the next message box: its text, then OK
//   view->OnMenuCommand(CMainView::ID_SOFTWARE_UPDATE);
//   QVERIFY(script.Done());
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/mainframe.h"
#include "console/mainview.h"
#include "console/vantorixapp.h"
#include "kernel/naskernel.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

namespace quorvix::test {

class CConsoleLab {
 public:
  // The Wake-on-LAN port of the service and the servers (port 80 needs privileges).
  static constexpr int kWolPort = 9009;

  CConsoleLab();
  ~CConsoleLab();

  // A fleet from JSON; false (with a warning) when nas-sim does not start. The options' own
  // arguments and environment are kept; the Wake-on-LAN port is the lab's, stderr is captured.
  bool StartFleet(const std::string& json);
  bool StartFleet(T_NASSIM_OPTIONS options);
  // The console as the program starts it, with settings of its own (or those of `settings`);
  // returns once the scan at start-up is over.
  bool StartConsole(const QString& settings = {});
  QString NewSettings();

  // A scan through the Scan button, its wait closed as soon as its Cancel is usable.
  bool Scan();
  QStringList ListedNames() const;
  // Selects a listed server with the pointer; false when it is not listed.
  bool Select(const QString& name);
  // Waits until the kernel knows where the server's portal answered.
  bool WaitForPortal(const QString& name, int ms = 10000);

  CMainView* View() const { return m_frame->GetView(); }
  CNasKernel& Kernel() const { return m_frame->GetKernel(); }
  CVantorixApp& App() const { return *m_app; }
  NasSimProcess& Sim() const { return *m_sim; }

 private:
  std::optional<TempDir> m_runtime;
  std::optional<ScopedEnv> m_envRuntime, m_envBeaconry, m_envInterfaces, m_envWolPort;
  QTemporaryDir m_settingsDir;
  int m_nSettings = 0;
  std::unique_ptr<NasSimProcess> m_sim;
  std::unique_ptr<CVantorixApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
  QTimer m_canceller;
};

// Answers the modal windows that come up, one step after the other: each step waits for a
// visible top-level window of its type and acts on it.
class CModalScript {
 public:
  CModalScript();
  ~CModalScript();

  template <class T>
  CModalScript& On(std::function<void(T*)> act) {
    m_steps.push_back({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                       [act](QWidget* w) { act(qobject_cast<T*>(w)); }, T::staticMetaObject.className()});
    return *this;
  }
  // The next message box: its text (and informative text) into the strings, then its button.
  CModalScript& OnMessage(QString* text, QMessageBox::StandardButton button = QMessageBox::Ok,
                          QString* detail = nullptr);

  // Every step has run.
  bool Done() const { return m_steps.empty(); }
  // The type of the step that waits; empty when none does.
  QString Waiting() const { return m_steps.empty() ? QString() : QString::fromLatin1(m_steps.front().what); }

 private:
  struct T_STEP {
    std::function<bool(QWidget*)> match;
    std::function<void(QWidget*)> act;
    const char* what;
  };
  void Poll();

  std::deque<T_STEP> m_steps;
  QTimer m_timer;
  QList<QPointer<QWidget>> m_acted;
};

}  // namespace quorvix::test
