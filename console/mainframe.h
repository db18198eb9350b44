// CMainFrame: the console's main window (its central widget will be the main view). A fixed-size frame
// (client area ScaleSize(961) x ScaleSize(546)) with a title, a window menu and a minimise box but no
// maximise box, centred on the screen at start, showing the main-view background. About is in the frame's
// context menu (right button or the menu key anywhere in the window) and on F1.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QPixmap>

namespace quorvix {

class CVantorixApp;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CVantorixApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Title, size, place, menu, background. False when the frame cannot be made.
  bool Create();
  // The client size of the current display class.
  QSize GetClientSize() const;
  QAction* GetAboutAction() const { return m_pAboutAction; }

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

  CVantorixApp& m_app;
  QAction* m_pAboutAction = nullptr;
  QPixmap m_background;
  Qt::WindowStates m_lastShownState = Qt::WindowNoState;  // the state before minimising
};

}  // namespace quorvix
