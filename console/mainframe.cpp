// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/mainframe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include "common/langstring.h"
#include "console/mainview.h"
#include "console/usermessages.h"
#include "console/vantorixapp.h"
#include "platform/trace.h"
#include "widgets/foreground.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
constexpr int kClientWidth = 961;
constexpr int kClientHeight = 546;
constexpr char kAppName[] = "Vantorix";  // the service greets the console as "QUORVIX Vantorix"
}  // namespace

CMainFrame::CMainFrame(CVantorixApp& app, QWidget* parent, const T_CONNECT_TIMING& timing)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_app(app),
      m_kernel(timing) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CMainFrame::~CMainFrame() {
  ShutdownKernel();
  // The view and its pages read the kernel: they go before it does.
  delete m_pView;
  m_pView = nullptr;
}

QSize CMainFrame::GetClientSize() const {
  return {m_app.ScaleSize(kClientWidth), m_app.ScaleSize(kClientHeight)};
}

bool CMainFrame::Create() {
  setWindowTitle(LoadLangString(textid::kProductName));
  setAccessibleName(windowTitle());
  setFont(m_app.GetUIFont());
  setFixedSize(GetClientSize());

  // The desktop owns the title bar's menu; About lives in the frame's own context menu instead,
  // in the desktop's language like the menu entry it stands for.
  m_pAboutAction = new QAction(LoadSystemLangString(textid::kAboutMenu), this);
  m_pAboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  m_pAboutAction->setShortcutContext(Qt::WindowShortcut);
  connect(m_pAboutAction, &QAction::triggered, this, [this] { m_app.ShowAboutDialog(this); });
  addAction(m_pAboutAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  LoadResourceImage(m_background, m_app.GetSkinImageId(kSlotMainBackground), width(), height());
  m_pView = new CMainView(m_app, m_kernel, this);
  connect(m_pView, &CMainView::serviceConnectRequested, this, &CMainFrame::ConnectServiceAsync);
  setCentralWidget(m_pView);
  m_pView->resize(GetClientSize());
  m_pView->OnInitialUpdate();
  PlaceFrame();
  return true;
}

void CMainFrame::InitKernel() {
  if (m_bKernelStarted || m_bKernelDown) return;
  m_bKernelStarted = true;
  // Registered first, so that no event of the connection is missed.
  m_kernel.SetNasInfoCallback(&CMainFrame::OnNASInfoCallback, this);
  m_kernel.SetServiceLostCallback(&CMainFrame::OnServiceLostCallback, this);
  ConnectServiceAsync();
}

void CMainFrame::ConnectServiceAsync() {
  if (!m_bKernelStarted || m_bKernelDown || m_bClosing || m_bConnecting.exchange(true)) return;
  // The previous attempt has ended (it reported so before this could be asked for).
  if (m_connectThread.joinable()) m_connectThread.join();
  if (m_pView) m_pView->OnServiceConnecting();
  const bool first = !m_bKernelInitialized;
  m_connectThread = std::thread([this, first] {
    bool connected;
    if (first) {
      // Starts the service when it does not run; may take a few seconds, so not on the GUI thread.
      m_kernel.Initialize(kAppName);
      connected = m_kernel.IsConnected();
    } else {
      m_kernel.DisconnectService();
      connected = m_kernel.ConnectService();
    }
    const QString error = connected ? QString() : QString::fromStdString(m_kernel.GetConnectError());
    QMetaObject::invokeMethod(
        this, [this, connected, error] { OnServiceConnectDone(connected, error); }, Qt::QueuedConnection);
  });
  m_bKernelInitialized = true;
}

void CMainFrame::OnServiceConnectDone(bool connected, const QString& error) {
  m_bConnecting = false;
  if (m_bClosing) return;
  if (connected)
    platform::Trace("[CMainFrame] connected to the discovery service");
  else
    platform::Trace("[CMainFrame] no discovery service: %s", error.toUtf8().constData());
  if (m_pView) m_pView->OnServiceConnected(connected);
}

void CMainFrame::ShutdownKernel() {
  if (m_bKernelDown) return;
  m_bKernelDown = true;
  m_bClosing = true;
  if (m_pView) m_pView->BeginClosing();
  if (!m_bKernelStarted) return;
  // A connection attempt still running (the service does not start) ends now, not after its
  // nine attempts.
  m_kernel.AbortConnect();
  // The kernel's feedback thread may be waiting for this thread to take an event: the kernel is
  // stopped on a helper thread while this one goes on serving those hand-overs (and drops them).
  std::atomic<bool> done{false};
  std::thread helper([this, &done] {
    if (m_connectThread.joinable()) m_connectThread.join();
    m_kernel.SetNasInfoCallback(nullptr, nullptr);
    m_kernel.SetServiceLostCallback(nullptr, nullptr);
    m_kernel.Uninitialize();
    done = true;
    // Wakes the loop below.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
  });
  while (!done)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  helper.join();
  platform::Trace("[CMainFrame] kernel uninitialised");
}

void CMainFrame::OnNASInfoCallback(void* pUser, int nEvent, const std::string& strHostId) {
  auto* frame = static_cast<CMainFrame*>(pUser);
  int message = 0;
  switch (nEvent) {
    case kNasEventUpdated:
      platform::Trace("[OnNASInfoCallback] NAS Updated");
      message = UM_NAS_UPDATED;
      break;
    case kNasEventAdded:
      platform::Trace("[OnNASInfoCallback] NAS Added");
      message = UM_NAS_ADDED;
      break;
    case kNasEventRemoved:
      platform::Trace("[OnNASInfoCallback] NAS Removed");
      message = UM_NAS_REMOVED;
      break;
    case kNasEventStatusUpdated:
      platform::Trace("[OnNASInfoCallback] NAS Status Updated");
      message = UM_NAS_STATUS_UPDATED;
      break;
    case kNasEventUpdateFail:
      platform::Trace("[OnNASInfoCallback] NAS Update fail");
      message = UM_NAS_UPDATE_FAIL;
      break;
    case kNasEventScanFinished:
      message = UM_SCAN_DONE;
      break;
    default:
      platform::Trace("[OnNASInfoCallback] Unknown Callback Event");
      return;
  }
  if (frame) frame->SendToView(message, QString::fromStdString(strHostId));
}

void CMainFrame::OnServiceLostCallback(void* pUser) {
  platform::Trace("[OnServiceLostCallback] the discovery service has gone away");
  if (auto* frame = static_cast<CMainFrame*>(pUser)) frame->SendToView(UM_SERVICE_LOST, QString());
}

void CMainFrame::SendToView(int message, const QString& hostId) {
  if (m_bClosing) return;
  const auto deliver = [this, message, &hostId] {
    if (!m_bClosing && m_pView) m_pView->SendMessage(message, hostId);
  };
  if (QThread::currentThread() == thread()) {
    deliver();
    return;
  }
  // Synchronous, as a sent window message is: the kernel's thread waits for the view.
  QMetaObject::invokeMethod(this, deliver, Qt::BlockingQueuedConnection);
}

void CMainFrame::PlaceFrame() {
  CAppSettings& settings = m_app.GetSettings();
  QPoint position = settings.GetPosition();
  if (position.x() == CAppSettings::kPosUnset && position.y() == CAppSettings::kPosUnset) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, width(), height());
    position =
        QPoint(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    settings.SetPosition(position);
  }
  move(position);
}

void CMainFrame::ActivateFromAnotherInstance() {
  const Qt::WindowStates restore = m_lastShownState & (Qt::WindowMaximized | Qt::WindowFullScreen);
  if (windowState() & Qt::WindowMinimized) setWindowState(restore);
  BringWindowToForeground(this);
  if (restore & Qt::WindowMaximized)
    showMaximized();
  else if (!(windowState() & Qt::WindowFullScreen))
    showNormal();
  platform::Trace("[CMainFrame] shown for another instance, %s",
                  (restore & Qt::WindowMaximized) ? "maximised" : "restored");
}

void CMainFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_background.isNull())
    painter.fillRect(rect(), palette().color(QPalette::Window));
  else
    painter.drawPixmap(rect(), m_background);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The top-left corner goes back to the settings, saved when the console ends.
  m_app.GetSettings().SetPosition(pos());
  QMainWindow::closeEvent(event);
  // Messages posted before (a queued scan) must not open anything while the console exits.
  if (event->isAccepted() && m_pView) m_pView->BeginClosing();
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
    m_lastShownState = windowState();
  QMainWindow::changeEvent(event);
}

}  // namespace quorvix
