// SPDX-License-Identifier: GPL-3.0-or-later
// The console's pictures: the slot table that every window picks its pictures from, and the
// loader that turns a picture resource id into a pixmap.
//
// Windows never name a picture id directly: they ask GetSkinImageId for a slot (the slot numbers
// are below) and the display class they run in. Every id is drawn as SVG (console/res/pictures/)
// and rendered at the id's own pixel size, so a picture is sharp at every display class and at
// every device pixel ratio.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <vector>

// Picture slots. Within a button's four slots the order is normal, hot, disabled, pressed.
enum SkinSlot : int {
  kSlotInitPrompt = 0,      // prompt that lists uninitialised servers
  kSlotCheckOff = 1,        // small check box, not ticked (list rows and check-all header)
  kSlotCheckOn = 2,         // small check box, ticked
  kSlotFirmwareBrowse = 3,  // browse button of the firmware file field
  kSlotWarning = 4,         // mark beside password fields that differ
  kSlotInitButton = 5,      // "Start Initializing" button: normal (and disabled)
  kSlotInitButtonHot = 6,
  kSlotInitButtonPressed = 7,
  kSlotMainBackground = 8,
  kSlotScanButton = 9,      // 9-12
  kSlotConfigButton = 13,   // 13-16
  kSlotOpenButton = 17,     // 17-20
  kSlotConnectButton = 21,  // 21-24
  kSlotActionButton = 25,   // 25-28
  kSlotLogo = 29,
  kSlotListBackground = 30,
  kSlotTileActive = 31,
  kSlotTileHover = 32,
  kSlotTilePressed = 33,
  kSlotTileNormal = 34,
  kSlotStatusUninitialized = 35,
  kSlotStatusNotReady = 36,  // also status Unknown
  kSlotStatusReady = 37,
  kSlotListArrow = 38,
  kSlotModelK10 = 39,  // 39-44: QV-K10 to QV-K60
  kSlotModelDefault = 40,
  kSlotStepDone = 45,
  kSlotStepFailed = 46,
  kSlotBusyFirst = 47,  // 47-54: the eight busy frames
  kSlotHostNamePage = 55,
  kSlotPasswordPage = 56,
};

inline constexpr int kSkinSlotCount = 57;
inline constexpr int kBusyFrameCount = 8;  // slots kSlotBusyFirst onwards, played in order
inline constexpr int kDisplayClassCount = 3;

// Picture resource id of a slot in a display class (0, 1 or 2); 0 for a slot or class outside
// the table (the caller's picture then stays empty).
int GetSkinImageId(int slot, int displayClass);

// The display class the console runs in, published by the application when it measures or sets
// it, so that windows below the application pick their pictures with it. 0 until published.
void SetSkinDisplayClass(int displayClass);
int GetSkinDisplayClass();
// GetSkinImageId in the published display class.
inline int GetCurrentSkinImageId(int slot) {
  return GetSkinImageId(slot, GetSkinDisplayClass());
}

// Every picture resource id, ascending.
std::vector<int> SkinImageIds();

// The id's own size in device-independent pixels; an invalid size for an unknown id.
QSize SkinImageSize(int id);

// File name of the id's SVG source (in console/res/pictures/); empty for an unknown id.
QString SkinImageSource(int id);

// Model picture slot for a model text, compared exactly; other models get kSlotModelDefault.
int SkinModelSlot(const QString& model);

// Renders the id's picture, uncached, at `size` device-independent pixels (the id's own size when
// `size` is left out) for the device pixel ratio `dpr`. `svgDir` reads the sources from that folder
// instead of the built-in resources (for reviewing edited pictures without a rebuild). A null
// image for an unknown id, a bad or huge size (over 8192 device pixels a side) or a source that
// does not parse. Keeps no shared state, so it may run on any thread.
QImage RenderSkinImage(int id, QSize size = {}, qreal dpr = 1.0, const QString& svgDir = {});

// The id's picture at its own size for the device pixel ratio `dpr` (the application's when left
// out): device-independent size = SkinImageSize(id). Null for id 0, an unknown id, or before the
// QGuiApplication exists. Rendered once and cached while the application lives. GUI thread only,
// like every QPixmap.
QPixmap LoadResourceImage(int id);
QPixmap LoadResourceImage(int id, qreal dpr);

// Out-parameter form for windows that size their pictures themselves: the id's picture into `out`
// at width x height when width is not 0 (rendered at that size from the source, so it stays
// sharp), else at its own size. False, with `out` emptied, for id 0, an unknown id or a bad size.
bool LoadResourceImage(QPixmap& out, int id, int width, int height);

// A width of 0 hands `source` over unchanged; otherwise `out` becomes `source` stretched to
// width x height device-independent pixels, keeping its device pixel ratio, without smoothing
// (pixels are repeated or dropped, so thin lines stay one pixel wide). A null source or a
// negative, empty or huge size gives a null `out`.
void StretchBitmap(QPixmap& out, const QPixmap& source, int width, int height);
