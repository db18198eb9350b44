#include "console/mainframe.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "common/langstring.h"
#include "console/vantorixapp.h"
#include "platform/trace.h"
#include "widgets/foreground.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
constexpr int kTitleTextId = 128;      // "Vantorix"
constexpr int kAboutMenuTextId = 101;  // "&About Vantorix"
constexpr int kClientWidth = 961;
constexpr int kClientHeight = 546;
}  // namespace

CMainFrame::CMainFrame(CVantorixApp& app, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_app(app) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CMainFrame::~CMainFrame() = default;

QSize CMainFrame::GetClientSize() const {
  return {m_app.ScaleSize(kClientWidth), m_app.ScaleSize(kClientHeight)};
}

bool CMainFrame::Create() {
  setWindowTitle(LoadLangString(kTitleTextId));
  setAccessibleName(windowTitle());
  setFont(m_app.GetUIFont());
  setFixedSize(GetClientSize());

  // The desktop owns the title bar's menu; About lives in the frame's own context menu instead,
  // in the desktop's language like the menu entry it stands for.
  m_pAboutAction = new QAction(LoadSystemLangString(kAboutMenuTextId), this);
  m_pAboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  m_pAboutAction->setShortcutContext(Qt::WindowShortcut);
  connect(m_pAboutAction, &QAction::triggered, this, [this] { m_app.ShowAboutDialog(this); });
  addAction(m_pAboutAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  LoadResourceImage(m_background, m_app.GetSkinImageId(kSlotMainBackground), width(), height());
  PlaceFrame();
  return true;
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
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
    m_lastShownState = windowState();
  QMainWindow::changeEvent(event);
}

}  // namespace quorvix
