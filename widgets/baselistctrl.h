// SPDX-License-Identifier: GPL-3.0-or-later
// CBaseListCtrl: a report list (rows of columns, as the disk list of the volume page and the
// Wake-on-LAN lists show) with check boxes in the rows and, once EnableHeaderCheckBox is called,
// a check-all box in the first column's header that follows the rows. Rows are a standard item
// view's, so assistive technologies see every row, its cells and its check state.
#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QTableWidget>
#include <QVariant>

namespace quorvix {

// The header of a CBaseListCtrl: draws the check-all picture in the first section and toggles it
// when that section is clicked.
class CCheckHeadCtrl : public QHeaderView {
  Q_OBJECT

 public:
  explicit CCheckHeadCtrl(QWidget* parent = nullptr);

  void SetCheckImages(const QPixmap& unticked, const QPixmap& ticked, int margin);
  bool HasCheckBox() const { return !m_images[0].isNull(); }
  // Image 0 (unticked) or 1 (ticked).
  int GetCheckImage() const { return m_nImage; }
  void SetCheckImage(int image);

 signals:
  // The user clicked the box: the new state.
  void checkAllClicked(bool ticked);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  QPixmap m_images[2];
  int m_nMargin = 0;
  int m_nImage = 0;
};

class CBaseListCtrl : public QTableWidget {
  Q_OBJECT

 public:
  enum ExtendedStyle : unsigned {
    kGridLines = 0x1,
    kFullRowSelect = 0x2,
    kHeaderDragDrop = 0x4,
    kCheckBoxes = 0x8,
  };

  explicit CBaseListCtrl(QWidget* parent = nullptr);

  void SetExtendedStyle(unsigned style);
  unsigned GetExtendedStyle() const { return m_nStyle; }

  // Columns and rows, addressed by position as the list shows them.
  int InsertColumn(int column, const QString& heading, int width);
  // Inserts a row (clamped to the end) with the first cell's text; returns its position.
  int InsertItem(int row, const QString& text);
  bool SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  bool SetItemData(int row, const QVariant& data);
  QVariant GetItemData(int row) const;
  int GetItemCount() const { return rowCount(); }
  bool DeleteItem(int row);
  void DeleteAllItems();
  // The selected row, -1 when none.
  int GetSelectedItem() const;

  // Row check boxes (shown with kCheckBoxes).
  bool SetCheck(int row, bool checked);
  bool GetCheck(int row) const;

  // The check-all box in the first column's header, with the pictures of two resource ids and
  // `margin` pixels around the picture. Effective once; false when the pictures are missing or
  // it was enabled already.
  bool EnableHeaderCheckBox(int untickedId, int tickedId, int margin);
  bool EnableHeaderCheckBox(const QPixmap& unticked, const QPixmap& ticked, int margin);
  bool IsHeaderCheckBoxEnabled() const { return m_bHeaderCheckBox; }
  // Whether the header box shows ticked.
  bool IsHeaderChecked() const { return m_pHeader->GetCheckImage() == 1; }
  CCheckHeadCtrl* GetHeaderCtrl() const { return m_pHeader; }

 signals:
  // A row's check box changed (by the user, the header box or the program).
  void itemCheckChanged(int row, bool checked);

 private:
  QTableWidgetItem* EnsureItem(int row, int column);
  void OnItemChanged(QTableWidgetItem* item);
  void OnCheckAllClicked(bool ticked);
  void UpdateHeaderCheck();

  CCheckHeadCtrl* m_pHeader;
  unsigned m_nStyle = 0;
  bool m_bHeaderCheckBox = false;
  bool m_bBulkCheck = false;  // the header box is setting every row
};

}  // namespace quorvix
