// SPDX-License-Identifier: GPL-3.0-or-later
// The picture slot table and the picture loader.
#include "widgets/skinpictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tests/gui/widgets/guiapp.h"

namespace {

// The initialiser runs during static initialisation, before main. GoogleTest calls SetUp before
// the first test, so a QGuiApplication exists whenever a pixmap is made.
testing::Environment* const kGuiApp = testing::AddGlobalTestEnvironment(new GuiAppEnvironment);

// One row of kExpected: a slot and its expected pixel size in each display class.
struct SlotSizes {
  int slot;
  QSize size[kDisplayClassCount];
};

// Pixel size of every slot in display classes 0, 1 and 2, as the windows lay them out.
const SlotSizes kExpected[] = {
    {0, {{128, 128}, {160, 160}, {192, 192}}},  {1, {{14, 14}, {16, 16}, {20, 20}}},
    {2, {{14, 14}, {16, 16}, {20, 20}}},        {3, {{22, 22}, {22, 22}, {22, 22}}},
    {4, {{25, 25}, {25, 25}, {25, 25}}},        {5, {{18, 18}, {18, 18}, {18, 18}}},
    {6, {{18, 18}, {18, 18}, {18, 18}}},        {7, {{18, 18}, {18, 18}, {18, 18}}},
    {8, {{961, 547}, {1235, 648}, {961, 547}}}, {9, {{59, 35}, {71, 42}, {71, 42}}},
    {10, {{59, 35}, {71, 42}, {71, 42}}},       {11, {{59, 35}, {71, 42}, {71, 42}}},
    {12, {{59, 35}, {71, 42}, {71, 42}}},       {13, {{59, 35}, {71, 42}, {71, 42}}},
    {14, {{59, 35}, {71, 42}, {71, 42}}},       {15, {{59, 35}, {71, 42}, {71, 42}}},
    {16, {{59, 35}, {71, 42}, {71, 42}}},       {17, {{59, 35}, {71, 42}, {71, 42}}},
    {18, {{59, 35}, {71, 42}, {71, 42}}},       {19, {{59, 35}, {71, 42}, {71, 42}}},
    {20, {{59, 35}, {71, 42}, {71, 42}}},       {21, {{59, 35}, {71, 42}, {71, 42}}},
    {22, {{59, 35}, {71, 42}, {71, 42}}},       {23, {{59, 35}, {71, 42}, {71, 42}}},
    {24, {{59, 35}, {71, 42}, {71, 42}}},       {25, {{61, 35}, {73, 42}, {73, 42}}},
    {26, {{61, 35}, {73, 42}, {73, 42}}},       {27, {{61, 35}, {73, 42}, {73, 42}}},
    {28, {{61, 35}, {73, 42}, {73, 42}}},       {29, {{115, 24}, {138, 29}, {173, 36}}},
    {30, {{193, 413}, {193, 413}, {193, 413}}}, {31, {{186, 46}, {186, 46}, {186, 46}}},
    {32, {{186, 46}, {186, 46}, {186, 46}}},    {33, {{186, 46}, {186, 46}, {186, 46}}},
    {34, {{186, 46}, {186, 46}, {186, 46}}},    {35, {{29, 25}, {29, 25}, {29, 25}}},
    {36, {{29, 25}, {29, 25}, {29, 25}}},       {37, {{29, 25}, {29, 25}, {29, 25}}},
    {38, {{30, 46}, {36, 55}, {36, 66}}},       {39, {{200, 180}, {200, 180}, {200, 180}}},
    {40, {{200, 180}, {200, 180}, {200, 180}}}, {41, {{200, 180}, {200, 180}, {200, 180}}},
    {42, {{200, 180}, {200, 180}, {200, 180}}}, {43, {{200, 180}, {200, 180}, {200, 180}}},
    {44, {{200, 180}, {200, 180}, {200, 180}}}, {45, {{30, 30}, {38, 38}, {45, 45}}},
    {46, {{30, 30}, {38, 38}, {45, 45}}},       {47, {{30, 30}, {38, 38}, {45, 45}}},
    {48, {{30, 30}, {38, 38}, {45, 45}}},       {49, {{30, 30}, {38, 38}, {45, 45}}},
    {50, {{30, 30}, {38, 38}, {45, 45}}},       {51, {{30, 30}, {38, 38}, {45, 45}}},
    {52, {{30, 30}, {38, 38}, {45, 45}}},       {53, {{30, 30}, {38, 38}, {45, 45}}},
    {54, {{30, 30}, {38, 38}, {45, 45}}},       {55, {{100, 100}, {125, 125}, {150, 150}}},
    {56, {{100, 100}, {125, 125}, {150, 150}}},
};

// Loads at ratio 1 and converts to ARGB32, so the helpers below can read each scan line as QRgb
// values.
QImage ImageOf(int slot, int displayClass) {
  return LoadResourceImage(GetSkinImageId(slot, displayClass), 1.0)
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

// Mean difference of two same-sized pictures per pixel and channel (alpha included), 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
  // Pictures of different sizes return 255, the top of the range.
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
             std::abs(qBlue(pa[x]) - qBlue(pb[x])) + std::abs(qAlpha(pa[x]) - qAlpha(pb[x]));
    }
  }
  // Divides by four channels times the pixel count. Example: 2 by 1 pictures whose only difference
  // is 255 in one pixel's red give 255 / 8 = 31.875.
  return sum / (4.0 * a.width() * a.height());
}

// Counts pixels more than half opaque, that is, alpha above 128.
int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) count += qAlpha(p[x]) > 128;
  }
  return count;
}

// kExpected must have exactly kSkinSlotCount rows. For each slot and class, the id is nonzero,
// SkinImageSize matches the table, and the loaded pixmap has the same size.
TEST(SkinPictures, EverySlotOfEveryClassHasAPictureOfTheTableSize) {
  ASSERT_EQ(std::size(kExpected), static_cast<std::size_t>(kSkinSlotCount));
  for (const auto& row : kExpected) {
    for (int c = 0; c < kDisplayClassCount; ++c) {
      SCOPED_TRACE(testing::Message() << "slot " << row.slot << ", class " << c);
      const int id = GetSkinImageId(row.slot, c);
      ASSERT_NE(id, 0);
      EXPECT_EQ(SkinImageSize(id), row.size[c]);
      const QPixmap pixmap = LoadResourceImage(id, 1.0);
      ASSERT_FALSE(pixmap.isNull());
      EXPECT_EQ(pixmap.size(), row.size[c]);
      // A source that failed to draw leaves an empty picture; every picture has visible content.
      EXPECT_GT(OpaquePixels(pixmap.toImage()), pixmap.width() * pixmap.height() / 50);
    }
  }
}

// Classes 0 and 2 resolve to one id, so they share a background picture; class 1 has its own. The
// class 2 picture therefore has the class 0 size.
TEST(SkinPictures, ClassTwoBackgroundIsTheClassZeroPicture) {
  EXPECT_EQ(GetSkinImageId(kSlotMainBackground, 0), 262);
  EXPECT_EQ(GetSkinImageId(kSlotMainBackground, 1), 284);
  EXPECT_EQ(GetSkinImageId(kSlotMainBackground, 2), 262);
  EXPECT_EQ(LoadResourceImage(GetSkinImageId(kSlotMainBackground, 2), 1.0).size(), QSize(961, 547));
}

// Slot -1, 57 or 1000 and class -1, 3 or 7 fall outside the table and give id 0. Id 0 and an
// unknown id give a null pixmap, an invalid size and an empty source name.
TEST(SkinPictures, SlotOrClassOutsideTheTableGivesNoPicture) {
  const struct {
    int slot;
    int displayClass;
  } kCases[] = {{-1, 0}, {57, 0}, {1000, 1}, {0, -1}, {0, 3}, {8, 7}};
  for (const auto& c : kCases) {
    EXPECT_EQ(GetSkinImageId(c.slot, c.displayClass), 0) << c.slot << "/" << c.displayClass;
  }
  EXPECT_TRUE(LoadResourceImage(0).isNull());
  EXPECT_TRUE(LoadResourceImage(100000, 1.0).isNull());
  EXPECT_FALSE(SkinImageSize(0).isValid());
  EXPECT_TRUE(SkinImageSource(0).isEmpty());
}

// For each toolbar button's four consecutive slots in every class, all six pairs must have
// different ids, equal sizes, and a mean difference above 4 of 255.
TEST(SkinPictures, FourStatesOfEachToolbarButtonAreClearlyDistinct) {
  const int kButtons[] = {kSlotScanButton, kSlotConfigButton, kSlotOpenButton, kSlotConnectButton,
                          kSlotActionButton};
  for (int c = 0; c < kDisplayClassCount; ++c) {
    for (int first : kButtons) {
      QImage states[4];
      for (int s = 0; s < 4; ++s) states[s] = ImageOf(first + s, c);
      for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
          SCOPED_TRACE(testing::Message()
                       << "class " << c << ", slots " << first + a << " and " << first + b);
          EXPECT_NE(GetSkinImageId(first + a, c), GetSkinImageId(first + b, c));
          EXPECT_EQ(states[a].size(), states[b].size());  // the pressed picture has the normal one's size
          EXPECT_GT(MeanDifference(states[a], states[b]), 4.0);
        }
      }
    }
  }
}

// All busy frames of a class must share frame 0's size, and every pair must differ by more than 2
// of 255.
TEST(SkinPictures, EightBusyFramesDifferAndShareTheFirstFramesSize) {
  for (int c = 0; c < kDisplayClassCount; ++c) {
    QImage frames[kBusyFrameCount];
    for (int f = 0; f < kBusyFrameCount; ++f) frames[f] = ImageOf(kSlotBusyFirst + f, c);
    for (int a = 0; a < kBusyFrameCount; ++a) {
      EXPECT_EQ(frames[a].size(), frames[0].size());
      for (int b = a + 1; b < kBusyFrameCount; ++b) {
        EXPECT_GT(MeanDifference(frames[a], frames[b]), 2.0) << "class " << c << ", frames " << a << " " << b;
      }
    }
    // Neighbouring frames move the ring by one step only, so the animation runs smoothly: the
    // change from one frame to the next is the same all the way round.
    const double step = MeanDifference(frames[0], frames[1]);
    for (int f = 1; f < kBusyFrameCount; ++f) {
      EXPECT_NEAR(MeanDifference(frames[f], frames[(f + 1) % kBusyFrameCount]), step, step * 0.25)
          << "class " << c << ", frame " << f;
    }
  }
}

// Model names match exactly: lower case, a trailing space, an empty string or an unknown name all
// fall back to slot 40, the same slot as QV-K20.
TEST(SkinPictures, ModelsMapToTheirOwnVisiblyDifferentPictures) {
  const struct {
    const char* model;
    int slot;
  } kCases[] = {{"QV-K10", 39}, {"QV-K20", 40}, {"QV-K30", 41},  {"QV-K40", 42}, {"QV-K50", 43},
                {"QV-K60", 44}, {"qv-k10", 40}, {"QV-K10 ", 40}, {"", 40},       {"QV-K70", 40}};
  for (const auto& c : kCases) EXPECT_EQ(SkinModelSlot(QString::fromLatin1(c.model)), c.slot) << c.model;

  // The six model pictures, compared in class 0, must differ pairwise by more than 4 of 255.
  for (int a = kSlotModelK10; a < kSlotModelK10 + 6; ++a) {
    for (int b = a + 1; b < kSlotModelK10 + 6; ++b) {
      EXPECT_GT(MeanDifference(ImageOf(a, 0), ImageOf(b, 0)), 4.0) << "slots " << a << " " << b;
    }
  }
}

TEST(SkinPictures, PictureFollowsTheDevicePixelRatioAndIsCached) {
  const int logo = GetSkinImageId(kSlotLogo, 0);
  const QPixmap sharp = LoadResourceImage(logo, 2.0);
  EXPECT_EQ(sharp.size(), QSize(230, 48));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(115, 24));
  const QPixmap fractional = LoadResourceImage(logo, 1.25);
  EXPECT_EQ(fractional.size(), QSize(144, 30));
  // Asking again at the same ratio returns the cached pixmap, shown by the equal cache key.
  EXPECT_EQ(LoadResourceImage(logo, 2.0).cacheKey(), sharp.cacheKey());
  EXPECT_EQ(LoadResourceImage(logo).size(), QSize(115, 24));  // offscreen: ratio 1
  // A zero or negative ratio yields a null pixmap.
  EXPECT_TRUE(LoadResourceImage(logo, 0.0).isNull());
  EXPECT_TRUE(LoadResourceImage(logo, -1.0).isNull());
}

// Width and height 0 mean the natural 186 by 46. Any other accepted size is rendered at exactly
// that size.
TEST(SkinPictures, SizedLoadRendersAtTheAskedSize) {
  const int tile = GetSkinImageId(kSlotTileActive, 0);
  QPixmap out;
  EXPECT_TRUE(LoadResourceImage(out, tile, 0, 0));
  EXPECT_EQ(out.size(), QSize(186, 46));
  EXPECT_TRUE(LoadResourceImage(out, tile, 232, 55));
  EXPECT_EQ(out.size(), QSize(232, 55));

  const struct {
    int id;
    int width;
    int height;
  } kRefused[] = {{0, 0, 0},      {0, 10, 10},        {100000, 0, 0},        {tile, 10, 0},
                  {tile, -5, 10}, {tile, 100000, 10}, {tile, 10, 2000000000}};
  for (const auto& c : kRefused) {
    // Out is filled first, so each refused call must actively null it rather than leave the
    // previous picture. Refused cases are id 0, an unknown id, and a zero, negative or oversized
    // dimension.
    out = LoadResourceImage(tile);
    EXPECT_FALSE(LoadResourceImage(out, c.id, c.width, c.height))
        << c.id << " " << c.width << "x" << c.height;
    EXPECT_TRUE(out.isNull());
  }
}

// Size 0 by 0 hands over the source itself, shown by the same cache key. A black and white 2 by 1
// stretched to 5 by 3 must contain only pure black or white, so no smoothing blends the two.
TEST(SkinPictures, StretchBitmapHandsOverOrStretchesWithoutBlending) {
  QImage stripes(2, 1, QImage::Format_ARGB32);
  stripes.setPixel(0, 0, qRgb(0, 0, 0));
  stripes.setPixel(1, 0, qRgb(255, 255, 255));
  const QPixmap source = QPixmap::fromImage(stripes);

  QPixmap out;
  StretchBitmap(out, source, 0, 0);
  EXPECT_EQ(out.cacheKey(), source.cacheKey());

  StretchBitmap(out, source, 5, 3);
  ASSERT_EQ(out.size(), QSize(5, 3));
  const QImage stretched = out.toImage();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const QRgb p = stretched.pixel(x, y);
      EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
    }
  }

  QPixmap sharp = source;
  sharp.setDevicePixelRatio(2.0);
  // The asked size is logical: at ratio 2, 4 by 2 becomes 8 by 4 device pixels.
  StretchBitmap(out, sharp, 4, 2);
  EXPECT_EQ(out.size(), QSize(8, 4));
  EXPECT_EQ(out.deviceIndependentSize(), QSizeF(4, 2));

  // A negative, zero or oversized dimension, or a null source, leaves out null even when it held a
  // picture before.
  for (const QSize bad : {QSize(-1, 5), QSize(5, 0), QSize(5, -2), QSize(5, 2000000000)}) {
    out = source;
    StretchBitmap(out, source, bad.width(), bad.height());
    EXPECT_TRUE(out.isNull());
  }
  StretchBitmap(out, QPixmap(), 5, 5);
  EXPECT_TRUE(out.isNull());
}

// Elements the renderer draws. It skips others (filters, clip paths, masks, patterns) without a
// word, so a source using them would silently look different from what its author saw elsewhere.
// Text is left out on purpose: pictures carry no text, and the logo's name is drawn as strokes.
const QSet<QString> kDrawnElements = {QStringLiteral("svg"),
                                      QStringLiteral("defs"),
                                      QStringLiteral("g"),
                                      QStringLiteral("use"),
                                      QStringLiteral("rect"),
                                      QStringLiteral("circle"),
                                      QStringLiteral("ellipse"),
                                      QStringLiteral("line"),
                                      QStringLiteral("polyline"),
                                      QStringLiteral("polygon"),
                                      QStringLiteral("path"),
                                      QStringLiteral("linearGradient"),
                                      QStringLiteral("radialGradient"),
                                      QStringLiteral("stop"),
                                      QStringLiteral("title"),
                                      QStringLiteral("desc")};
// Attribute names whose effect the renderer skips; style is included as well.
const QSet<QString> kSkippedAttributes = {QStringLiteral("filter"), QStringLiteral("clip-path"),
                                          QStringLiteral("mask"), QStringLiteral("style")};

// Walks every start element, collecting element names missing from kDrawnElements and attribute
// names found in kSkippedAttributes. A parse error is appended, and an unopenable file reports
// "cannot open". An empty list means nothing was found.
QStringList UndrawnParts(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot open")};
  QStringList found;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (!kDrawnElements.contains(xml.name().toString())) found << xml.name().toString();
    for (const auto& attribute : xml.attributes()) {
      if (kSkippedAttributes.contains(attribute.name().toString())) found << attribute.name().toString();
    }
  }
  if (xml.hasError()) found << xml.errorString();
  return found;
}

// Every source is used, parses, and uses only what the renderer draws.
QStringList g_svgWarnings;
// Every message except debug output is collected, including info, warnings and critical messages.
void CollectSvgWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg) g_svgWarnings << message;
}

// Every id must be unique. The set of sources used must equal the bundled files: the counts are
// equal and each bundled file is used.
TEST(SkinPictures, EverySourceIsUsedAndRendersWithoutComplaint) {
  QSet<QString> used;
  std::set<int> unique;
  for (int id : SkinImageIds()) {
    EXPECT_TRUE(unique.insert(id).second) << id;
    used.insert(SkinImageSource(id));
  }
  // used is a set, so equal counts plus containment make the two collections identical.
  const QStringList bundled = QDir(QStringLiteral(":/pictures")).entryList(QDir::Files);
  EXPECT_EQ(bundled.size(), used.size());
  for (const QString& file : bundled) {
    EXPECT_TRUE(used.contains(file)) << file.toStdString();
    const QStringList undrawn = UndrawnParts(QStringLiteral(":/pictures/") + file);
    EXPECT_TRUE(undrawn.isEmpty()) << file.toStdString() << ": "
                                   << undrawn.join(QLatin1Char(' ')).toStdString();
  }

  g_svgWarnings.clear();
  // The previous handler is restored before the assertion, so failure output reaches it and not
  // this collector.
  const QtMessageHandler previous = qInstallMessageHandler(CollectSvgWarnings);
  for (int id : SkinImageIds()) EXPECT_FALSE(RenderSkinImage(id).isNull()) << id;
  qInstallMessageHandler(previous);
  EXPECT_TRUE(g_svgWarnings.isEmpty()) << g_svgWarnings.join(QLatin1Char('\n')).toStdString();
}

// Rendering the folder's copy of a picture must equal rendering the bundled one. A folder that
// does not exist yields a null image.
TEST(SkinPictures, EditedSourcesCanBeRenderedFromAFolder) {
  const QString dir = qEnvironmentVariable("QUORVIX_SOURCE_DIR") + QStringLiteral("/console/res/pictures");
  const int id = GetSkinImageId(kSlotStatusReady, 0);
  const QImage fromFolder = RenderSkinImage(id, {}, 1.0, dir);
  ASSERT_FALSE(fromFolder.isNull());
  EXPECT_EQ(fromFolder, RenderSkinImage(id));
  EXPECT_TRUE(RenderSkinImage(id, {}, 1.0, QStringLiteral("/nonexistent")).isNull());
}

}  // namespace
