// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration sheet without a server: its pages, their captions and order, the password
// page's masks, layout and mismatch mark, and the sheet's refusal to act as if a change had been
// sent when there is no server to send it to.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "console/config/confighostnamepage.h"
#include "console/config/configpropsheet.h"
#include "console/config/configpwdpage.h"
#include "kernel/naskernel.h"
#include "tests/gui/console/modaldriver.h"

using namespace quorvix;

namespace {

int LeftIn(const QWidget* widget, const QWidget* window) {
  return widget->mapTo(window, QPoint(0, 0)).x();
}

}  // namespace

class ConfigPagesTest : public QObject {
  Q_OBJECT

 private:
  CNasKernel m_kernel;  // no service, no server

 private slots:
  void sheetHoldsItsPagesInOrder() {
    CConfigPropSheet sheet(m_kernel, QStringLiteral("admin"), QStringLiteral("pw"), 0);
    sheet.CreateWithFont(10, QString());
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(sheet.GetPageCount(), 4);
    QCOMPARE(sheet.GetPage(0)->GetCaption(), QStringLiteral("Server"));
    QCOMPARE(sheet.GetPage(1)->GetCaption(), QStringLiteral("Password"));
    QCOMPARE(sheet.GetPage(2)->GetCaption(), QStringLiteral("Date and Time"));
    QCOMPARE(sheet.GetPage(3)->GetCaption(), QStringLiteral("Network"));
    QVERIFY(qobject_cast<CConfigHostNamePage*>(sheet.GetPage(0)));
    QCOMPARE(sheet.GetButton(IDOK)->text(), QStringLiteral("Ok"));
    QCOMPARE(sheet.GetButton(IDCANCEL)->text(), QStringLiteral("Cancel"));
    QCOMPARE(sheet.GetButton(ID_APPLY_NOW)->text(), QStringLiteral("Apply"));
    QVERIFY(!sheet.GetButton(ID_APPLY_NOW)->isEnabled());
    // No server: the name page shows no name and nothing is modified.
    auto* name = sheet.FindConfigPage<CConfigHostNamePage>();
    QVERIFY(name->GetNameEdit()->text().isEmpty());
    QVERIFY(!sheet.IsModified());
    sheet.EndDialog(IDCANCEL);
  }

  void passwordPageRefusesOtherCharactersAndMarksAMismatch() {
    CConfigPropSheet sheet(m_kernel, QStringLiteral("admin"), QStringLiteral("pw"), 0);
    sheet.CreateWithFont(10, QString());
    auto* page = sheet.FindConfigPage<CConfigPwdPage>();
    QVERIFY(sheet.SetActivePage(page));
    CMaskedEdit* fresh = page->GetNewEdit();
    CMaskedEdit* confirm = page->GetConfirmEdit();
    QCOMPARE(fresh->echoMode(), QLineEdit::Password);
    QCOMPARE(fresh->accessibleName(), QStringLiteral("New password"));
    // A space and "~!@#$%^&*" are allowed, other punctuation is not; 32 characters at most.
    QTest::keyClicks(fresh, QStringLiteral("a (b)~!@#$%^&*.,"));
    QCOMPARE(fresh->text(), QStringLiteral("a b~!@#$%^&*"));
    QVERIFY(page->GetModified());
    QVERIFY(sheet.GetButton(ID_APPLY_NOW)->isEnabled());
    fresh->clear();
    QTest::keyClicks(fresh, QString(40, QLatin1Char('p')));
    QCOMPARE(fresh->text().size(), 32);

    // A confirmation that differs shows the mark, and the hint once the typing pauses.
    fresh->setText(QStringLiteral("secret"));
    QTest::keyClicks(confirm, QStringLiteral("secreT"));
    QTRY_VERIFY(page->GetWarningButton()->isVisible());
    QVERIFY(page->IsMismatch());
    QVERIFY(page->GetPopup()->IsPending());
    QTRY_VERIFY(page->GetPopup()->isVisible());
    QCOMPARE(page->GetPopup()->GetText(), QStringLiteral("Entered password does not match."));
    // Equal entries hide both; so does making the first entry match the confirmation.
    QTest::keyClick(confirm, Qt::Key_Backspace);
    QTest::keyClicks(confirm, QStringLiteral("t"));
    QTRY_VERIFY(!page->GetWarningButton()->isVisible());
    QVERIFY(!page->GetPopup()->isVisible());
    QTest::keyClicks(fresh, QStringLiteral("2"));
    QTRY_VERIFY(page->GetWarningButton()->isVisible());
    QTest::keyClick(fresh, Qt::Key_Backspace);
    QTRY_VERIFY(!page->GetWarningButton()->isVisible());
    // Another page: the hint does not stay behind.
    QTest::keyClicks(confirm, QStringLiteral("x"));
    QTRY_VERIFY(page->GetPopup()->isVisible());
    QVERIFY(sheet.SetActivePage(0));
    QVERIFY(!page->GetPopup()->isVisible());
    sheet.EndDialog(IDCANCEL);
  }

  void passwordPageLaysOutForTheLongerLabel() {
    CConfigPropSheet sheet(m_kernel, QStringLiteral("admin"), QStringLiteral("pw"), 0);
    sheet.CreateWithFont(10, QString());
    auto* page = sheet.FindConfigPage<CConfigPwdPage>();
    QVERIFY(sheet.SetActivePage(page));
    page->GetWarningButton()->show();
    QApplication::processEvents();
    auto* labelNew = qobject_cast<QLabel*>(page->GetDlgItem(CConfigPwdPage::kLabelNewId));
    auto* labelConfirm = qobject_cast<QLabel*>(page->GetDlgItem(CConfigPwdPage::kLabelConfirmId));
    const QFontMetrics metrics(page->font());
    const int wider = std::max(metrics.horizontalAdvance(labelNew->text()),
                               metrics.horizontalAdvance(labelConfirm->text()));
    const int expected = LeftIn(labelNew, page) + wider + page->DialogUnits().ToPixelsX(10);
    QCOMPARE(LeftIn(page->GetNewEdit(), page), expected);
    QCOMPARE(LeftIn(page->GetConfirmEdit(), page), expected);
    CMaskedEdit* confirm = page->GetConfirmEdit();
    QCOMPARE(LeftIn(page->GetWarningButton(), page),
             LeftIn(confirm, page) + confirm->width() + CConfigPwdPage::kWarningGapPx);
    sheet.EndDialog(IDCANCEL);
  }

  void changeWithoutAServerIsReportedAndKept() {
    // The server has gone (here: there never was one): OK says the update failed and the sheet
    // stays open with the change still to be sent. Validation comes first.
    CConfigPropSheet sheet(m_kernel, QStringLiteral("admin"), QStringLiteral("pw"), 0);
    sheet.CreateWithFont(10, QString());
    auto* page = sheet.FindConfigPage<CConfigPwdPage>();
    QVERIFY(sheet.SetActivePage(page));
    page->GetNewEdit()->setText(QStringLiteral("secret"));
    page->GetConfirmEdit()->setText(QStringLiteral("secret2"));
    test::CMessageCatcher boxes;
    sheet.GetButton(IDOK)->click();
    QTRY_COMPARE(boxes.Texts(), QStringList{QStringLiteral("Please enter new password correctly.")});
    boxes.Clear();
    page->GetConfirmEdit()->setText(QStringLiteral("secret"));
    sheet.GetButton(IDOK)->click();
    QTRY_COMPARE(boxes.Texts(), QStringList{QStringLiteral("Updating the NAS server configuration failed.")});
    QVERIFY(sheet.isVisible());
    QVERIFY(page->GetModified());
    QCOMPARE(page->GetNewEdit()->text(), QStringLiteral("secret"));
    QCOMPARE(sheet.GetLastOutcome(), CConfigPropSheet::EOutcome::kNotSent);
    sheet.EndDialog(IDCANCEL);
  }
};

QTEST_MAIN(ConfigPagesTest)
#include "configpages_test.moc"
