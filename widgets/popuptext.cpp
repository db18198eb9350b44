// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/popuptext.h"

#include <QApplication>
#include <QPainter>

#include "widgets/accessible.h"
#include "widgets/dlgitem.h"

namespace quorvix {

CPopupText::CPopupText(const QPoint& point, QWidget* parent, int controlId)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_ptOrigin(point) {
  EnsureAccessibleFactory();
  SetDlgCtrlID(this, controlId);
  // Together with the window flags and the focus policy, this keeps the focus in the edit the user
  // is typing into while the hint shows.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFont(QApplication::font("QMenu"));
  m_showTimer.setSingleShot(true);
  m_hideTimer.setSingleShot(true);
  connect(&m_showTimer, &QTimer::timeout, this, &CPopupText::ShowNow);
  connect(&m_hideTimer, &QTimer::timeout, this, &CPopupText::HidePopup);
  // With no text yet the box is only margins and border, e.g. 2*4 + 2 = 10 pixels wide.
  resize(TextBoxSize());
  hide();
}

QSize CPopupText::TextBoxSize() const {
  const QFontMetrics metrics = fontMetrics();
  // One line of the text plus the margins and the one-pixel border.
  return QSize(metrics.horizontalAdvance(m_strText) + 2 * kMarginX + 2, metrics.height() + 2 * kMarginY + 2);
}

void CPopupText::SetText(const QString& text) {
  m_strText = text;
  setAccessibleName(text);
  const QSize box = TextBoxSize();
  // The width only grows, so a shorter text keeps the earlier width; the height always follows the
  // font.
  resize(std::max(width(), box.width()), box.height());
  update();
}

void CPopupText::ShowPopup(int delayMs, int displayMs, QWidget* anchor) {
  m_nDisplayMs = std::max(0, displayMs);
  m_pAnchor = anchor;
  m_hideTimer.stop();
  // A new request cancels a pending hide, and starting the show timer again replaces any earlier
  // delayed show.
  if (delayMs > 0) {
    m_showTimer.start(delayMs);
    return;
  }
  m_showTimer.stop();
  ShowNow();
}

void CPopupText::ShowNow() {
  m_showTimer.stop();
  QWidget* anchor = m_pAnchor;
  // The anchor counts only for the balloon look and only while it is visible; QPointer turns it
  // null once the anchor is destroyed.
  m_bAnchored = m_bBalloon && anchor && anchor->isVisible();
  QPoint global;
  if (m_bAnchored) {
    global = anchor->mapToGlobal(QPoint(0, anchor->height() + 2));
  } else if (QWidget* owner = parentWidget()) {
    global = owner->mapToGlobal(m_ptOrigin);
  } else {
    global = m_ptOrigin;
  }
  move(global);
  show();
  raise();
  repaint();
  if (m_nDisplayMs > 0) m_hideTimer.start(m_nDisplayMs);
}

void CPopupText::HidePopup() {
  m_showTimer.stop();
  m_hideTimer.stop();
  hide();
}

void CPopupText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  painter.fillRect(rect(), pal.color(QPalette::ToolTipBase));
  painter.setPen(pal.color(QPalette::ToolTipText));
  // The border is drawn one pixel in from the right and bottom so it stays inside the widget,
  // which the +2 of TextBoxSize leaves room for.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_strText);
}

}  // namespace quorvix
