// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/baselistctrl.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

#include "widgets/skinpictures.h"

namespace quorvix {
namespace {
// Where a row remembers the check state last reported, so text changes do not count as checks.
constexpr int kReportedCheckRole = Qt::UserRole + 0x51;
// The role under which SetItemData keeps the caller's value on a row's first cell;
// kReportedCheckRole sits at a different offset, so a stored value and the remembered check state
// never share a slot.
constexpr int kItemDataRole = Qt::UserRole;
}  // namespace

// Sections are made clickable so that sectionClicked fires at all; the check-all picture is drawn
// by paintSection below, not by the style.
CCheckHeadCtrl::CCheckHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The header flips its own picture first and then reports the new state.
  // CBaseListCtrl::OnCheckAllClicked sets the rows to match, and it keeps UpdateHeaderCheck quiet
  // while it does so.
  connect(this, &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
    // Only the first column carries the box; clicks on the others are not ours to handle.
    if (logicalIndex != 0 || !HasCheckBox()) return;
    // Toggles between the two pictures, e.g. 0 (unticked) becomes 1 (ticked), and the signal
    // carries true.
    SetCheckImage(m_nImage == 0 ? 1 : 0);
    emit checkAllClicked(m_nImage == 1);
  });
}

// A negative margin is clamped to 0, and the box starts unticked. updateGeometry is needed because
// sectionSizeFromContents now adds the picture's width to section 0.
void CCheckHeadCtrl::SetCheckImages(const QPixmap& unticked, const QPixmap& ticked, int margin) {
  m_images[0] = unticked;
  m_images[1] = ticked;
  m_nMargin = std::max(0, margin);
  m_nImage = 0;
  updateSection(0);
  updateGeometry();
}

// Any value other than 1 counts as unticked, e.g. 5 gives 0. An unchanged value returns without
// repainting.
void CCheckHeadCtrl::SetCheckImage(int image) {
  const int value = image == 1 ? 1 : 0;
  if (value == m_nImage) return;
  m_nImage = value;
  viewport()->update();
}

// For section 0 with a picture, the size grows by the picture plus a margin on each side. Example:
// a 16x16 picture with margin 3 adds 22 pixels of width and makes the height at least 20.
QSize CCheckHeadCtrl::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  if (logicalIndex == 0 && HasCheckBox()) {
    const QSize image = m_images[0].deviceIndependentSize().toSize();
    size.rwidth() += image.width() + 2 * m_nMargin;
    size.setHeight(std::max(size.height(), image.height() + 4));
  }
  return size;
}

// Other sections, and a header without pictures, are painted by the base. Section 0 is painted in
// three steps: the section background, then the picture, then the label moved to the right of the
// picture.
void CCheckHeadCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (logicalIndex != 0 || !HasCheckBox()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logicalIndex;
  option.text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  option.textAlignment = defaultAlignment();
  option.iconAlignment = Qt::AlignVCenter;
  const int visual = visualIndex(logicalIndex);
  // Tells the style which end of the header this section sits at, so its edges are drawn like the
  // neighbouring sections.
  option.position = count() == 1            ? QStyleOptionHeader::OnlyOneSection
                    : visual == 0           ? QStyleOptionHeader::Beginning
                    : visual == count() - 1 ? QStyleOptionHeader::End
                                            : QStyleOptionHeader::Middle;
  if (isEnabled()) option.state |= QStyle::State_Enabled;
  // The painter is saved and restored, so the caller gets it back as it was after both style calls
  // and the picture.
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  const QPixmap& image = m_images[m_nImage];
  const QSize imageSize = image.deviceIndependentSize().toSize();
  // The picture is centred vertically, e.g. a 24-pixel section and a 16-pixel picture put its top
  // 4 pixels below the section's top.
  const QRect imageRect(rect.left() + m_nMargin, rect.top() + (rect.height() - imageSize.height()) / 2,
                        imageSize.width(), imageSize.height());
  painter->drawPixmap(imageRect, image);
  // The label starts one margin after the picture, e.g. left + 3 + 16 + 3 with margin 3 and a
  // 16-pixel picture.
  option.rect.setLeft(imageRect.right() + 1 + m_nMargin);
  style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
  painter->restore();
}

// The check header replaces the default one. Rows get a fixed height of the font's height plus 6.
// Cell edits are off, so text changes come only from the program.
CBaseListCtrl::CBaseListCtrl(QWidget* parent) : QTableWidget(parent), m_pHeader(new CCheckHeadCtrl(this)) {
  setHorizontalHeader(m_pHeader);
  m_pHeader->setStretchLastSection(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);
  // itemChanged is the only route by which row check changes reach itemCheckChanged; see
  // OnItemChanged.
  connect(this, &QTableWidget::itemChanged, this, &CBaseListCtrl::OnItemChanged);
  connect(m_pHeader, &CCheckHeadCtrl::checkAllClicked, this, &CBaseListCtrl::OnCheckAllClicked);
  // Adding or removing rows can change whether every row is checked, so the header tick is
  // recomputed.
  connect(model(), &QAbstractItemModel::rowsInserted, this, &CBaseListCtrl::UpdateHeaderCheck);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, &CBaseListCtrl::UpdateHeaderCheck);
}

// Grid, selection mode and header dragging follow the flags on every call. Row boxes are touched
// only when the kCheckBoxes bit actually changes, so setting the same flags again keeps the rows'
// check states.
void CBaseListCtrl::SetExtendedStyle(unsigned style) {
  const bool hadChecks = m_nStyle & kCheckBoxes;
  m_nStyle = style;
  setShowGrid(style & kGridLines);
  setSelectionBehavior(style & kFullRowSelect ? QAbstractItemView::SelectRows
                                              : QAbstractItemView::SelectItems);
  m_pHeader->setSectionsMovable(style & kHeaderDragDrop);
  // Without this the first section, the one carrying the check-all box, would stay in place while
  // the others move.
  m_pHeader->setFirstSectionMovable(style & kHeaderDragDrop);
  // Turning boxes on gives every row an unchecked box and a remembered state of false. Turning
  // them off clears the check state so the box disappears. Signals are blocked, so the switch
  // reports no row check changes.
  if (static_cast<bool>(style & kCheckBoxes) != hadChecks) {
    for (int row = 0; row < rowCount(); ++row) {
      QTableWidgetItem* item = EnsureItem(row, 0);
      const QSignalBlocker block(this);
      if (style & kCheckBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kReportedCheckRole, false);
      } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(Qt::CheckStateRole, QVariant());
      }
    }
    UpdateHeaderCheck();
  }
}

// The position is clamped, e.g. -3 becomes 0 and 10 in a two-column list becomes 2; the position
// actually used is returned.
int CBaseListCtrl::InsertColumn(int column, const QString& heading, int width) {
  column = std::clamp(column, 0, columnCount());
  insertColumn(column);
  auto* header = new QTableWidgetItem(heading);
  setHorizontalHeaderItem(column, header);
  setColumnWidth(column, width);
  return column;
}

// The row position is clamped like InsertColumn's. An empty list gets a first column so the text
// has a cell. The cell is enabled and selectable but not editable.
int CBaseListCtrl::InsertItem(int row, const QString& text) {
  row = std::clamp(row, 0, rowCount());
  if (columnCount() == 0) insertColumn(0);
  insertRow(row);
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // A new row starts unchecked and remembers false, so its first real tick counts as a change.
  if (m_nStyle & kCheckBoxes) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(kReportedCheckRole, false);
  }
  {
    // Putting the cell in place fires no itemCheckChanged. The header is then recomputed
    // explicitly, because a new unchecked row unticks a ticked header.
    const QSignalBlocker block(this);
    setItem(row, 0, item);
  }
  UpdateHeaderCheck();
  return row;
}

// Returns the existing cell, or creates an empty one with the same flags InsertItem uses, without
// firing itemChanged. It does no range check; every caller checks first.
QTableWidgetItem* CBaseListCtrl::EnsureItem(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const QSignalBlocker block(this);
    setItem(row, column, cell);
  }
  return cell;
}

bool CBaseListCtrl::SetItemText(int row, int column, const QString& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
  // setText fires itemChanged, but OnItemChanged drops it because the remembered check state still
  // matches.
  EnsureItem(row, column)->setText(text);
  return true;
}

QString CBaseListCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

// Signals are blocked, so storing data never reaches OnItemChanged.
bool CBaseListCtrl::SetItemData(int row, const QVariant& data) {
  if (row < 0 || row >= rowCount()) return false;
  const QSignalBlocker block(this);
  EnsureItem(row, 0)->setData(kItemDataRole, data);
  return true;
}

QVariant CBaseListCtrl::GetItemData(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell ? cell->data(kItemDataRole) : QVariant();
}

// removeRow fires rowsRemoved, which keeps the header tick in line.
bool CBaseListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= rowCount()) return false;
  removeRow(row);
  return true;
}

// Removes every row. The empty list then leaves the header unticked, because UpdateHeaderCheck
// counts an empty list as not all checked.
void CBaseListCtrl::DeleteAllItems() {
  setRowCount(0);
}

// Returns the row of the first selected cell. With full-row selection all selected cells share one
// row, so that is the row.
int CBaseListCtrl::GetSelectedItem() const {
  const QList<QTableWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : selected.front()->row();
}

// Returns false without kCheckBoxes. A real change goes through itemChanged and OnItemChanged, so
// the program's checks are reported too.
bool CBaseListCtrl::SetCheck(int row, bool checked) {
  if (row < 0 || row >= rowCount() || !(m_nStyle & kCheckBoxes)) return false;
  EnsureItem(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return true;
}

// A row without a first cell counts as unchecked.
bool CBaseListCtrl::GetCheck(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell && cell->checkState() == Qt::Checked;
}

// Loads both pictures by id and hands them to the overload below, which makes the same checks.
bool CBaseListCtrl::EnableHeaderCheckBox(int untickedId, int tickedId, int margin) {
  return EnableHeaderCheckBox(LoadResourceImage(untickedId), LoadResourceImage(tickedId), margin);
}

// Works only once, and only with both pictures present. It then sets the tick at once to match the
// rows already there.
bool CBaseListCtrl::EnableHeaderCheckBox(const QPixmap& unticked, const QPixmap& ticked, int margin) {
  if (m_bHeaderCheckBox || unticked.isNull() || ticked.isNull()) return false;
  m_bHeaderCheckBox = true;
  m_pHeader->SetCheckImages(unticked, ticked, margin);
  UpdateHeaderCheck();
  return true;
}

// Only first-column cells that have a box are considered. A change counts when the check state
// differs from the remembered one, or when nothing has been remembered yet.
void CBaseListCtrl::OnItemChanged(QTableWidgetItem* cell) {
  if (!cell || cell->column() != 0 || !(cell->flags() & Qt::ItemIsUserCheckable)) return;
  const bool checked = cell->checkState() == Qt::Checked;
  if (cell->data(kReportedCheckRole).toBool() == checked && cell->data(kReportedCheckRole).isValid()) return;
  {
    const QSignalBlocker block(this);
    // The remembered state is written with signals blocked; otherwise this setData would fire
    // itemChanged again and re-enter this method.
    cell->setData(kReportedCheckRole, checked);
  }
  // During a check-all the header was already set by the click, so it is not recomputed for each
  // row. The signal is still emitted for each row that changed.
  if (!m_bBulkCheck) UpdateHeaderCheck();
  emit itemCheckChanged(cell->row(), checked);
}

// m_bBulkCheck is on for the whole loop, so each SetCheck's OnItemChanged skips UpdateHeaderCheck.
// Rows already in the clicked state fire nothing.
void CBaseListCtrl::OnCheckAllClicked(bool ticked) {
  if (!(m_nStyle & kCheckBoxes)) return;
  m_bBulkCheck = true;
  for (int row = 0; row < rowCount(); ++row) SetCheck(row, ticked);
  m_bBulkCheck = false;
}

// The header is ticked only when there is at least one row and every row is checked. Example: 3
// rows with row 1 unchecked stop the loop at row 1 and untick the header.
void CBaseListCtrl::UpdateHeaderCheck() {
  if (!m_bHeaderCheckBox || m_bBulkCheck) return;
  bool all = rowCount() > 0;
  for (int row = 0; all && row < rowCount(); ++row) all = GetCheck(row);
  m_pHeader->SetCheckImage(all ? 1 : 0);
}

}  // namespace quorvix
