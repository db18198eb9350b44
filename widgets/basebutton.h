// SPDX-License-Identifier: GPL-3.0-or-later
// CBaseButton: a push button whose look comes from pictures: normal, hot (under the pointer),
// disabled and pressed, each a picture resource id of widgets/skinpictures.h. The text, when it
// has one, goes beside or below the picture; a text that does not fit is cut with an ellipsis
// and shown whole as the tooltip. A button without text needs an accessible name from its window.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace quorvix {

class CBaseButton : public QPushButton {
  Q_OBJECT

 public:
  enum class ImagePosition { kLeft, kTop, kRight };
  enum class State { kNormal, kHot, kDisabled, kPressed };

  explicit CBaseButton(QWidget* parent = nullptr);

  // Picture resource ids of the four states, 0 for none. The pressed picture must have the
  // normal picture's size: when it does not, it is not used and false is returned.
  bool SetButtonImages(int normal, int hot, int disabled, int pressed);
  // The same with pictures at hand (null for none).
  bool SetButtonPixmaps(const QPixmap& normal, const QPixmap& hot, const QPixmap& disabled,
                        const QPixmap& pressed);

  void SetDrawBorder(bool draw);
  bool GetDrawBorder() const { return m_bDrawBorder; }
  // Draws the pictures at the button's size instead of their own.
  void SetFitImage(bool fit);
  bool GetFitImage() const { return m_bFitImage; }
  // Keeps the picture centred across the whole button even with a text.
  void SetCenterImage(bool center);
  bool GetCenterImage() const { return m_bCenterImage; }
  void SetImagePosition(ImagePosition position);
  // Left, right or centred (the default) text.
  void SetTextAlignment(Qt::Alignment alignment);
  void SetDrawFocus(bool draw);

  // The state the button is drawn in now, and the picture of a state: a missing disabled, hot or
  // pressed picture falls back to the normal one.
  State GetState() const;
  QPixmap ImageForState(State state) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

  // The image size: its own, or the button's size when fitting.
  QSize ImageSize() const;
  // Whether the button looks pressed beyond being held down (a menu button with its menu open).
  virtual bool IsShownPressed() const { return isDown(); }

  ImagePosition m_imagePosition = ImagePosition::kLeft;
  bool m_bCenterImage = false;

 private:
  QPixmap m_imgNormal;
  QPixmap m_imgHot;
  QPixmap m_imgDisabled;
  QPixmap m_imgPressed;
  bool m_bDrawBorder = true;
  bool m_bFitImage = false;
  bool m_bDrawFocus = true;
  bool m_bHot = false;
  bool m_bTooltipIsText = false;  // the tooltip is ours: the full text of a cut caption
  Qt::Alignment m_textAlignment = Qt::AlignHCenter;
};

}  // namespace quorvix
