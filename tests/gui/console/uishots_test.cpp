// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot tool writes every review picture, in English and in a CJK language.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// UiShotsTest runs the uishots tool as a separate process and checks two things: the picture files
// it writes, and the exit code it gives for bad arguments.
class UiShotsTest : public QObject {
  Q_OBJECT

 private:
  // Returns the tool's exit code, or -1 if it runs past two minutes or ends by a crash. After a
  // normal or crashed end, `output` holds stdout and stderr merged; on a timeout it is left as it
  // was.
  static int Run(const QStringList& args, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("QUORVIX_BIN_DIR") + QStringLiteral("/uishots"), args);
    if (!process.waitForFinished(120000)) return -1;
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

 private slots:
  void writesEveryScreenshot_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("ENG");
    QTest::newRow("Japanese") << QStringLiteral("JPN");
  }
  void writesEveryScreenshot() {
    QFETCH(QString, language);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString output;
    QCOMPARE(Run({dir.path(), QStringLiteral("--language"), language}, &output), 0);
    // These eight pictures must all exist, load as images and be wider than 100 and taller than 50
    // pixels.
    const char* names[] = {"about",    "dialog", "wizard-1", "wizard-2",
                           "wizard-3", "sheet",  "buttons",  "mainframe"};
    for (const char* name : names) {
      const QImage image(QDir(dir.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
      QVERIFY2(!image.isNull(), name);
      QVERIFY2(image.width() > 100 && image.height() > 50, name);
    }
    // All three wizard pages have one size.
    const QImage first(QDir(dir.path()).filePath(QStringLiteral("wizard-1.png")));
    for (const char* name : {"wizard-2.png", "wizard-3.png"})
      QCOMPARE(QImage(QDir(dir.path()).filePath(QString::fromLatin1(name))).size(), first.size());
    // The main frame picture must have the same 961 by 546 client size that the application test
    // expects for display class 0.
    QCOMPARE(QImage(QDir(dir.path()).filePath(QStringLiteral("mainframe.png"))).size(), QSize(961, 546));
  }

  void refusesBadUse() {
    QString output;
    // With no arguments the tool prints its usage and exits with 2. An output directory followed
    // by "--class 7" is refused with the same code.
    QCOMPARE(Run({}, &output), 2);
    QVERIFY(output.contains(QStringLiteral("usage")));
    QCOMPARE(Run({QStringLiteral("/tmp/x"), QStringLiteral("--class"), QStringLiteral("7")}, &output), 2);
  }
};

QTEST_GUILESS_MAIN(UiShotsTest)
#include "uishots_test.moc"
