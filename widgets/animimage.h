// SPDX-License-Identifier: GPL-3.0-or-later
// CAnimImage: a busy mark that plays a list of frames at a period (the initialisation progress,
// the firmware upload). Draws nothing while stopped or without frames.
#pragma once

#include <QBasicTimer>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <vector>

namespace quorvix {

class CAnimImage : public QWidget {
  Q_OBJECT

 public:
  explicit CAnimImage(QWidget* parent = nullptr);

  // Takes a copy of the frames, once per control (later calls are ignored and return false);
  // the frame size is the first frame's.
  bool SetAnimation(const QList<QPixmap>& frames);
  // The same from picture resource ids, every frame rendered at the first one's size.
  bool SetAnimation(const std::vector<int>& imageIds);

  // From frame 0, one frame per period (at least 10 ms). Without frames nothing runs.
  void StartAnimation(int periodMs);
  void StopAnimation();

  bool IsRunning() const { return m_bRunning; }
  int GetFrame() const { return m_nFrame; }
  int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
  QSize GetFrameSize() const { return m_sizeFrame; }

  QSize sizeHint() const override { return m_sizeFrame.isValid() ? m_sizeFrame : QSize(0, 0); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  QList<QPixmap> m_frames;
  bool m_bHasFrames = false;  // SetAnimation has taken its copy
  QSize m_sizeFrame;
  int m_nFrame = 0;
  bool m_bRunning = false;
  QBasicTimer m_timer;
};

}  // namespace quorvix
