// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/basebutton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "platform/trace.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
// Space around a picture that sits beside a text, in pixels.
constexpr int kImageHorzMargin = 10;
// Added above and below a text in sizeHint, and used as the gap under a picture placed on top.
constexpr int kImageVertMargin = 5;
}  // namespace

// WA_Hover makes Qt repaint on entering and leaving, which the hot picture needs. With autoDefault
// off, Enter in a dialog does not press this button.
CBaseButton::CBaseButton(QWidget* parent) : QPushButton(parent) {
  setAttribute(Qt::WA_Hover);
  setAutoDefault(false);
}

// Each id is turned into a picture here; SetButtonPixmaps then does the size check on the pressed
// one.
bool CBaseButton::SetButtonImages(int normal, int hot, int disabled, int pressed) {
  return SetButtonPixmaps(LoadResourceImage(normal), LoadResourceImage(hot), LoadResourceImage(disabled),
                          LoadResourceImage(pressed));
}

bool CBaseButton::SetButtonPixmaps(const QPixmap& normal, const QPixmap& hot, const QPixmap& disabled,
                                   const QPixmap& pressed) {
  m_imgNormal = normal;
  m_imgHot = hot;
  m_imgDisabled = disabled;
  bool ok = true;
  // Compared in device-independent size, so a 2x pressed picture of 64x64 matches a 1x normal one
  // of 32x32. The check is skipped when either picture is null.
  if (!pressed.isNull() && !normal.isNull() &&
      pressed.deviceIndependentSize() != normal.deviceIndependentSize()) {
    // A programming error of the window that chose the pictures: drawn with the normal one.
    platform::Trace("[CBaseButton] pressed picture %dx%d differs from the normal one %dx%d; not used",
                    pressed.width(), pressed.height(), normal.width(), normal.height());
    m_imgPressed = QPixmap();
    ok = false;
  } else {
    m_imgPressed = pressed;
  }
  // sizeHint depends on the normal picture, so the layout is told to ask again.
  updateGeometry();
  update();
  return ok;
}

void CBaseButton::SetDrawBorder(bool draw) {
  m_bDrawBorder = draw;
  update();
}

void CBaseButton::SetFitImage(bool fit) {
  m_bFitImage = fit;
  updateGeometry();
  update();
}

void CBaseButton::SetCenterImage(bool center) {
  m_bCenterImage = center;
  update();
}

void CBaseButton::SetImagePosition(ImagePosition position) {
  m_imagePosition = position;
  updateGeometry();
  update();
}

void CBaseButton::SetTextAlignment(Qt::Alignment alignment) {
  // Only the horizontal bits are kept; paintEvent always centres the text vertically.
  m_textAlignment = alignment & Qt::AlignHorizontal_Mask;
  update();
}

void CBaseButton::SetDrawFocus(bool draw) {
  m_bDrawFocus = draw;
  update();
}

// Order matters: disabled wins over pressed, and pressed over hot, so a disabled button under the
// pointer still shows its disabled picture.
CBaseButton::State CBaseButton::GetState() const {
  if (!isEnabled()) return State::kDisabled;
  if (IsShownPressed()) return State::kPressed;
  if (m_bHot) return State::kHot;
  return State::kNormal;
}

QPixmap CBaseButton::ImageForState(State state) const {
  switch (state) {
    case State::kDisabled:
      if (!m_imgDisabled.isNull()) return m_imgDisabled;
      break;
    case State::kPressed:
      if (!m_imgPressed.isNull()) return m_imgPressed;
      break;
    case State::kHot:
      if (!m_imgHot.isNull()) return m_imgHot;
      break;
    case State::kNormal:
      break;
  }
  return m_imgNormal;
}

QSize CBaseButton::ImageSize() const {
  // When fitting, the picture is stretched over the whole widget rectangle, whatever its own size.
  if (m_bFitImage) return size();
  return m_imgNormal.isNull() ? QSize() : m_imgNormal.deviceIndependentSize().toSize();
}

// Example, left picture of 32x32 and text of 60x16 with border: width 32+60+20=112, height max(32,
// 16+10)=32, giving 120x40. With the picture on top: width max(32, 80)=80, height 32+16+5=53,
// giving 88x61.
QSize CBaseButton::sizeHint() const {
  const QSize image = m_imgNormal.isNull() ? QSize(0, 0) : m_imgNormal.deviceIndependentSize().toSize();
  const QFontMetrics metrics = fontMetrics();
  const QSize textSize = text().isEmpty() ? QSize(0, 0) : metrics.size(Qt::TextShowMnemonic, text());
  const int border = m_bDrawBorder ? 8 : 0;
  QSize hint;
  if (text().isEmpty()) {
    hint = image;
  } else if (image.isEmpty()) {
    hint = textSize + QSize(2 * kImageHorzMargin, 2 * kImageVertMargin);
  } else if (m_imagePosition == ImagePosition::kTop && !m_bCenterImage) {
    hint = QSize(std::max(image.width(), textSize.width() + 2 * kImageHorzMargin),
                 image.height() + textSize.height() + kImageVertMargin);
  } else {
    hint = QSize(image.width() + textSize.width() + 2 * kImageHorzMargin,
                 std::max(image.height(), textSize.height() + 2 * kImageVertMargin));
  }
  return hint + QSize(border, border);
}

QSize CBaseButton::minimumSizeHint() const {
  // A picture button returns an invalid size, so it imposes no minimum of its own; a text-only
  // button keeps QPushButton's minimum.
  return m_imgNormal.isNull() ? QPushButton::minimumSizeHint() : QSize();
}

void CBaseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const State state = GetState();
  if (m_bDrawBorder) {
    QStyleOptionButton option;
    // The style draws only the bevel. Text, icon and menu arrow are cleared because this method
    // draws the caption and picture itself.
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionButton::HasMenu;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
  }

  const QRect client = rect();
  const QPixmap image = ImageForState(state);
  const QSize imageSize = ImageSize();
  const QString caption = text();
  QRect imageRect = client;
  // By default the text keeps 5 pixels clear on each side and the picture is centred over the
  // whole button.
  QRect textRect = client.adjusted(kImageHorzMargin / 2, 0, -kImageHorzMargin / 2, 0);
  // The button is split into picture and text bands only when it has both and centring is off.
  // Otherwise both use the whole client area.
  if (!caption.isEmpty() && !image.isNull() && !m_bCenterImage) {
    switch (m_imagePosition) {
      case ImagePosition::kTop:
        imageRect = QRect(client.left(), client.top() + kImageVertMargin, client.width(), imageSize.height());
        textRect = QRect(client.left(), imageRect.bottom() + 1, client.width(),
                         client.bottom() - imageRect.bottom());
        break;
      case ImagePosition::kRight:
        // Example: client 120 wide and picture 32 wide give a picture band from x=83, and a text
        // band from x=5 that is 73 wide.
        imageRect = QRect(client.right() - kImageHorzMargin / 2 - imageSize.width() + 1, client.top(),
                          imageSize.width(), client.height());
        textRect = QRect(client.left() + kImageHorzMargin / 2, client.top(),
                         imageRect.left() - client.left() - kImageHorzMargin, client.height());
        break;
      case ImagePosition::kLeft:
        imageRect =
            QRect(client.left() + kImageHorzMargin / 2, client.top(), imageSize.width(), client.height());
        textRect = QRect(imageRect.right() + 1 + kImageHorzMargin / 2, client.top(),
                         client.right() - imageRect.right() - kImageHorzMargin, client.height());
        break;
    }
  }

  if (!image.isNull() && imageSize.isValid()) {
    const int x = imageRect.left() + (imageRect.width() - imageSize.width()) / 2;
    // Centred in its band. The vertical offset is clamped at 0, so a picture taller than the band
    // is pinned to the band's top.
    const int y = imageRect.top() + std::max(0, (imageRect.height() - imageSize.height()) / 2);
    painter.drawPixmap(QRect(QPoint(x, y), imageSize), image);
  }

  if (!caption.isEmpty()) {
    const QFontMetrics metrics = fontMetrics();
    QString shown = caption;
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    // Only single-line captions are cut with an ellipsis; a caption with line breaks is drawn as
    // given.
    if (!caption.contains(QLatin1Char('\n'))) {
      shown =
          metrics.elidedText(caption, Qt::ElideRight, std::max(0, textRect.width()), Qt::TextShowMnemonic);
      flags |= Qt::TextSingleLine;
    }
    flags |= QStyle::visualAlignment(layoutDirection(), m_textAlignment);
    // The tooltip is set only while the caption is cut. The flag makes sure the tooltip is cleared
    // once the caption fits again, and only when this code set it, so a tooltip set by the window
    // survives.
    if (shown != caption) {
      if (toolTip() != caption) setToolTip(caption);
      m_bTooltipIsText = true;
    } else if (m_bTooltipIsText) {
      setToolTip(QString());
      m_bTooltipIsText = false;
    }
    if (state == State::kDisabled) {
      // Embossed like a greyed caption: a light copy one pixel down and right, grey on top.
      painter.setPen(palette().color(QPalette::Light));
      painter.drawText(textRect.translated(1, 1), flags, shown);
      painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    } else {
      painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
    }
    painter.drawText(textRect, flags, shown);
  }

  // Drawn 3 pixels inside the edge so it stays within the bevel.
  if (m_bDrawFocus && hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = client.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void CBaseButton::enterEvent(QEnterEvent* event) {
  m_bHot = true;
  update();
  QPushButton::enterEvent(event);
}

void CBaseButton::leaveEvent(QEvent* event) {
  m_bHot = false;
  update();
  QPushButton::leaveEvent(event);
}

void CBaseButton::changeEvent(QEvent* event) {
  // The picture and text colours depend on the enabled state, so the button is repainted when it
  // changes.
  if (event->type() == QEvent::EnabledChange) update();
  QPushButton::changeEvent(event);
}

}  // namespace quorvix
