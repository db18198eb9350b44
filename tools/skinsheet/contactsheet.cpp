// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/skinsheet/contactsheet.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <vector>

#include "widgets/skinpictures.h"

namespace {

// Indexed by display class 0 to kDisplayClassCount - 1; the count must match the three factors
// listed.
constexpr std::array<double, kDisplayClassCount> kScaleFactor = {1.0, 1.1, 1.2};

// The console's geometry rule: a base pixel value times the class's factor, truncated.
int Scale(int displayClass, int n) {
  // The 1e-9 keeps a product that should be whole, but falls just below it in floating point, from
  // truncating one lower. Examples: Scale(1, 46) = 50.6 → 50; Scale(2, 961) = 1153.2 → 1153.
  return static_cast<int>(n * kScaleFactor[displayClass] + 1e-9);
}

// Labels indexed by slot number, so their order has to follow slot order; a slot outside the table
// gets an empty label.
const char* SlotName(int slot) {
  static const char* const kNames[kSkinSlotCount] = {"uninitialised prompt",
                                                     "check box off",
                                                     "check box on",
                                                     "firmware browse",
                                                     "warning mark",
                                                     "init button normal",
                                                     "init button hot",
                                                     "init button pressed",
                                                     "main background",
                                                     "Scan normal",
                                                     "Scan hot",
                                                     "Scan disabled",
                                                     "Scan pressed",
                                                     "Configuration normal",
                                                     "Configuration hot",
                                                     "Configuration disabled",
                                                     "Configuration pressed",
                                                     "Open normal",
                                                     "Open hot",
                                                     "Open disabled",
                                                     "Open pressed",
                                                     "Connect normal",
                                                     "Connect hot",
                                                     "Connect disabled",
                                                     "Connect pressed",
                                                     "Action normal",
                                                     "Action hot",
                                                     "Action disabled",
                                                     "Action pressed",
                                                     "logo",
                                                     "list background",
                                                     "tile active",
                                                     "tile hover",
                                                     "tile pressed",
                                                     "tile normal",
                                                     "status Uninitialized",
                                                     "status Unknown, Not Ready",
                                                     "status Ready",
                                                     "active item arrow",
                                                     "model QV-K10",
                                                     "model QV-K20 (default)",
                                                     "model QV-K30",
                                                     "model QV-K40",
                                                     "model QV-K50",
                                                     "model QV-K60",
                                                     "step done",
                                                     "step failed",
                                                     "busy 1",
                                                     "busy 2",
                                                     "busy 3",
                                                     "busy 4",
                                                     "busy 5",
                                                     "busy 6",
                                                     "busy 7",
                                                     "busy 8",
                                                     "host-name page",
                                                     "password page"};
  return slot >= 0 && slot < kSkinSlotCount ? kNames[slot] : "";
}

// Members are listed in display order, not numeric order: the server list puts 38 between 34 and
// 35.
struct Group {
  const char* title;
  std::vector<int> members;
};

// Each slot from 0 to 56 appears in exactly one group, so the sheet shows every named slot once.
const std::vector<Group>& Groups() {
  static const std::vector<Group> kGroups = {
      {"Main view", {8, 29}},
      {"Toolbar: Scan", {9, 10, 11, 12}},
      {"Toolbar: Open", {17, 18, 19, 20}},
      {"Toolbar: Connect", {21, 22, 23, 24}},
      {"Toolbar: Configuration", {13, 14, 15, 16}},
      {"Toolbar: Action", {25, 26, 27, 28}},
      {"Server list", {30, 31, 32, 33, 34, 38, 35, 36, 37}},
      {"Server models", {39, 40, 41, 42, 43, 44}},
      {"Initialisation", {0, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54}},
      {"Configuration pages and marks", {55, 56, 4, 3, 5, 6, 7, 1, 2}},
  };
  return kGroups;
}

// Nearest-neighbour enlargement, so each source pixel becomes a solid block.
QImage Zoomed(const QImage& image, int factor) {
  return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The sans-serif style hint picks a substitute when the named family is not installed.
QFont SheetFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

struct Cell {
  int slot;
  int id;
  QImage picture;
  QImage zoom;  // null when the picture is large enough to judge at 1:1
  // Whole frame size: the body plus 6 px padding on each side and the label band.
  QSize size;
};

// Sheet layout in pixels: outer margin, gap between cells and rows, height of a cell's two-line
// label.
constexpr int kMargin = 24;
constexpr int kGap = 16;
constexpr int kLabelHeight = 34;

// A missing picture gets a 120×40 body, where DrawCell writes MISSING. A picture whose longest
// side is at most 75 also gets a copy zoomed ×5 (up to 30 px) or ×3, placed 10 px to its right.
// Example: a 24×24 picture zooms to 120×120, the body is 154×120, and the cell is max(154, 200) +
// 12 = 212 wide and 120 + 12 + 34 = 166 high.
Cell MakeCell(int slot, int displayClass, const QString& svgDir) {
  Cell cell{slot, GetSkinImageId(slot, displayClass), {}, {}, {}};
  cell.picture = RenderSkinImage(cell.id, {}, 1.0, svgDir);
  QSize body = cell.picture.isNull() ? QSize(120, 40) : cell.picture.size();
  if (!cell.picture.isNull() && std::max(body.width(), body.height()) <= 75) {
    const int factor = std::max(body.width(), body.height()) <= 30 ? 5 : 3;
    cell.zoom = Zoomed(cell.picture, factor);
    body = QSize(body.width() + 10 + cell.zoom.width(), std::max(body.height(), cell.zoom.height()));
  }
  // The 200 px minimum leaves room for the label text; the 12 is DrawCell's 6 px inset on both
  // sides.
  cell.size = QSize(std::max(body.width(), 200) + 12, body.height() + 12 + kLabelHeight);
  return cell;
}

// White ground with 8 px light squares; each 8 px row shifts its start by 8, giving a checkerboard
// behind transparent pixels. Squares are clipped to r.
void DrawChecker(QPainter& p, const QRect& r) {
  p.fillRect(r, QColor(0xFF, 0xFF, 0xFF));
  const QColor dark(0xEC, 0xEE, 0xF0);
  for (int y = r.top(); y <= r.bottom(); y += 8) {
    for (int x = r.left() + (((y - r.top()) / 8) % 2) * 8; x <= r.right(); x += 16) {
      p.fillRect(QRect(x, y, 8, 8).intersected(r), dark);
    }
  }
}

void DrawCell(QPainter& p, const Cell& cell, QPoint at) {
  const QRect frame(at, cell.size);
  p.fillRect(frame, QColor(0xFA, 0xFB, 0xFC));
  p.setPen(QColor(0xD0, 0xD6, 0xDC));
  // Shrunk by one so the one-pixel outline stays inside the frame.
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  QPoint pos = at + QPoint(6, 6);
  if (cell.picture.isNull()) {
    p.setPen(Qt::red);
    p.setFont(SheetFont(12, true));
    p.drawText(QRect(pos, QSize(120, 40)), Qt::AlignCenter, QStringLiteral("MISSING"));
  } else {
    DrawChecker(p, QRect(pos, cell.picture.size()));
    p.drawImage(pos, cell.picture);
    if (!cell.zoom.isNull()) {
      const QPoint zpos = pos + QPoint(cell.picture.width() + 10, 0);
      DrawChecker(p, QRect(zpos, cell.zoom.size()));
      p.drawImage(zpos, cell.zoom);
    }
  }
  // The label band is the bottom kLabelHeight pixels: a 15 px line with the slot number and name,
  // then a 14 px line with the id and its size.
  const int textTop = frame.bottom() - kLabelHeight + 2;
  p.setPen(QColor(0x22, 0x2B, 0x33));
  p.setFont(SheetFont(11, true));
  p.drawText(QRect(at.x() + 6, textTop, frame.width() - 12, 15), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1  %2").arg(cell.slot).arg(QString::fromLatin1(SlotName(cell.slot))));
  p.setPen(QColor(0x5A, 0x66, 0x72));
  p.setFont(SheetFont(10));
  // The size the skin table reports for the id, shown next to it.
  const QSize own = SkinImageSize(cell.id);
  p.drawText(QRect(at.x() + 6, textTop + 15, frame.width() - 12, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("id %1 \u00b7 %2\u00d7%3").arg(cell.id).arg(own.width()).arg(own.height()));
}

// Server rows of the scene: name, status and the look the row shows.
struct SceneRow {
  const char* name;
  int status;  // 0 Unknown, 1 Uninitialized, 2 Not Ready, 3 Ready
  // Selects the tile picture and the name colour for the row.
  enum Look { kNormal, kActive, kHover, kPressed } look;
};

// Renders the picture the slot uses for display class displayClass; size is passed through to
// RenderSkinImage.
QImage Picture(int slot, int displayClass, const QString& svgDir, QSize size = {}) {
  return RenderSkinImage(GetSkinImageId(slot, displayClass), size, 1.0, svgDir);
}

// Tiles are stretched over the item without smoothing, as the list draws them.
QImage Stretched(const QImage& image, QSize size) {
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Each row is painted into its own transparent buffer the size of the item, so nothing spills
// outside it, then composited onto the list; rows stack one scaled item height apart. Status 0 and
// 2 share the not-ready icon. Text runs from 29 + 2·7 (scaled) to 29 (scaled) short of the right
// edge: with a 194 px list at class 0 that is x 43, 122 px wide, elided to fit.
void DrawServerList(QPainter& p, int c, QRect list, const QString& svgDir) {
  static const SceneRow kRows[] = {
      {"Archive", 3, SceneRow::kNormal},    {"backup-01", 3, SceneRow::kActive},
      {"MediaVault", 1, SceneRow::kNormal}, {"nas-office", 2, SceneRow::kHover},
      {"Studio", 0, SceneRow::kNormal},     {"team-share-with-a-long-name", 3, SceneRow::kPressed},
  };
  p.drawImage(list, Picture(kSlotListBackground, c, svgDir));  // stretched over the client area
  const int itemHeight = Scale(c, 46);
  QFont bold = SheetFont(Scale(c, 13));
  bold.setWeight(QFont::DemiBold);
  int y = list.top();
  for (const auto& row : kRows) {
    const QRect item(list.left(), y, list.width(), itemHeight);
    QImage buffer(item.size(), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    QPainter q(&buffer);
    const int tileSlot = row.look == SceneRow::kActive    ? kSlotTileActive
                         : row.look == SceneRow::kPressed ? kSlotTilePressed
                         : row.look == SceneRow::kHover   ? kSlotTileHover
                                                          : kSlotTileNormal;
    q.drawImage(0, 0, Stretched(Picture(tileSlot, c, svgDir), item.size()));
    const int iconSlot = row.status == 1   ? kSlotStatusUninitialized
                         : row.status == 3 ? kSlotStatusReady
                                           : kSlotStatusNotReady;
    // Icons are drawn at the scaled size; rendering them there keeps them sharp.
    q.drawImage(Scale(c, 7), Scale(c, 12), Picture(iconSlot, c, svgDir, {Scale(c, 29), Scale(c, 25)}));
    q.setFont(bold);
    q.setPen(row.look == SceneRow::kActive                                    ? QColor(Qt::white)
             : row.look == SceneRow::kHover || row.look == SceneRow::kPressed ? QColor(0x11, 0x85, 0xD3)
                                                                              : QColor(Qt::black));
    const int left = Scale(c, 29) + 2 * Scale(c, 7);
    const QRect text(left, 0, item.width() - Scale(c, 29) - left, item.height());
    q.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(QString::fromLatin1(row.name), Qt::ElideRight, text.width()));
    if (row.look == SceneRow::kActive) {
      const QImage arrow = Picture(kSlotListArrow, c, svgDir);
      // The arrow sits flush with the right edge at the top of the active row.
      q.drawImage(item.width() - arrow.width(), 0, arrow);
    }
    q.end();
    p.drawImage(item.topLeft(), buffer);
    y += itemHeight;
  }
}

// Draws two framed boxes, System and Network, whose headers are filled with the page colour so
// they cut into the top edge of the frame; a model picture and eight label/value rows sit in the
// System box, and an empty white table sits in the Network box.
void DrawInfoPage(QPainter& p, int c, QRect page, const QString& svgDir) {
  p.fillRect(page, QColor(0xF0, 0xF0, 0xF0));
  p.setPen(QColor(0xA1, 0xA1, 0xA1));
  const QPoint o = page.topLeft();
  // Corners are scaled separately, so the frame spans scaled (35, 20) to scaled (700, 230), with
  // both corners included.
  const QRect system(o + QPoint(Scale(c, 35), Scale(c, 20)), o + QPoint(Scale(c, 700), Scale(c, 230)));
  const int netTop = Scale(c, 230) + Scale(c, 23);
  const QRect network(o + QPoint(Scale(c, 35), netTop), o + QPoint(Scale(c, 700), netTop + Scale(c, 142)));
  p.drawRect(system);
  p.drawRect(network);
  QFont header = SheetFont(Scale(c, 16));
  QFontMetrics hm(header);
  const auto drawHeader = [&](const QString& text, QPoint at) {
    // The header box is the text advance plus two line heights wide, leaving one line height of
    // space on each side of the centred text.
    const QRect r(at, QSize(hm.horizontalAdvance(text) + 2 * hm.height(), hm.height()));
    p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
    p.setFont(header);
    p.setPen(QColor(0x1E, 0x1E, 0x1E));
    p.drawText(r, Qt::AlignCenter, text);
    return r;
  };
  const QRect sh = drawHeader(QStringLiteral("System"), o + QPoint(Scale(c, 45), Scale(c, 15)));
  drawHeader(QStringLiteral("Network"), o + QPoint(Scale(c, 45), Scale(c, 230) + Scale(c, 23) - 5));
  // The model picture sits 5 px below the System header box.
  p.drawImage(QPoint(o.x() + Scale(c, 40), sh.bottom() + 5), Picture(kSlotModelDefault, c, svgDir));

  QFont font = SheetFont(Scale(c, 13));
  p.setFont(font);
  // Rows are line height plus 4, capped at 24 so larger classes keep the eight rows within the
  // box.
  const int rowHeight = std::min(QFontMetrics(font).height() + 4, 24);
  static const char* const kLabels[][2] = {
      {"Server Name:", "backup-01"}, {"Status:", "Ready"},
      {"Model:", "QV-K20"},          {"Processor:", "ARMv8 4-core 1.7 GHz"},
      {"Memory:", "2048MB"},         {"Serial Number:", "QVK20A1B2C3D"},
      {"Hyvex Version:", "4.2.1"},   {"Uptime:", "12 days 4 hours"}};
  int y = o.y() + Scale(c, 32);
  for (const auto& label : kLabels) {
    p.setPen(QColor(0x30, 0x30, 0x30));
    // Label column 117 px and value column 348 px wide; these widths are not scaled.
    p.drawText(QRect(o.x() + Scale(c, 266), y, 117, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, label[0]);
    p.drawText(QRect(o.x() + Scale(c, 266) + 117, y, 348, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               label[1]);
    y += rowHeight + 5;
  }
  // Inset 15 px from the Network frame's left edge and 10 px below its scaled top, 70 px narrower
  // and 42 px shorter than the frame.
  const QRect table(o + QPoint(Scale(c, 35) + 15, Scale(c, 20) + Scale(c, 230) + Scale(c, 23) + 10),
                    QSize(Scale(c, 700) - 70, Scale(c, 142) - 42));
  p.fillRect(table, Qt::white);
  p.setPen(QColor(0xC8, 0xC8, 0xC8));
  p.drawRect(table.adjusted(0, 0, -1, -1));
}

}  // namespace

// Layout runs first and only records positions, because the sheet's height is known only after
// every row has wrapped; painting follows in a second pass. An out-of-range class gives a null
// image.
QImage RenderContactSheet(int displayClass, const QString& svgDir) {
  if (displayClass < 0 || displayClass >= kDisplayClassCount) return {};
  struct Placed {
    Cell cell;
    QPoint at;
  };
  std::vector<Placed> placed;
  std::vector<std::pair<QString, int>> headers;  // title, y

  // At least 1400 px, widened so the widest picture at its own size still fits inside both margins
  // plus the cell's 12 px padding.
  int sheetWidth = 1400;
  for (const auto& group : Groups()) {
    for (int slot : group.members) {
      sheetWidth =
          std::max(sheetWidth, SkinImageSize(GetSkinImageId(slot, displayClass)).width() + 2 * kMargin + 12);
    }
  }
  int y = kMargin + 40;
  for (const auto& group : Groups()) {
    headers.emplace_back(QString::fromLatin1(group.title), y);
    y += 26;
    int x = kMargin;
    int rowHeight = 0;
    for (int slot : group.members) {
      Cell cell = MakeCell(slot, displayClass, svgDir);
      // A cell wraps only when it is not first in its row, so a cell wider than the sheet still
      // gets a row to itself.
      if (x > kMargin && x + cell.size.width() > sheetWidth - kMargin) {
        x = kMargin;
        y += rowHeight + kGap;
        rowHeight = 0;
      }
      placed.push_back({std::move(cell), QPoint(x, y)});
      x += placed.back().cell.size.width() + kGap;
      rowHeight = std::max(rowHeight, placed.back().cell.size.height());
    }
    // Each group ends a gap below its tallest row, plus 10 px before the next header.
    y += rowHeight + kGap + 10;
  }

  QImage sheet(sheetWidth, y + kMargin, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xE9, 0xED, 0xF1));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QColor(0x1B, 0x25, 0x2E));
  p.setFont(SheetFont(22, true));
  // Used only in the title, to show the class's main window size.
  const QSize window(Scale(displayClass, 961), Scale(displayClass, 546));
  p.drawText(QRect(kMargin, kMargin - 4, sheetWidth - 2 * kMargin, 36), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Vantorix pictures \u2014 display class %1 (scale %2, main window %3\u00d7%4)")
                 .arg(displayClass)
                 .arg(kScaleFactor[displayClass], 0, 'f', 1)
                 .arg(window.width())
                 .arg(window.height()));
  p.setFont(SheetFont(15, true));
  p.setPen(QColor(0x11, 0x85, 0xD3));
  // Headers were recorded at the top of their 26 px band; the text baseline goes 17 px below that.
  for (const auto& [title, top] : headers) p.drawText(QPoint(kMargin, top + 17), title);
  for (const auto& item : placed) DrawCell(p, item.cell, item.at);
  p.end();
  return sheet;
}

// Composites a mock main window at the class's scaled client size, drawn back to front: background
// stretched to the client area, logo, info page, server list, toolbar. An out-of-range class gives
// a null image.
QImage RenderMainViewScene(int c, const QString& svgDir) {
  if (c < 0 || c >= kDisplayClassCount) return {};
  const QSize client(Scale(c, 961), Scale(c, 546));
  QImage scene(client, QImage::Format_ARGB32_Premultiplied);
  scene.fill(QColor(0xC4, 0xC6, 0xC6));
  QPainter p(&scene);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::Antialiasing);

  p.drawImage(0, 0, Picture(kSlotMainBackground, c, svgDir, client));
  p.drawImage(Scale(c, 59), Scale(c, 33), Picture(kSlotLogo, c, svgDir));

  // Nine scaled item heights plus 2; at class 0 the sheet is at (25, 70), 910×416, the list is
  // 194×415, and the info page starts at x 219, just right of the list.
  const QRect sheet(Scale(c, 25), Scale(c, 70), Scale(c, 910), 9 * Scale(c, 46) + 2);
  const QRect list(sheet.topLeft(), QSize(Scale(c, 194), sheet.height() - 1));
  DrawInfoPage(p, c, QRect(QPoint(list.right() + 1, sheet.top()), sheet.bottomRight()), svgDir);
  DrawServerList(p, c, list, svgDir);

  // Toolbar, showing one state per button: Scan normal, Open hot, Connect pressed,
  // Configuration disabled, Action normal. Neighbours overlap by one pixel.
  const int x0 = Scale(c, 599);
  const int w = Scale(c, 59);
  const int top = Scale(c, 488);
  const int h = Scale(c, 35);
  // Slot offsets pick a state (+1 hot, +2 disabled, +3 pressed, from the slot order). Each button
  // starts w - 1 after the last: at class 0 they begin at x 599, 657, 715, 773 and 831, and Action
  // is 61 wide.
  const struct {
    int slot;
    int x;
    int width;
  } kButtons[] = {{kSlotScanButton, x0, w},
                  {kSlotOpenButton + 1, x0 + w - 1, w},
                  {kSlotConnectButton + 3, x0 + 2 * w - 2, w},
                  {kSlotConfigButton + 2, x0 + 3 * w - 3, w},
                  {kSlotActionButton, x0 + 4 * w - 4, Scale(c, 61)}};
  // Drawn left to right, so each button's first column covers its neighbour's last.
  for (const auto& b : kButtons) p.drawImage(b.x, top, Picture(b.slot, c, svgDir, {b.width, h}));
  p.end();
  return scene;
}

// Writes every skin picture at its own size as pictures/ID.png, then a contact sheet and a scene
// per display class. It stops at the first failure, returning -1 with the reason in *error when
// error is not null, and files already written stay. On success it returns the number of ids plus
// two per class.
int WritePictureSet(const QString& outDir, const QString& svgDir, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return -1;
  };
  QDir out(outDir);
  if (!out.mkpath(QStringLiteral("pictures")))
    return fail(QStringLiteral("cannot create %1/pictures").arg(outDir));
  int written = 0;
  for (int id : SkinImageIds()) {
    const QImage image = RenderSkinImage(id, {}, 1.0, svgDir);
    if (image.isNull())
      return fail(QStringLiteral("picture %1 (%2) did not render").arg(id).arg(SkinImageSource(id)));
    const QString path = out.filePath(QStringLiteral("pictures/%1.png").arg(id));
    if (!image.save(path, "PNG")) return fail(QStringLiteral("cannot write %1").arg(path));
    ++written;
  }
  for (int c = 0; c < kDisplayClassCount; ++c) {
    const QString sheet = out.filePath(QStringLiteral("sheet-class%1.png").arg(c));
    if (!RenderContactSheet(c, svgDir).save(sheet, "PNG"))
      return fail(QStringLiteral("cannot write %1").arg(sheet));
    const QString scene = out.filePath(QStringLiteral("scene-class%1.png").arg(c));
    if (!RenderMainViewScene(c, svgDir).save(scene, "PNG"))
      return fail(QStringLiteral("cannot write %1").arg(scene));
    written += 2;
  }
  return written;
}
