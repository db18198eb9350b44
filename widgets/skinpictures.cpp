// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/skinpictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

struct SkinPicture {
  int id;
  int width;
  int height;
  const char* source;
};

// Every picture: its resource id, its own pixel size and the SVG it is rendered from. Sizes of one
// source may differ in aspect: the wider class-1 background is the same layout stretched, because
// the main view stretches it back over its client area.
constexpr SkinPicture kPictures[] = {
    {193, 59, 35, "connectdisabled.svg"},
    {194, 59, 35, "connecthot.svg"},
    {207, 61, 35, "actiondisabled.svg"},
    {208, 61, 35, "actionhot.svg"},
    {209, 61, 35, "actionnormal.svg"},
    {210, 61, 35, "actionpressed.svg"},
    {215, 59, 35, "configdisabled.svg"},
    {216, 59, 35, "confighot.svg"},
    {217, 59, 35, "confignormal.svg"},
    {218, 59, 35, "configpressed.svg"},
    {221, 59, 35, "connectnormal.svg"},
    {222, 59, 35, "connectpressed.svg"},
    {223, 59, 35, "opendisabled.svg"},
    {224, 59, 35, "openhot.svg"},
    {225, 59, 35, "opennormal.svg"},
    {226, 59, 35, "openpressed.svg"},
    {227, 59, 35, "scandisabled.svg"},
    {228, 59, 35, "scanhot.svg"},
    {229, 59, 35, "scannormal.svg"},
    {230, 59, 35, "scanpressed.svg"},
    {244, 186, 46, "tileactive.svg"},
    {245, 29, 25, "statusnotready.svg"},
    {246, 29, 25, "statusready.svg"},
    {247, 29, 25, "statusuninitialized.svg"},
    {255, 186, 46, "tilehover.svg"},
    {256, 186, 46, "tilenormal.svg"},
    {257, 186, 46, "tilepressed.svg"},
    {262, 961, 547, "mainbackground.svg"},
    {263, 193, 413, "listbackground.svg"},
    {264, 200, 180, "modelk10.svg"},
    {265, 200, 180, "modelk20.svg"},
    {266, 200, 180, "modelk30.svg"},
    {267, 200, 180, "modelk40.svg"},
    {268, 30, 30, "stepdone.svg"},
    {269, 30, 30, "stepfailed.svg"},
    {270, 128, 128, "initprompt.svg"},
    {271, 30, 30, "busy1.svg"},
    {272, 30, 30, "busy2.svg"},
    {273, 30, 30, "busy3.svg"},
    {274, 30, 30, "busy4.svg"},
    {275, 30, 30, "busy5.svg"},
    {276, 30, 30, "busy6.svg"},
    {277, 30, 30, "busy7.svg"},
    {278, 30, 30, "busy8.svg"},
    {279, 14, 14, "checkoff14.svg"},
    {280, 14, 14, "checkon14.svg"},
    {281, 100, 100, "pagehostname.svg"},
    {282, 100, 100, "pagepassword.svg"},
    {283, 115, 24, "logo.svg"},
    {284, 1235, 648, "mainbackground.svg"},
    {289, 125, 125, "pagehostname.svg"},
    {290, 125, 125, "pagepassword.svg"},
    {291, 138, 29, "logo.svg"},
    {292, 38, 38, "stepdone.svg"},
    {293, 38, 38, "stepfailed.svg"},
    {294, 160, 160, "initprompt.svg"},
    {295, 38, 38, "busy1.svg"},
    {296, 38, 38, "busy2.svg"},
    {297, 38, 38, "busy3.svg"},
    {298, 38, 38, "busy4.svg"},
    {299, 38, 38, "busy5.svg"},
    {300, 38, 38, "busy6.svg"},
    {301, 38, 38, "busy7.svg"},
    {302, 38, 38, "busy8.svg"},
    {307, 150, 150, "pagehostname.svg"},
    {308, 150, 150, "pagepassword.svg"},
    {309, 173, 36, "logo.svg"},
    {310, 45, 45, "stepdone.svg"},
    {311, 45, 45, "stepfailed.svg"},
    {312, 192, 192, "initprompt.svg"},
    {313, 45, 45, "busy1.svg"},
    {314, 45, 45, "busy2.svg"},
    {315, 45, 45, "busy3.svg"},
    {316, 45, 45, "busy4.svg"},
    {317, 45, 45, "busy5.svg"},
    {318, 45, 45, "busy6.svg"},
    {319, 45, 45, "busy7.svg"},
    {320, 45, 45, "busy8.svg"},
    {321, 30, 46, "listarrow.svg"},
    {322, 36, 55, "listarrowlarge.svg"},
    {323, 36, 66, "listarrowxlarge.svg"},
    {325, 20, 20, "checkoff20.svg"},
    {326, 20, 20, "checkon20.svg"},
    {327, 16, 16, "checkoff16.svg"},
    {328, 16, 16, "checkon16.svg"},
    {329, 22, 22, "firmwarebrowse.svg"},
    {330, 73, 42, "actionhot.svg"},
    {331, 73, 42, "actionpressed.svg"},
    {332, 73, 42, "actionnormal.svg"},
    {333, 73, 42, "actiondisabled.svg"},
    {334, 71, 42, "configpressed.svg"},
    {335, 71, 42, "confignormal.svg"},
    {336, 71, 42, "configdisabled.svg"},
    {337, 71, 42, "confighot.svg"},
    {338, 71, 42, "connecthot.svg"},
    {339, 71, 42, "connectpressed.svg"},
    {340, 71, 42, "connectnormal.svg"},
    {341, 71, 42, "openhot.svg"},
    {342, 71, 42, "openpressed.svg"},
    {343, 71, 42, "opennormal.svg"},
    {344, 71, 42, "scannormal.svg"},
    {345, 71, 42, "scanhot.svg"},
    {346, 71, 42, "scanpressed.svg"},
    {347, 25, 25, "warning.svg"},
    {348, 18, 18, "initbuttonhot.svg"},
    {349, 18, 18, "initbuttonnormal.svg"},
    {350, 18, 18, "initbuttonpressed.svg"},
    {351, 200, 180, "modelk50.svg"},
    {352, 200, 180, "modelk60.svg"},
    {353, 71, 42, "scandisabled.svg"},
    {354, 71, 42, "opendisabled.svg"},
    {355, 71, 42, "connectdisabled.svg"},
};

constexpr bool IdsAscending() {
  for (std::size_t i = 1; i < std::size(kPictures); ++i) {
    if (kPictures[i - 1].id >= kPictures[i].id) return false;
  }
  return true;
}
static_assert(IdsAscending(), "picture ids must be unique and ascending");

// Slot -> picture id for display classes 0, 1 and 2. Class 2 uses the class-1 toolbar pictures
// and the class-0 background (the main view stretches that one over its client area).
// The large toolbar buttons have pictures of their own for the disabled state (333, 336,
// 353-355): with the normal picture there, a disabled button looked exactly like an enabled one.
constexpr std::array<std::array<int, kDisplayClassCount>, kSkinSlotCount> kSlots = {{
    {270, 294, 312},                                                     // 0 prompt of uninitialised servers
    {279, 327, 325},                                                     // 1 check box, not ticked
    {280, 328, 326},                                                     // 2 check box, ticked
    {329, 329, 329},                                                     // 3 firmware file browse
    {347, 347, 347},                                                     // 4 warning mark
    {349, 349, 349},                                                     // 5 initialise button, normal
    {348, 348, 348},                                                     // 6 initialise button, hot
    {350, 350, 350},                                                     // 7 initialise button, pressed
    {262, 284, 262},                                                     // 8 main view background
    {229, 344, 344},                                                     // 9 Scan: normal
    {228, 345, 345},                                                     //   hot
    {227, 353, 353},                                                     //   disabled
    {230, 346, 346},                                                     //   pressed
    {217, 335, 335},                                                     // 13 Configuration
    {216, 337, 337}, {215, 336, 336}, {218, 334, 334}, {225, 343, 343},  // 17 Open
    {224, 341, 341}, {223, 354, 354}, {226, 342, 342}, {221, 340, 340},  // 21 Connect
    {194, 338, 338}, {193, 355, 355}, {222, 339, 339}, {209, 332, 332},  // 25 Action
    {208, 330, 330}, {207, 333, 333}, {210, 331, 331}, {283, 291, 309},  // 29 logo
    {263, 263, 263},                                                     // 30 server list background
    {244, 244, 244},                                                     // 31 list item, active
    {255, 255, 255},                                                     // 32 list item, under the mouse
    {257, 257, 257},                                                     // 33 list item, pressed
    {256, 256, 256},                                                     // 34 list item, normal
    {247, 247, 247},                                                     // 35 status Uninitialized
    {245, 245, 245},                                                     // 36 status Unknown and Not Ready
    {246, 246, 246},                                                     // 37 status Ready
    {321, 322, 323},                                                     // 38 arrow of the active list item
    {264, 264, 264},                                                     // 39 QV-K10
    {265, 265, 265},                                                     // 40 QV-K20, and every unknown model
    {266, 266, 266},                                                     // 41 QV-K30
    {267, 267, 267},                                                     // 42 QV-K40
    {351, 351, 351},                                                     // 43 QV-K50
    {352, 352, 352},                                                     // 44 QV-K60
    {268, 292, 310},                                                     // 45 initialisation step done
    {269, 293, 311},                                                     // 46 initialisation step failed
    {271, 295, 313},                                                     // 47-54 busy frames
    {272, 296, 314}, {273, 297, 315}, {274, 298, 316}, {275, 299, 317},
    {276, 300, 318}, {277, 301, 319}, {278, 302, 320}, {281, 289, 307},  // 55 host-name page
    {282, 290, 308},                                                     // 56 password page
}};

const SkinPicture* FindPicture(int id) {
  const auto* end = std::end(kPictures);
  const auto* it =
      std::lower_bound(std::begin(kPictures), end, id, [](const SkinPicture& p, int v) { return p.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

// Largest picture edge in device pixels: far above any window, far below an allocation that hurts.
constexpr int kMaxDevicePixels = 8192;

// Pixel extent of `logical` device-independent pixels at `dpr`, 0 when it is not a usable size.
// A fractional ratio rounds up so the picture never loses its last row or column.
int DevicePixels(int logical, qreal dpr) {
  const double pixels = std::ceil(logical * dpr - 0.001);
  return pixels >= 1 && pixels <= kMaxDevicePixels ? static_cast<int>(pixels) : 0;
}

bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

qreal ApplicationDpr() {
  return HaveGuiApplication() ? qGuiApp->devicePixelRatio() : 1.0;
}

// Rendered pictures by (id, width, height, dpr). Windows load the same pictures again and again
// (list items on every paint), so they are kept; the set in use is small. Should a caller ask for
// ever new sizes, the cache starts afresh at kCacheLimit entries (pixmaps already handed out stay
// valid).
// Lock order: g_cacheLock is a leaf; nothing else is locked while it is held.
constexpr std::size_t kCacheLimit = 512;
using CacheKey = std::tuple<int, int, int, qreal>;
std::mutex g_cacheLock;
std::map<CacheKey, QPixmap> g_cache;  // guarded by g_cacheLock
bool g_cleanupRegistered = false;     // guarded by g_cacheLock

// Pixmaps must not outlive the application object, so the cache empties when it goes.
void ClearCache() {
  std::lock_guard lock(g_cacheLock);
  g_cache.clear();
  g_cleanupRegistered = false;
}

QPixmap CachedPicture(int id, QSize size, qreal dpr) {
  if (!HaveGuiApplication()) return {};  // no pixmap can exist before the application
  const CacheKey key{id, size.width(), size.height(), dpr};
  std::lock_guard lock(g_cacheLock);
  if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  const QImage image = RenderSkinImage(id, size, dpr);
  if (image.isNull()) return {};
  QPixmap pixmap = QPixmap::fromImage(image);
  if (g_cache.size() >= kCacheLimit) g_cache.clear();
  if (!g_cleanupRegistered) {
    qAddPostRoutine(ClearCache);
    g_cleanupRegistered = true;
  }
  g_cache.emplace(key, pixmap);
  return pixmap;
}

}  // namespace

int GetSkinImageId(int slot, int displayClass) {
  if (slot < 0 || slot >= kSkinSlotCount || displayClass < 0 || displayClass >= kDisplayClassCount) return 0;
  return kSlots[slot][displayClass];
}

namespace {
std::atomic<int> g_nSkinDisplayClass{0};
}  // namespace

void SetSkinDisplayClass(int displayClass) {
  if (displayClass >= 0 && displayClass < kDisplayClassCount) g_nSkinDisplayClass = displayClass;
}

int GetSkinDisplayClass() {
  return g_nSkinDisplayClass;
}

std::vector<int> SkinImageIds() {
  std::vector<int> ids;
  ids.reserve(std::size(kPictures));
  for (const auto& p : kPictures) ids.push_back(p.id);
  return ids;
}

QSize SkinImageSize(int id) {
  const SkinPicture* p = FindPicture(id);
  return p ? QSize(p->width, p->height) : QSize();
}

QString SkinImageSource(int id) {
  const SkinPicture* p = FindPicture(id);
  return p ? QString::fromLatin1(p->source) : QString();
}

int SkinModelSlot(const QString& model) {
  static const std::array<const char*, 6> kModels = {"QV-K10", "QV-K20", "QV-K30",
                                                     "QV-K40", "QV-K50", "QV-K60"};
  for (std::size_t i = 0; i < kModels.size(); ++i) {
    if (model == QLatin1String(kModels[i])) return kSlotModelK10 + static_cast<int>(i);
  }
  return kSlotModelDefault;
}

QImage RenderSkinImage(int id, QSize size, qreal dpr, const QString& svgDir) {
  const SkinPicture* p = FindPicture(id);
  if (!p) return {};
  if (size == QSize()) size = QSize(p->width, p->height);
  if (size.isEmpty() || !(dpr > 0) || dpr > 16) return {};
  const int width = DevicePixels(size.width(), dpr);
  const int height = DevicePixels(size.height(), dpr);
  if (width == 0 || height == 0) return {};

  const QString file = QString::fromLatin1(p->source);
  QSvgRenderer renderer(svgDir.isEmpty() ? QStringLiteral(":/pictures/") + file
                                         : QDir(svgDir).filePath(file));
  if (!renderer.isValid()) return {};

  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
  painter.end();
  return image;
}

QPixmap LoadResourceImage(int id) {
  return LoadResourceImage(id, ApplicationDpr());
}

QPixmap LoadResourceImage(int id, qreal dpr) {
  const QSize size = SkinImageSize(id);
  if (!size.isValid()) return {};
  return CachedPicture(id, size, dpr);
}

bool LoadResourceImage(QPixmap& out, int id, int width, int height) {
  out = QPixmap();
  const QSize own = SkinImageSize(id);
  if (!own.isValid()) return false;
  const QSize size = width == 0 ? own : QSize(width, height);
  if (size.isEmpty()) return false;
  out = CachedPicture(id, size, ApplicationDpr());
  return !out.isNull();
}

void StretchBitmap(QPixmap& out, const QPixmap& source, int width, int height) {
  if (width == 0) {
    out = source;
    return;
  }
  if (source.isNull() || width < 0 || height <= 0) {
    out = QPixmap();
    return;
  }
  const qreal dpr = source.devicePixelRatio();
  const int pixelWidth = DevicePixels(width, dpr);
  const int pixelHeight = DevicePixels(height, dpr);
  if (pixelWidth == 0 || pixelHeight == 0) {
    out = QPixmap();
    return;
  }
  QPixmap stretched = source.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  stretched.setDevicePixelRatio(dpr);
  out = stretched;
}
