// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: display class and scale, picture slots of the current class, UI font
// and language from the settings, the About box and the empty main frame.
#include "console/vantorixapp.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "console/aboutdlg.h"
#include "console/mainframe.h"
#include "widgets/dialogunits.h"
#include "widgets/skinpictures.h"
#include "widgets/uifont.h"

using namespace quorvix;

// Each case builds its own CVantorixApp on a settings file written by Settings, so the cases do
// not read one another's settings.
class VantorixAppTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;

  // Writes `content` to a new numbered file in the temporary directory and returns its path; the
  // first call gives Vantorix-1.conf. A file that cannot be written stops the whole run through
  // qFatal.
  QString Settings(const QByteArray& content) {
    const QString path = m_dir.filePath(QStringLiteral("Vantorix-%1.conf").arg(++m_nFiles));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
  }
  int m_nFiles = 0;

 private slots:
  // The width is the pixel width of ten horizontal dialog units of the UI font, as the measuring
  // case computes it. Widths up to 22 give class 0 at factor 10, 23 to 27 give class 1 at 11, and
  // 28 or more give class 2 at 12. The factor is in tenths.
  void displayClassFollowsTheMeasuredWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("displayClass");
    QTest::addColumn<int>("tenths");
    QTest::newRow("18") << 18 << 0 << 10;
    QTest::newRow("22") << 22 << 0 << 10;
    QTest::newRow("23") << 23 << 1 << 11;
    QTest::newRow("27") << 27 << 1 << 11;
    QTest::newRow("28") << 28 << 2 << 12;
    QTest::newRow("40") << 40 << 2 << 12;
  }
  void displayClassFollowsTheMeasuredWidth() {
    QFETCH(int, width);
    QFETCH(int, displayClass);
    QFETCH(int, tenths);
    int cls = -1, factor = -1;
    CVantorixApp::DisplayClassOfWidth(width, &cls, &factor);
    QCOMPARE(cls, displayClass);
    QCOMPARE(factor, tenths);
  }

  // ScaleSize is n times tenths over ten, truncated toward zero. For example, 59 at 11 is 649 / 10
  // = 64, and -59 gives -64 rather than -65. Row "10 at 1.1" needs exact integer arithmetic, since
  // 110 / 10 must give 11.
  void scaleSizeTruncatesTowardZero_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("tenths");
    QTest::addColumn<int>("expected");
    QTest::newRow("59 at 1.1") << 59 << 11 << 64;  // 64.9
    QTest::newRow("10 at 1.1") << 10 << 11 << 11;  // exactly, not 10.999
    QTest::newRow("961 at 1.1") << 961 << 11 << 1057;
    QTest::newRow("546 at 1.2") << 546 << 12 << 655;
    QTest::newRow("59 at 1.0") << 59 << 10 << 59;
    QTest::newRow("-59 at 1.1") << -59 << 11 << -64;
  }
  void scaleSizeTruncatesTowardZero() {
    QFETCH(int, n);
    QFETCH(int, tenths);
    QFETCH(int, expected);
    QCOMPARE(CVantorixApp::ScaleSize(n, tenths), expected);
  }

  // The one-argument ScaleSize and GetSkinImageId follow the class set on the current application;
  // after SetDisplayClass(1), 59 scales to 64.
  void currentClassDrivesScaleAndPictures() {
    CVantorixApp app(Settings(""));
    QCOMPARE(CVantorixApp::Instance(), &app);
    app.SetDisplayClass(1);
    QCOMPARE(app.GetScaleFactor(), 1.1);
    QCOMPARE(ScaleSize(59), 64);
    QCOMPARE(GetSkinImageId(kSlotScanButton), 344);
    app.SetDisplayClass(2);
    // The class-2 background is the class-0 picture.
    QCOMPARE(GetSkinImageId(kSlotMainBackground), 262);
    QCOMPARE(GetSkinImageId(kSlotMainBackground), ::GetSkinImageId(kSlotMainBackground, 0));
    // A slot index that is out of range, whether kSkinSlotCount or negative, gives 0 instead of a
    // picture id.
    QCOMPARE(GetSkinImageId(kSkinSlotCount), 0);
    QCOMPARE(GetSkinImageId(-1), 0);
  }

  void measuringTakesTheFontAndLanguageOfTheSettings() {
    CVantorixApp app(Settings("Language=jpn\n"));
    // MeasureDisplayClass takes the font and the language from the settings file, so Language=jpn
    // must select the table whose LANGID is compared below.
    app.MeasureDisplayClass();
    // "Microsoft Sans Serif" is not installed here: the desktop's font at 10 points.
    if (!IsFontFaceInstalled(app.GetUIFontFace()))
      QCOMPARE(app.GetUIFont().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(app.GetUIFont().pointSize(), 10);
    QCOMPARE(app.GetLanguageTable().GetLangId(), LANGID(1041));
    int cls = -1;
    // Recomputes the expected class the same way: the pixel width of ten dialog units of the
    // measured font, passed to DisplayClassOfWidth with nullptr for the factor, which it accepts.
    CVantorixApp::DisplayClassOfWidth(CDialogUnits(app.GetUIFont()).MapDialogRect(0, 0, 10, 0).width(), &cls,
                                      nullptr);
    QCOMPARE(app.GetDisplayClass(), cls);
    CLanguageTable english;
    // The language chosen from the settings outlives this app object, so a fresh table is set to
    // "ENG" before the next case runs.
    english.SetLanguage(QStringLiteral("ENG"));  // the other cases read English texts
  }

  void aboutBoxShowsTheProgramVersion() {
    CVantorixApp app(Settings(""));
    app.MeasureDisplayClass();
    QVERIFY(QRegularExpression(QStringLiteral("^Vantorix, Version \\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(CAboutDlg::VersionText())
                .hasMatch());
    CAboutDlg dlg(app.GetUIFontSize(), app.GetUIFontFace(), app);
    // DoModal blocks in its own loop, so the checks are queued with a zero timer and run inside
    // that loop. The Space key on OK is what makes DoModal return IDOK.
    QTimer::singleShot(0, &dlg, [&] {
      auto* text = qobject_cast<QLabel*>(dlg.GetDlgItem(CAboutDlg::kVersionTextId));
      QVERIFY(text);
      QCOMPARE(text->text(), CAboutDlg::VersionText());
      QCOMPARE(dlg.windowTitle(), QStringLiteral("About Vantorix"));
      QVERIFY(!qobject_cast<QLabel*>(dlg.GetDlgItem(CAboutDlg::kLogoId))->pixmap().isNull());
      QTest::keyClick(dlg.GetDlgItem(IDOK), Qt::Key_Space);
    });
    QCOMPARE(dlg.DoModal(), IDOK);
  }

  void mainFrameHasTheClientSizeOfItsClass_data() {
    QTest::addColumn<int>("displayClass");
    QTest::addColumn<QSize>("client");
    QTest::newRow("class 0") << 0 << QSize(961, 546);
    QTest::newRow("class 1") << 1 << QSize(1057, 600);
    QTest::newRow("class 2") << 2 << QSize(1153, 655);
  }
  // Size, minimum and maximum are all the class's client size, so the frame cannot be resized.
  // Class 1 is 961 and 546 times 1.1, truncated to 1057 and 600. Class 2 is times 1.2, giving 1153
  // and 655.
  void mainFrameHasTheClientSizeOfItsClass() {
    QFETCH(int, displayClass);
    QFETCH(QSize, client);
    CVantorixApp app(Settings(""));
    app.MeasureDisplayClass();
    app.SetDisplayClass(displayClass);
    CMainFrame frame(app);
    QVERIFY(frame.Create());
    QCOMPARE(frame.size(), client);
    QCOMPARE(frame.minimumSize(), client);
    QCOMPARE(frame.maximumSize(), client);
    QVERIFY(frame.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(frame.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Vantorix"));
    // Centred on the screen, and the position goes to the settings.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring uses integer halving; for example, an available area 1920 wide at class 0 gives a
    // left of (1920 - 961) / 2 = 479.
    const QPoint expected(area.left() + (area.width() - client.width()) / 2,
                          area.top() + (area.height() - client.height()) / 2);
    QCOMPARE(frame.pos(), expected);
    QCOMPARE(app.GetSettings().GetPosition(), expected);
    QVERIFY(frame.GetAboutAction());
    QCOMPARE(frame.GetAboutAction()->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(frame.contextMenuPolicy(), Qt::ActionsContextMenu);
  }

  void aboutActionOpensTheAboutBox() {
    CVantorixApp app(Settings(""));
    app.MeasureDisplayClass();
    CMainFrame frame(app);
    frame.Create();
    frame.show();
    QString shownTitle;
    // Triggering the action opens the About box modally, so the inspection is queued to run inside
    // that modal loop. It checks the box's parent and title, then closes it with Escape.
    QTimer::singleShot(0, &frame, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal);
      shownTitle = modal->windowTitle();
      QCOMPARE(modal->parentWidget(), &frame);
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    // trigger returns only after the modal box has closed, which is why no modal widget is left
    // afterwards.
    frame.GetAboutAction()->trigger();
    QCOMPARE(shownTitle, QStringLiteral("About Vantorix"));
    QVERIFY(!QApplication::activeModalWidget());
  }

  void activationRestoresTheStateBeforeMinimising_data() {
    QTest::addColumn<bool>("maximised");
    QTest::newRow("restored") << false;
    QTest::newRow("maximised") << true;
  }
  // After a minimise, ActivateFromAnotherInstance must bring back the earlier state, whether that
  // was maximised or normal, and leave the frame visible.
  void activationRestoresTheStateBeforeMinimising() {
    QFETCH(bool, maximised);
    CVantorixApp app(Settings(""));
    app.MeasureDisplayClass();
    CMainFrame frame(app);
    frame.Create();
    // The console's frame cannot be maximised by the user; the restore logic holds for any window.
    frame.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (maximised)
      frame.showMaximized();
    else
      frame.showNormal();
    // Waiting for exposure lets the window manager apply the first state before the minimise, so
    // the restore has a real state to return to.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.showMinimized();
    QVERIFY(frame.windowState() & Qt::WindowMinimized);
    frame.ActivateFromAnotherInstance();
    QVERIFY(!(frame.windowState() & Qt::WindowMinimized));
    QCOMPARE(bool(frame.windowState() & Qt::WindowMaximized), maximised);
    QVERIFY(frame.isVisible());
  }
};

QTEST_MAIN(VantorixAppTest)
#include "vantorixapp_test.moc"
