// SPDX-License-Identifier: GPL-3.0-or-later
// The review tool: skinsheet renders every picture, the contact sheets and the main-view mock-ups.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/gui/widgets/guiapp.h"
#include "widgets/skinpictures.h"

namespace {

// gtest takes ownership of the environment; registering it during static initialisation makes it
// active before any test runs.
testing::Environment* const kGuiApp = testing::AddGlobalTestEnvironment(new GuiAppEnvironment);

// The tool is found through QUORVIX_BIN_DIR; if the variable is unset, the path becomes
// "/skinsheet" at the root.
QString Program() {
  return qEnvironmentVariable("QUORVIX_BIN_DIR") + QStringLiteral("/skinsheet");
}

// Returns the tool's exit code, or -1 if it crashed or did not finish within 120 s. A process that
// fails to start also ends in -1, because waitForFinished returns false. Standard output and error
// are merged, so a failed assertion prints both.
int RunSkinSheet(const QStringList& args, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(Program(), args);
  if (!process.waitForFinished(120000)) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(SkinSheet, WritesEveryPictureAtItsSizeAndTheReviewPages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath(QStringLiteral("review"));
  QString output;
  ASSERT_EQ(RunSkinSheet({out}, &output), 0) << output.toStdString();

  // A missing picture loads as a null image, so its size fails the comparison.
  for (int id : SkinImageIds()) {
    const QImage image(QStringLiteral("%1/pictures/%2.png").arg(out).arg(id));
    EXPECT_EQ(image.size(), SkinImageSize(id)) << id;
  }
  // This count, together with the loop above, means each id has exactly one file and no stray file
  // is written.
  EXPECT_EQ(QDir(out + QStringLiteral("/pictures")).entryList(QDir::Files).size(),
            static_cast<qsizetype>(SkinImageIds().size()));

  // Mock-ups have the main window's client size of each class: 961x546 scaled by 1.0, 1.1, 1.2.
  const QSize kWindow[] = {{961, 546}, {1057, 600}, {1153, 655}};
  for (int c = 0; c < kDisplayClassCount; ++c) {
    const QImage sheet(QStringLiteral("%1/sheet-class%2.png").arg(out).arg(c));
    EXPECT_FALSE(sheet.isNull()) << c;
    // Each class's contact sheet must be at least as wide as that class's main background picture.
    EXPECT_GE(sheet.width(), SkinImageSize(GetSkinImageId(kSlotMainBackground, c)).width()) << c;
    EXPECT_EQ(QImage(QStringLiteral("%1/scene-class%2.png").arg(out).arg(c)).size(), kWindow[c]) << c;
  }
}

TEST(SkinSheet, ReportsBadUseAndUnreadableSources) {
  QString output;
  // No arguments is a usage error (2). An empty --svg-dir gives nothing to render, which is exit
  // code 1.
  EXPECT_EQ(RunSkinSheet({}, &output), 2);
  EXPECT_TRUE(output.contains(QStringLiteral("output folder"))) << output.toStdString();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(
      RunSkinSheet({QStringLiteral("--svg-dir"), dir.path(), dir.filePath(QStringLiteral("out"))}, &output),
      1);
  EXPECT_TRUE(output.contains(QStringLiteral("did not render"))) << output.toStdString();
}

}  // namespace
