// SPDX-License-Identifier: GPL-3.0-or-later
// CPopupText: a one-line hint in a small popup beside an edit (e.g. "Entered password does not
// match."), shown after a delay and for a time, or until hidden. It never takes the focus.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvix {

class CPopupText : public QWidget {
  Q_OBJECT

 public:
  // The popup belongs to `parent`; `point` is where it shows when it has no anchor, in the
  // parent's coordinates. Hidden at first.
  CPopupText(const QPoint& point, QWidget* parent, int controlId = 0);

  // The text; the popup widens (never moves) to fit it on one line.
  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  // Balloon look (the default): with an anchor the popup shows under the anchor, pointing at it.
  void SetBalloon(bool balloon) { m_bBalloon = balloon; }

  // Shows the popup after `delayMs` (at once for 0) for `displayMs` (0: until HidePopup), under
  // the anchor edit when there is one, else at its point.
  void ShowPopup(int delayMs, int displayMs, QWidget* anchor = nullptr);
  void HidePopup();

  bool IsPending() const { return m_showTimer.isActive(); }

  static constexpr int kMarginX = 4;
  static constexpr int kMarginY = 4;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowNow();
  QSize TextBoxSize() const;

  QPoint m_ptOrigin;
  QString m_strText;
  bool m_bBalloon = true;
  bool m_bAnchored = false;  // shown under the anchor, with the pointer at the top
  QPointer<QWidget> m_pAnchor;
  int m_nDisplayMs = 0;
  QTimer m_showTimer;
  QTimer m_hideTimer;
};

}  // namespace quorvix
