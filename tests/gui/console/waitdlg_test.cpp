// SPDX-License-Identifier: GPL-3.0-or-later
// The wait dialog: it runs its bar round the range and closes by itself after `range` ticks, or at
// the next tick after Finish; its Cancel button is usable only once the opener allows it; Enter,
// Escape and closing the window do not end the wait.
#include "console/dialogs/waitdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quorvix;

class WaitDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void closesByItselfAfterTheRange() {
    CWaitDlg wait(10, QString(), nullptr, 5);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(wait.DoModal(), IDCANCEL);
    // Four ticks move the bar, the fifth closes: about half a second, never much less.
    QVERIFY2(clock.elapsed() >= 4 * CWaitDlg::kTickMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(wait.GetRemainingTicks(), 1);
    QCOMPARE(wait.GetPosition(), 4);
    QCOMPARE(qobject_cast<QProgressBar*>(wait.GetDlgItem(CWaitDlg::kProgressId))->value(), 4);
  }

  void barMovesOnEveryTick() {
    CWaitDlg wait(10, QString(), nullptr, 3);
    auto* bar = qobject_cast<QProgressBar*>(wait.GetDlgItem(CWaitDlg::kProgressId));
    QList<int> seen;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { seen.append(value); });
    QCOMPARE(wait.DoModal(), IDCANCEL);
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
  }

  void cancelIsUsableOnlyWhenAllowedAndEndsTheWait() {
    CWaitDlg wait(10, QString(), nullptr, 600);
    auto* cancel = qobject_cast<QPushButton*>(wait.GetDlgItem(CWaitDlg::kCancelId));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTimer::singleShot(300, &wait, [&] {
      QVERIFY(!cancel->isEnabled());
      QTest::mouseClick(cancel, Qt::LeftButton);  // disabled: nothing happens
      QVERIFY(!wait.IsFinishing());
      wait.EnableCancel();
      QVERIFY(cancel->isEnabled());
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(wait.DoModal(), IDCANCEL);
    QVERIFY(wait.IsFinishing());
    QVERIFY(clock.elapsed() < 30000);  // long before the 60 s of its range
  }

  void keysAndTheCloseBoxDoNotEndTheWait() {
    CWaitDlg wait(10, QString(), nullptr, 600);
    QTimer::singleShot(0, &wait, [&] {
      QTest::keyClick(&wait, Qt::Key_Escape);
      QTest::keyClick(&wait, Qt::Key_Return);
      QVERIFY(!wait.close());
      QVERIFY(wait.isVisible());
      QVERIFY(!wait.IsFinishing());
      QVERIFY(!(wait.windowFlags() & Qt::WindowCloseButtonHint));
      wait.Finish();
    });
    QCOMPARE(wait.DoModal(), IDCANCEL);
  }

  void everyControlIsNamed() {
    CWaitDlg wait(10, QString(), nullptr, 100, 267);
    wait.Create();
    QCOMPARE(wait.windowTitle(), QStringLiteral("Scan"));
    QCOMPARE(wait.GetDlgItem(CWaitDlg::kProgressId)->accessibleName(), QStringLiteral("Scan"));
    wait.Finish();
  }
};

QTEST_MAIN(WaitDlgTest)
#include "waitdlg_test.moc"
