// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/naslistbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "common/langstring.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "console/vantorixapp.h"
#include "kernel/naskernel.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

constexpr int kItemHeight = 46;
constexpr int kVisibleRows = 9;
constexpr int kPageRole = Qt::UserRole + 1;
enum Tile { kTileActive, kTileHover, kTilePressed, kTileNormal };

const QColor kHoverText(0x11, 0x85, 0xD3);

}  // namespace

// Rows are drawn by the list itself; the delegate only sizes them and hands the painting over.
class CNasListBox::CItemDelegate : public QStyledItemDelegate {
 public:
  explicit CItemDelegate(CNasListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() < 0) return;
    // Full width: the tile spans the row whatever the item view computed for its text.
    QRect rect = option.rect;
    rect.setLeft(0);
    rect.setWidth(m_list.viewport()->width());
    m_list.DrawItem(painter, rect, index.row());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {m_list.viewport()->width(), m_list.GetItemHeight()};
  }

 private:
  CNasListBox& m_list;
};

CNasListBox::CNasListBox(CNasKernel& kernel, CNasPropSheet& owner, QWidget* parent)
    : QListWidget(parent), m_kernel(kernel), m_owner(owner) {
  setItemDelegate(new CItemDelegate(*this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setDragEnabled(false);
  setTabKeyNavigation(false);
  // The scroll bar on the left, as the design has it; rows are drawn the same either way.
  setLayoutDirection(Qt::RightToLeft);
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(LoadLangString(textid::kServer));
  m_boldFont = font();
  m_boldFont.setWeight(QFont::DemiBold);  // 600
  connect(this, &QListWidget::itemSelectionChanged, this, &CNasListBox::OnSelectionChanged);
}

CNasListBox::~CNasListBox() = default;

int CNasListBox::GetItemHeight() const {
  return ScaleSize(kItemHeight);
}

int CNasListBox::InsertPosition(const QStringList& titles, const QString& title) {
  QStringList keys;
  keys.reserve(titles.size());
  for (const QString& listed : titles) keys.append(listed.toUpper());
  return KeyPosition(keys, title.toUpper());
}

int CNasListBox::KeyPosition(const QStringList& keys, const QString& key) {
  int position = 0;
  for (int i = 0; i < keys.size(); ++i) {
    // QString's operator< compares UTF-16 code units, as the design's ordinal comparison does.
    if (keys[i] < key) position = i + 1;
  }
  return position;
}

int CNasListBox::InsertPage(CNasPropPage* page) {
  if (!page || page->GetKind() != CNasPropPage::kServerPage || m_items.count(page) != 0) return -1;
  // The keys are kept beside the items, so an insertion upper-cases one title, not the list.
  const QString key = page->GetTitle().toUpper();
  const int row = KeyPosition(m_keys, key);
  auto* entry = new QListWidgetItem(page->GetTitle());
  entry->setData(kPageRole, QVariant::fromValue(static_cast<void*>(page)));
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  m_bSettingSel = true;
  insertItem(row, entry);
  m_bSettingSel = false;
  m_keys.insert(row, key);
  m_items.emplace(page, entry);
  if (m_nHover >= row) ++m_nHover;
  return row;
}

bool CNasListBox::RemovePage(CNasPropPage* page) {
  const int row = FindPage(page);
  if (row < 0) return false;
  m_bSettingSel = true;
  delete takeItem(row);
  m_bSettingSel = false;
  m_keys.removeAt(row);
  m_items.erase(page);
  m_rowPictures.erase(page);
  if (m_nHover == row)
    m_nHover = -1;
  else if (m_nHover > row)
    --m_nHover;
  // A list scrolled to its end keeps nine full rows in view.
  if (count() >= kVisibleRows + 1 && count() < GetTopIndex() + kVisibleRows)
    verticalScrollBar()->setValue(count() - kVisibleRows);
  return true;
}

int CNasListBox::FindPage(const CNasPropPage* page) const {
  const auto it = m_items.find(page);
  return it == m_items.end() ? -1 : row(it->second);
}

CNasPropPage* CNasListBox::GetPage(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? static_cast<CNasPropPage*>(entry->data(kPageRole).value<void*>()) : nullptr;
}

void CNasListBox::UpdateItemText(const CNasPropPage* page) {
  const int at = FindPage(page);
  if (QListWidgetItem* entry = item(at); entry && entry->text() != page->GetTitle()) {
    entry->setText(page->GetTitle());
    m_keys[at] = page->GetTitle().toUpper();
  }
}

int CNasListBox::GetCurSel() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

void CNasListBox::SetCurSel(int row) {
  m_bSettingSel = true;
  if (row < 0 || row >= count()) {
    clearSelection();
    setCurrentItem(nullptr);
  } else {
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
  }
  m_bSettingSel = false;
}

int CNasListBox::GetTopIndex() const {
  // Scrolling goes by whole rows: the bar's value is the top row.
  return verticalScrollBar()->value();
}

void CNasListBox::Redraw() {
  viewport()->repaint();
}

void CNasListBox::SetRedraw(bool redraw) {
  if (redraw != m_bFrozen) return;
  if (!redraw) {
    // What the list shows now stands in for it until drawing resumes: the rows in view with
    // their kept pictures (drawn only for rows that changed since the last paint).
    executeDelayedItemsLayout();
    m_frozenRows.clear();
    const qreal dpr = viewport()->devicePixelRatioF();
    for (int row = GetTopIndex(); row < count(); ++row) {
      const QRect rect = RowRect(row);
      if (rect.top() >= viewport()->height()) break;
      if (!rect.isEmpty()) m_frozenRows.push_back({rect, RowPicture(row, rect.size(), dpr)});
    }
    m_bFrozen = true;
    return;
  }
  m_bFrozen = false;
  m_frozenRows.clear();
  viewport()->update();
}

void CNasListBox::OnSelectionChanged() {
  if (m_bSettingSel) return;
  const int row = GetCurSel();
  if (row >= 0) emit selChange(row);
}

int CNasListBox::RowAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  return index.isValid() ? index.row() : -1;
}

QRect CNasListBox::RowRect(int row) const {
  const QListWidgetItem* entry = item(row);
  if (!entry) return {};
  // Full width: the tile spans the row whatever the item view computed for its text.
  QRect rect = visualItemRect(entry);
  rect.setLeft(0);
  rect.setWidth(viewport()->width());
  return rect;
}

void CNasListBox::UpdateRow(int row) {
  if (item(row)) viewport()->update(RowRect(row));
}

void CNasListBox::SetHover(int row) {
  if (row == m_nHover) return;
  const int old = m_nHover;
  m_nHover = row;
  UpdateRow(old);
  UpdateRow(row);
}

void CNasListBox::mouseMoveEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  SetHover(RowAt(event->position().toPoint()));
  // Dragging with the button down moves the selection along, as a list box does.
  if (event->buttons() & Qt::LeftButton) {
    if (RowAt(event->position().toPoint()) >= 0) QListWidget::mouseMoveEvent(event);
  }
}

void CNasListBox::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  // Only a left press on a server row counts: empty space never changes the selection.
  if (event->button() != Qt::LeftButton || row < 0) {
    event->accept();
    return;
  }
  m_bPressed = true;
  UpdateRow(row);
  QListWidget::mousePressEvent(event);
}

void CNasListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const bool wasPressed = m_bPressed;
  m_bPressed = false;
  const int row = RowAt(event->position().toPoint());
  if (wasPressed) UpdateRow(m_nHover);
  if (row < 0) {
    event->accept();
    return;
  }
  UpdateRow(row);
  QListWidget::mouseReleaseEvent(event);
}

void CNasListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || row < 0) {
    event->accept();
    return;
  }
  emit itemDoubleClick(row);
  QListWidget::mouseDoubleClickEvent(event);
}

void CNasListBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down) {
    // No type-ahead and no other movement; the key goes on to the window.
    event->ignore();
    return;
  }
  if (count() == 0) return;
  const int current = GetCurSel();
  int target = current;
  if (current < 0)
    target = 0;
  else if (key == Qt::Key_Up)
    target = std::max(0, current - 1);
  else
    target = std::min(count() - 1, current + 1);  // Down on the last row stays
  if (target == current) return;
  setCurrentRow(target, QItemSelectionModel::ClearAndSelect);
  scrollToItem(item(target));
}

bool CNasListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) {
    if (m_nHover >= 0) {
      const int old = m_nHover;
      m_nHover = -1;
      UpdateRow(old);
    }
  }
  return QListWidget::viewportEvent(event);
}

void CNasListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  m_background = QPixmap();
  // Rows are as wide as the viewport, which the scroll bar narrows when it comes.
  doItemsLayout();
}

void CNasListBox::paintEvent(QPaintEvent* event) {
  if (m_background.isNull() || m_background.deviceIndependentSize().toSize() != viewport()->size())
    LoadResourceImage(m_background, GetSkinImageId(kSlotListBackground), viewport()->width(),
                      viewport()->height());
  {
    QPainter painter(viewport());
    if (m_background.isNull())
      painter.fillRect(viewport()->rect(), Qt::white);
    else
      painter.drawPixmap(viewport()->rect(), m_background);
    if (m_bFrozen) {
      for (const T_FROZEN_ROW& row : m_frozenRows) painter.drawPixmap(row.rect.topLeft(), row.picture);
      return;
    }
  }
  QListWidget::paintEvent(event);
  // Only the pictures of rows in view are kept (known after a paint of the whole view).
  if (!QRegion(viewport()->rect()).subtracted(event->region()).isEmpty()) return;
  for (auto it = m_rowPictures.begin(); it != m_rowPictures.end();) {
    if (it->second.bUsed) {
      it->second.bUsed = false;
      ++it;
    } else {
      it = m_rowPictures.erase(it);
    }
  }
}

void CNasListBox::EnsurePictures(const QSize& itemSize) const {
  if (m_pictureItemSize == itemSize && !m_tiles[kTileNormal].isNull()) return;
  m_pictureItemSize = itemSize;
  m_rowPictures.clear();
  const int tileSlots[4] = {kSlotTileActive, kSlotTileHover, kSlotTilePressed, kSlotTileNormal};
  // Tiles are drawn from their source at the row's size: stretched, and still sharp.
  for (int i = 0; i < 4; ++i)
    LoadResourceImage(m_tiles[i], GetSkinImageId(tileSlots[i]), itemSize.width(), itemSize.height());
  const int statusSlots[3] = {kSlotStatusUninitialized, kSlotStatusNotReady, kSlotStatusReady};
  for (int i = 0; i < 3; ++i)
    LoadResourceImage(m_status[i], GetSkinImageId(statusSlots[i]), ScaleSize(29), ScaleSize(25));
  LoadResourceImage(m_arrow, GetSkinImageId(kSlotListArrow), 0, 0);
}

void CNasListBox::DrawItem(QPainter* painter, const QRect& rect, int row) const {
  if (rect.isEmpty()) return;
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QPixmap picture = RowPicture(row, rect.size(), dpr);
  if (!picture.isNull()) painter->drawPixmap(rect.topLeft(), picture);
}

QPixmap CNasListBox::RowPicture(int row, const QSize& size, qreal dpr) const {
  const CNasPropPage* page = GetPage(row);
  if (!page || page->GetKind() != CNasPropPage::kServerPage || size.isEmpty()) return {};
  EnsurePictures(size);

  const bool active = m_owner.GetActivePage() == page;
  const bool hover = row == m_nHover;
  const Tile tile = active                  ? kTileActive
                    : (m_bPressed && hover) ? kTilePressed
                    : hover                 ? kTileHover
                                            : kTileNormal;
  T_NAS_CONF nas{};
  const int status =
      m_kernel.FindNasConf(page->GetHostId().toStdString(), nas) ? NasStatus(nas) : kNasStatusNotReady;

  // The row is drawn off screen, so it never flickers while it is built up, and the picture is
  // kept: a row that looks as it did is copied, not drawn again.
  T_ROW_PICTURE& kept = m_rowPictures[page];
  kept.bUsed = true;
  if (kept.picture.isNull() || kept.title != page->GetTitle() || kept.nStatus != status ||
      kept.nTile != tile || kept.size != size || kept.dpr != dpr) {
    kept.title = page->GetTitle();
    kept.nStatus = status;
    kept.nTile = tile;
    kept.size = size;
    kept.dpr = dpr;
    kept.picture = DrawRow(size, dpr, page->GetTitle(), status, tile);
  }
  return kept.picture;
}

QPixmap CNasListBox::DrawRow(const QSize& size, qreal dpr, const QString& title, int status, int tile) const {
  QPixmap buffer(size * dpr);
  buffer.setDevicePixelRatio(dpr);
  buffer.fill(Qt::transparent);
  QPainter q(&buffer);
  q.setLayoutDirection(Qt::LeftToRight);
  const bool active = tile == kTileActive;
  const bool hover = tile == kTileHover || tile == kTilePressed;
  const QRect local(QPoint(0, 0), size);
  q.drawPixmap(local, m_tiles[tile]);

  const QPixmap& icon = status == kNasStatusUninitialized ? m_status[0]
                        : status == kNasStatusReady       ? m_status[2]
                                                          : m_status[1];
  q.drawPixmap(QRect(ScaleSize(7), ScaleSize(12), ScaleSize(29), ScaleSize(25)), icon);

  q.setFont(m_boldFont);
  q.setPen(active ? QColor(Qt::white) : hover ? kHoverText : QColor(Qt::black));
  const int left = ScaleSize(29) + 2 * ScaleSize(7);
  const QRect text(left, 0, std::max(0, local.width() - ScaleSize(29) - left), local.height());
  const QString name = QFontMetrics(m_boldFont).elidedText(title, Qt::ElideRight, text.width());
  q.drawText(text, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, name);

  if (active && !m_arrow.isNull()) {
    const QSize arrow = m_arrow.deviceIndependentSize().toSize();
    q.drawPixmap(QRect(QPoint(local.width() - arrow.width(), 0), arrow), m_arrow);
  }
  q.end();
  return buffer;
}

}  // namespace quorvix
