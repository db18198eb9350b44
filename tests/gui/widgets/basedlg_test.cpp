// SPDX-License-Identifier: GPL-3.0-or-later
// CBaseDlg, dialog units and the UI font: the measure every layout uses, the background with its
// button-face strip, and modal runs.
#include "widgets/basedlg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "widgets/dialogunits.h"
#include "widgets/uifont.h"

using namespace quorvix;

namespace {

// CSampleDlg asks for a face that is not installed at 10 points. It adds OK only on request, plus
// Cancel and a command with id 77, so the cases can see the font fallback, the button strip and
// the returned ids.
class CSampleDlg : public CBaseDlg {
 public:
  CSampleDlg(bool withOk, QWidget* parent = nullptr)
      : CBaseDlg(10, QStringLiteral("No Such Face 42"), 999, parent) {
    ContentLayout()->addWidget(m_label = new QLabel(QStringLiteral("Some content"), this));
    if (withOk) AddDlgButton(IDOK);
    AddDlgButton(IDCANCEL);
    AddDlgButton(77, QStringLiteral("Other"));
  }
  int initCount = 0;
  int commands = 0;

 protected:
  // Counts calls so that the cases can check OnInitDialog runs once per Create or DoModal.
  bool OnInitDialog() override {
    CBaseDlg::OnInitDialog();
    ++initCount;
    return true;
  }
  // Every command, including 77, ends the dialog with its own id, and DoModal returns that id.
  void OnCommand(int id) override {
    ++commands;
    EndDialog(id);
  }

 private:
  QLabel* m_label;
};

}  // namespace

class BaseDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // MulDiv gives a times b over c, rounded to the nearest integer with halves away from zero. For
  // example, 10*7/4 = 17.5 gives 18, -17.5 gives -18, and 8.75 gives 9. A zero divisor gives 0
  // instead of dividing.
  void mulDivRoundsHalvesAwayFromZero_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 7 << 4 << 14;
    QTest::newRow("half up") << 10 << 7 << 4 << 18;   // 17.5
    QTest::newRow("below half") << 5 << 7 << 4 << 9;  // 8.75
    QTest::newRow("negative half") << -10 << 7 << 4 << -18;
    QTest::newRow("zero divisor") << 5 << 7 << 0 << 0;
  }
  void mulDivRoundsHalvesAwayFromZero() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(CDialogUnits::MulDiv(a, b, c), expected);
  }

  void dialogUnitsFollowTheFont() {
    // With base units 7 and 16, ten horizontal units are 10 * 7 / 4 = 17.5, which rounds to 18 as
    // MulDiv does. MapDialogRect converts a width the same way.
    const CDialogUnits known(7, 16);
    QCOMPARE(known.ToPixelsX(10), 18);
    QCOMPARE(known.ToPixelsY(5), 10);
    QCOMPARE(known.MapDialogRect(0, 0, 10, 0), QRect(0, 0, 18, 0));
    // A larger font gives larger units.
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    const CDialogUnits a(small), b(large);
    QVERIFY(a.BaseUnitX() > 0);
    QVERIFY(b.BaseUnitX() > a.BaseUnitX());
    QVERIFY(b.BaseUnitY() > a.BaseUnitY());
  }

  // MakeUIFont keeps an installed face and its size. An unknown face falls back to the desktop's
  // general font at the requested size. An empty face or a size of 0 returns the 10-point designed
  // font.
  void uiFontFallsBackToTheDesktopFont() {
    const QFont missing = MakeUIFont(QStringLiteral("No Such Face 42"), 10);
    QCOMPARE(missing.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(missing.pointSize(), 10);
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    const QFont installed = MakeUIFont(families.front(), 12);
    QCOMPARE(installed.family(), families.front());
    QCOMPARE(installed.pointSize(), 12);
    // No size or no face: the designed font (the settings' defaults, 10 points).
    QCOMPARE(MakeUIFont(QString(), 14).pointSize(), 10);
    QCOMPARE(MakeUIFont(families.front(), 0).pointSize(), 10);
  }

  // The area above the strip is painted in the Base colour, and from the strip down to the last
  // row it is painted in the Button colour. The strip starts 5 vertical dialog units above the top
  // of OK.
  void backgroundIsWindowColourOverAButtonFaceStrip() {
    CSampleDlg dlg(true);
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.initCount, 1);
    QCOMPARE(dlg.font().pointSize(), 10);
    const QWidget* ok = dlg.GetDlgItem(IDOK);
    QVERIFY(ok);
    const int stripTop = dlg.ButtonStripTop();
    QCOMPARE(stripTop, ok->geometry().top() - dlg.DialogUnits().ToPixelsY(5));
    const QImage image = dlg.grab().toImage();
    const QColor window = dlg.palette().color(QPalette::Base);
    const QColor face = dlg.palette().color(QPalette::Button);
    QVERIFY(window != face);
    // Sampling column 2 one row above the strip top and then at it pins the colour boundary to
    // exactly that row.
    QCOMPARE(QColor(image.pixel(2, stripTop - 1)), window);
    QCOMPARE(QColor(image.pixel(2, stripTop)), face);
    QCOMPARE(QColor(image.pixel(2, image.height() - 1)), face);
    QCOMPARE(dlg.GetBackgroundColor(), window);
  }

  void dialogWithoutOkIsAllWindowColour() {
    CSampleDlg dlg(false);
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A dialog without OK has no strip: ButtonStripTop equals the dialog's height, and even the
    // last row is window colour.
    QCOMPARE(dlg.ButtonStripTop(), dlg.height());
    const QImage image = dlg.grab().toImage();
    QCOMPARE(QColor(image.pixel(2, image.height() - 1)), dlg.palette().color(QPalette::Base));
  }

  void modalRunsReturnTheButtonsId_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK") << IDOK << IDOK;
    QTest::newRow("Cancel") << IDCANCEL << IDCANCEL;
    QTest::newRow("other command") << 77 << 77;
    QTest::newRow("Escape") << 0 << IDCANCEL;
  }
  void modalRunsReturnTheButtonsId() {
    QFETCH(int, button);
    QFETCH(int, expected);
    CSampleDlg dlg(true);
    // DoModal blocks, so the click or the Escape key is queued to run inside the modal loop. Row
    // value 0 stands for Escape, which ends the dialog with IDCANCEL.
    QTimer::singleShot(0, &dlg, [&] {
      if (button == 0)
        QTest::keyClick(&dlg, Qt::Key_Escape);
      else
        qobject_cast<QPushButton*>(dlg.GetDlgItem(button))->click();
    });
    QCOMPARE(dlg.DoModal(), expected);
    QCOMPARE(dlg.initCount, 1);
  }

  // OK carries its id, has the caption "Ok" and is the default button. SetDlgItemText returns
  // false when no control has the given id.
  void controlsAreFoundByIdAndNamed() {
    CSampleDlg dlg(true);
    auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("Ok"));
    QCOMPARE(GetDlgCtrlID(ok), IDOK);
    QVERIFY(ok->isDefault());
    QVERIFY(dlg.SetDlgItemText(77, QStringLiteral("Renamed")));
    QCOMPARE(qobject_cast<QPushButton*>(dlg.GetDlgItem(77))->text(), QStringLiteral("Renamed"));
    QVERIFY(!dlg.SetDlgItemText(12345, QStringLiteral("nothing")));
  }
};

QTEST_MAIN(BaseDlgTest)
#include "basedlg_test.moc"
