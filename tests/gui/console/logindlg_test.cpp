// SPDX-License-Identifier: GPL-3.0-or-later
// The login dialogs without a server: when OK is usable, what the dialog hands back, the layout
// that follows the labels' language, and an account check whose request cannot leave.
#include "console/dialogs/logindlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "common/langstring.h"
#include "console/dialogs/loginwaitdlg.h"
#include "kernel/naskernel.h"

using namespace quorvix;

namespace {

// Looks up a dialog item by its id and casts it to a line edit; qobject_cast gives null if that
// item is some other kind of widget.
QLineEdit* Edit(const CLoginDlg& dlg, int id) {
  return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id));
}

// Maps the widget's top-left corner into the window's coordinates and returns its x, so widgets
// with different parents can be compared along one axis.
int LeftIn(const QWidget* widget, const QWidget* window) {
  return widget->mapTo(window, QPoint(0, 0)).x();
}

}  // namespace

class LoginDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every test and puts back the default string tables, so the long label that
  // editsStartRightOfTheWiderLabel installs does not reach any later test.
  void cleanup() { InstallStringTables(nullptr); }

  // The user edit starts out holding "admin", so one typed password character is enough to enable
  // OK, and emptying the user edit disables it again.
  void okIsUsableExactlyWhileBothFieldsHoldText() {
    CLoginDlg dlg(10, QString(), nullptr);
    dlg.Create();
    QLineEdit* user = Edit(dlg, CLoginDlg::kUserEditId);
    QLineEdit* password = Edit(dlg, CLoginDlg::kPasswordEditId);
    auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(user->text(), QStringLiteral("admin"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->accessibleName(), QStringLiteral("Password"));
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(password, QStringLiteral("x"));
    QVERIFY(ok->isEnabled());
    user->selectAll();
    QTest::keyClick(user, Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(user, QStringLiteral("r"));
    QVERIFY(ok->isEnabled());
    // The dialog was shown with Create, not DoModal, so it is closed here by EndDialog.
    dlg.EndDialog(IDCANCEL);
  }

  void enterClosesWithWhatWasTypedOnlyWhenOkIsUsable() {
    CLoginDlg dlg(10, QString(), nullptr);
    // A zero-delay single shot runs only once DoModal's event loop has started, so these key
    // presses reach a dialog that is already showing.
    QTimer::singleShot(0, &dlg, [&] {
      QLineEdit* password = Edit(dlg, CLoginDlg::kPasswordEditId);
      QTest::keyClick(password, Qt::Key_Return);  // nothing typed yet: stays open
      QVERIFY(dlg.isVisible());
      QTest::keyClicks(password, QStringLiteral("s3 cret"));
      QTest::keyClick(password, Qt::Key_Return);
    });
    // Only the second Return, with both fields filled, ends the modal loop, so the result is IDOK
    // and the typed password comes back whole, inner space included.
    QCOMPARE(dlg.DoModal(), IDOK);
    QCOMPARE(dlg.GetUserName(), QStringLiteral("admin"));
    QCOMPARE(dlg.GetPassword(), QStringLiteral("s3 cret"));
    // The password has left the edit with the dialog.
    QVERIFY(Edit(dlg, CLoginDlg::kPasswordEditId)->text().isEmpty());
  }

  void editsStartRightOfTheWiderLabel() {
    // The edits' left edge: the labels' left + the wider label + 10 dialog units, in English and
    // with a long "Password:", which pushes both edits right by the same amount.
    const auto layout = [](int* userLeft, int* passwordLeft, int* expected) {
      CLoginDlg dlg(10, QString(), nullptr);
      dlg.Create();
      // Lets pending layout events run before any position is measured; otherwise the widgets may
      // still be at their first positions.
      QApplication::processEvents();
      const QFontMetrics metrics(dlg.font());
      auto* userLabel = qobject_cast<QLabel*>(dlg.GetDlgItem(CLoginDlg::kUserLabelId));
      auto* passwordLabel = qobject_cast<QLabel*>(dlg.GetDlgItem(CLoginDlg::kPasswordLabelId));
      // Both labels must share one left edge, so one value, the user label's left, serves as the
      // base for both edits.
      QCOMPARE(LeftIn(userLabel, &dlg), LeftIn(passwordLabel, &dlg));
      *userLeft = LeftIn(Edit(dlg, CLoginDlg::kUserEditId), &dlg);
      *passwordLeft = LeftIn(Edit(dlg, CLoginDlg::kPasswordEditId), &dlg);
      *expected = LeftIn(userLabel, &dlg) +
                  std::max(metrics.horizontalAdvance(userLabel->text()),
                           metrics.horizontalAdvance(passwordLabel->text())) +
                  dlg.DialogUnits().ToPixelsX(CLoginDlg::kLabelGapDlu);
      // The labels are shown whole.
      QVERIFY(passwordLabel->width() >= metrics.horizontalAdvance(passwordLabel->text()));
      dlg.EndDialog(IDCANCEL);
    };
    // First pass: the built-in English labels.
    int user = 0, password = 0, expected = 0;
    layout(&user, &password, &expected);
    QCOMPARE(user, expected);
    QCOMPARE(password, expected);

    // Copies the built-in tables, gives the English table a much longer password label, and
    // installs the copy for the whole application until cleanup removes it.
    auto tables = std::make_shared<CStringTableSet>(*BuiltInStringTables());
    CStringTable english = *tables->Find(kLangIdEnglish);
    english.Set(textid::kPasswordLabel, QStringLiteral("Password of the administrator account:"));
    tables->Add(kLangIdEnglish, english);
    InstallStringTables(tables);
    int longUser = 0, longPassword = 0, longExpected = 0;
    layout(&longUser, &longPassword, &longExpected);
    QCOMPARE(longUser, longExpected);
    QCOMPARE(longPassword, longExpected);
    // The longer label is wider than the default one, so the shared edge of both edits moves to
    // the right.
    QVERIFY(longUser > user);
  }

  void checkThatCannotBeSentEndsAtOnce() {
    // No service and no server: nothing will answer, so the check does not wait its budget.
    CNasKernel kernel;
    // The kernel here is newly made and never connected, so the check has nowhere to send its
    // request.
    CLoginWaitDlg check(kernel, 0, QStringLiteral("admin"), QStringLiteral("pw"), 100, 10, QString());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(check.DoModal(), IDCANCEL);
    // On failure, the elapsed milliseconds are printed.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!check.IsRegistered());
    QCOMPARE(check.GetResult(), -1);
  }

  // Cancel stays disabled and the window has no close button, so Escape is the only way to close
  // it, and it closes with IDCANCEL.
  void checkDialogOffersNoWayOutButEscape() {
    CNasKernel kernel;
    CLoginWaitDlg check(kernel, 0, QStringLiteral("admin"), QStringLiteral("pw"), 100, 10, QString());
    check.Create();
    auto* cancel = qobject_cast<QPushButton*>(check.GetDlgItem(CLoginWaitDlg::kCancelId));
    auto* bar = qobject_cast<QProgressBar*>(check.GetDlgItem(CLoginWaitDlg::kProgressId));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(bar->maximum(), CLoginWaitDlg::kRange);
    QCOMPARE(bar->accessibleName(), QStringLiteral("Login"));
    QVERIFY(!(check.windowFlags() & Qt::WindowCloseButtonHint));
    // Return must not act as a default button here: the dialog stays open.
    QTest::keyClick(&check, Qt::Key_Return);
    QVERIFY(check.isVisible());
    QTest::keyClick(&check, Qt::Key_Escape);
    QVERIFY(!check.isVisible());
    QCOMPARE(check.result(), IDCANCEL);
    QVERIFY(!check.IsRegistered());
  }
};

// QTEST_MAIN makes the QApplication that widgets need. The moc include supplies the meta-object
// code for the Q_OBJECT class declared in this file.
QTEST_MAIN(LoginDlgTest)
#include "logindlg_test.moc"
