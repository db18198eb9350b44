// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/animimage.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

#include "widgets/accessible.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
// Shorter periods would only load the GUI thread; timers of the desktop go no finer anyway.
constexpr int kMinimumPeriodMs = 10;
}  // namespace

// Installs the accessibility factory before any CAnimImage exists, so the control is presented as
// an animation from the start. The translucent background lets the parent show through whenever
// paintEvent draws nothing.
CAnimImage::CAnimImage(QWidget* parent) : QWidget(parent) {
  EnsureAccessibleFactory();
  setAttribute(Qt::WA_TranslucentBackground);
}

bool CAnimImage::SetAnimation(const QList<QPixmap>& frames) {
  // The flag is set even for an empty list, so an empty first call also locks the control and
  // every later call returns false.
  if (m_bHasFrames) return false;
  m_bHasFrames = true;
  m_frames = frames;
  // Uses the device-independent size, so a 64x64 picture at a device pixel ratio of 2 takes 32x32
  // on screen and in sizeHint.
  m_sizeFrame = frames.isEmpty() ? QSize() : frames.front().deviceIndependentSize().toSize();
  updateGeometry();
  return true;
}

bool CAnimImage::SetAnimation(const std::vector<int>& imageIds) {
  QList<QPixmap> frames;
  QSize size;
  for (int id : imageIds) {
    QPixmap frame;
    // The first id decides the size; each later frame is loaded at that width and height, so all
    // frames paint into the same rectangle.
    if (size.isValid()) {
      LoadResourceImage(frame, id, size.width(), size.height());
    } else {
      frame = LoadResourceImage(id);
      size = frame.deviceIndependentSize().toSize();
    }
    if (!frame.isNull()) frames.append(frame);
  }
  return SetAnimation(frames);
}

void CAnimImage::StartAnimation(int periodMs) {
  // Every start, including a restart while running, begins at frame 0.
  m_nFrame = 0;
  if (m_frames.isEmpty()) {
    // Nothing to play: stays stopped (a frame count of 0 would have nothing to step through).
    StopAnimation();
    return;
  }
  m_bRunning = true;
  // Restarting the running QBasicTimer replaces the old period. For example, 5 ms is raised to 10.
  m_timer.start(std::max(periodMs, kMinimumPeriodMs), this);
  update();
}

void CAnimImage::StopAnimation() {
  m_timer.stop();
  m_bRunning = false;
  update();
}

void CAnimImage::paintEvent(QPaintEvent*) {
  if (!m_bRunning || m_frames.isEmpty()) return;
  QPainter painter(this);
  painter.drawPixmap(QRect(QPoint(0, 0), m_sizeFrame), m_frames.at(m_nFrame));
}

void CAnimImage::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  // Wraps around: with 4 frames, frame 3 steps to 0. repaint draws at once instead of queuing an
  // update.
  m_nFrame = (m_nFrame + 1) % static_cast<int>(m_frames.size());
  repaint();
}

}  // namespace quorvix
