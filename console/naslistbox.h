// SPDX-License-Identifier: GPL-3.0-or-later
// CNasListBox: the owner-drawn list of servers left of the information pages. Each row is a
// picture tile with the server's status icon and its name in bold, sorted by the upper-cased
// name; the row of the active page shows the active tile and an arrow pointing at the page. The
// list follows the mouse (hover tile, pressed tile), moves only with Up and Down (no type-ahead),
// ignores clicks on empty space, and has its scroll bar on the left. Its rows are a standard
// item view's, so assistive technologies see one row per server, named by the server's name.
//
// Items carry their page; the list draws the page's current title, and the owning sheet
// (CNasPropSheet) says which page is active.
#pragma once

#include <QListWidget>
#include <QPixmap>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace quorvix {

class CNasKernel;
class CNasPropPage;
class CNasPropSheet;

class CNasListBox : public QListWidget {
  Q_OBJECT

 public:
  CNasListBox(CNasKernel& kernel, CNasPropSheet& owner, QWidget* parent = nullptr);
  ~CNasListBox() override;

  // Inserts the page's item at its place in the name order and returns its row; -1 for a page
  // that is listed already or has no server (the blank page is never listed).
  int InsertPage(CNasPropPage* page);
  // Removes the page's item; when the list was scrolled past its new end it shows its last
  // nine rows. False when the page is not listed.
  bool RemovePage(CNasPropPage* page);
  int FindPage(const CNasPropPage* page) const;
  CNasPropPage* GetPage(int row) const;
  // The item's text follows the page's title (no move: a renamed server is removed and added).
  void UpdateItemText(const CNasPropPage* page);

  // The selected row, -1 when none; selecting from code sends no selection change.
  int GetCurSel() const;
  void SetCurSel(int row);
  int GetTopIndex() const;
  int GetHoverIndex() const { return m_nHover; }
  bool IsPressed() const { return m_bPressed; }
  int GetServerItemCount() const { return count(); }
  int GetItemHeight() const;
  // Update now, erase, invalidate: the whole list is drawn again.
  void Redraw();
  // Suspends drawing (the list keeps showing what it showed) or resumes it with a full redraw
  // when something was not drawn meanwhile; a scan suspends it so that a burst of discoveries
  // does not flicker, and costs nothing while it lasts.
  void SetRedraw(bool redraw);
  bool IsRedrawSuspended() const { return m_bFrozen; }

  // Where a title goes among titles already in name order: after every title that its
  // upper-cased form is greater than, by UTF-16 code units (so before an equal one).
  static int InsertPosition(const QStringList& titles, const QString& title);
  // The same with the titles and the title upper-cased already.
  static int KeyPosition(const QStringList& keys, const QString& key);

 signals:
  // The user selected a row (mouse or keys).
  void selChange(int row);
  // A double click on a row: `row` is the item under the mouse.
  void itemDoubleClick(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString&) override {}
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CItemDelegate;
  friend class CItemDelegate;

  // A row's picture as it was last drawn, with what it shows.
  struct T_ROW_PICTURE {
    QString title;
    int nStatus = -1;
    int nTile = -1;
    QSize size;
    qreal dpr = 0;
    QPixmap picture;
    bool bUsed = false;  // drawn in the paint under way
  };

  // A row in view while drawing is suspended.
  struct T_FROZEN_ROW {
    QRect rect;
    QPixmap picture;
  };

  void DrawItem(QPainter* painter, const QRect& rect, int row) const;
  // The row's picture at that size, kept or drawn anew.
  QPixmap RowPicture(int row, const QSize& size, qreal dpr) const;
  QPixmap DrawRow(const QSize& size, qreal dpr, const QString& title, int status, int tile) const;
  int RowAt(const QPoint& pos) const;
  // The row's rectangle in the viewport, as wide as the viewport.
  QRect RowRect(int row) const;
  void SetHover(int row);
  void UpdateRow(int row);
  void OnSelectionChanged();
  // Pictures at the item size (tiles) or their slots' sizes, rendered once per size.
  void EnsurePictures(const QSize& itemSize) const;

  CNasKernel& m_kernel;
  CNasPropSheet& m_owner;
  int m_nHover = -1;
  bool m_bPressed = false;
  bool m_bSettingSel = false;
  bool m_bFrozen = false;
  std::vector<T_FROZEN_ROW> m_frozenRows;  // what the list showed when drawing was suspended
  QStringList m_keys;                      // the upper-cased titles, row by row
  std::unordered_map<const CNasPropPage*, QListWidgetItem*> m_items;
  mutable std::unordered_map<const CNasPropPage*, T_ROW_PICTURE> m_rowPictures;  // rows in view
  QFont m_boldFont;
  QPixmap m_background;
  mutable QSize m_pictureItemSize;
  mutable QPixmap m_tiles[4];   // active, hover, pressed, normal
  mutable QPixmap m_status[3];  // uninitialized, not ready / unknown, ready
  mutable QPixmap m_arrow;
};

}  // namespace quorvix
