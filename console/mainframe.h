// SPDX-License-Identifier: GPL-3.0-or-later
// CMainFrame: the console's main window. A fixed-size frame (client area ScaleSize(961) x
// ScaleSize(546)) with a title, a window menu and a minimise box but no maximise box, centred on
// the screen at the first start, holding the main view. About is in the frame's context menu
// (right button or the menu key anywhere in the window) and on F1.
//
// The frame owns the console kernel. InitKernel connects it to the discovery service in the
// background (starting the service when needed) while the window is already up, and the view
// scans as soon as it is connected. Every kernel event arrives on the kernel's feedback thread
// and is handed to the view as its UM_ message on the GUI thread, with the feedback thread
// waiting until the view has dealt with it. A service that goes away under the console reaches the
// view the same way (UM_SERVICE_LOST). At the end nothing new starts (the view is told it is
// closing, a connection attempt in progress gives up at once) and the kernel is uninitialised
// while the GUI thread still serves those hand-overs, so shutting down cannot deadlock.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QPixmap>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "kernel/naskernel.h"

namespace quorvix {

class CMainView;
class CVantorixApp;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CVantorixApp& app, QWidget* parent = nullptr,
                      const T_CONNECT_TIMING& timing = T_CONNECT_TIMING{});
  ~CMainFrame() override;

  // Title, size, place, menu, the view and its first layout. False when the frame cannot be made.
  bool Create();
  // Connects the kernel to the service (in the background) and registers the frame for its
  // events; the view scans once it is connected. Once; the console's start calls it, tests and
  // tools that want no service do not.
  void InitKernel();
  // Uninitialises the kernel (goodbye to the service, threads stopped), serving the kernel's
  // hand-overs meanwhile. Once; the destructor calls it too.
  void ShutdownKernel();

  // The client size of the current display class.
  QSize GetClientSize() const;
  QAction* GetAboutAction() const { return m_pAboutAction; }
  CMainView* GetView() const { return m_pView; }
  CNasKernel& GetKernel() { return m_kernel; }

  // The kernel's NAS info callback (feedback thread): a trace line, then the view's message.
  static void OnNASInfoCallback(void* pUser, int nEvent, const std::string& strHostId);
  // The kernel's service-lost callback (feedback thread): UM_SERVICE_LOST to the view.
  static void OnServiceLostCallback(void* pUser);

 public slots:
  // Another start of the console asked for this window: to the front, restored or maximised as
  // it was before it was minimised.
  void ActivateFromAnotherInstance();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceFrame();
  // (Re)connects on a thread of its own; the view hears of the outcome on the GUI thread.
  void ConnectServiceAsync();
  void OnServiceConnectDone(bool connected, const QString& error);
  // The view's message for a kernel event, on the GUI thread; the calling thread waits.
  void SendToView(int message, const QString& hostId);

  CVantorixApp& m_app;
  QAction* m_pAboutAction = nullptr;
  QPixmap m_background;
  Qt::WindowStates m_lastShownState = Qt::WindowNoState;  // the state before minimising
  CMainView* m_pView = nullptr;

  CNasKernel m_kernel;
  std::thread m_connectThread;  // joined by the GUI thread only (the next connect or shutdown)
  bool m_bKernelStarted = false;
  bool m_bKernelInitialized = false;  // Initialize has been called (later attempts reconnect)
  bool m_bKernelDown = false;
  std::atomic<bool> m_bConnecting{false};
  // Set before the kernel is uninitialised: events still in flight are no longer shown.
  std::atomic<bool> m_bClosing{false};
};

}  // namespace quorvix
