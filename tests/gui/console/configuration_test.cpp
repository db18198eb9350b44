// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration against real servers: the console (frame, view, kernel), the discovery service it
// starts and a nas-sim fleet, in the network lab. The login's answers, and the configuration
// sheet's requests as the servers receive them (nas-sim's trace of the changes it is asked for).
#include <QDesktopServices>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "console/config/confighostnamepage.h"
#include "console/config/configpropsheet.h"
#include "console/config/configpwdpage.h"
#include "console/dialogs/logindlg.h"
#include "console/dialogs/loginwaitdlg.h"
#include "console/mainview.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "kernel/naskernel.h"
#include "tests/gui/console/consolelab.h"
#include "tests/gui/console/modaldriver.h"
#include "tests/support/labqtest.h"

using namespace quorvix;
using namespace std::chrono_literals;

namespace {

constexpr char kFleet[] = R"({"servers": [
  {"hostId": "02:51:56:30:00:01", "name": "Alpha"},
  {"hostId": "02:51:56:30:00:02", "name": "Bravo"},
  {"hostId": "02:51:56:30:00:03", "name": "Guarded", "behaviour": {"blockedClients": ["127.0.0.1"]}},
  {"hostId": "02:51:56:30:00:04", "name": "Stubborn", "behaviour": {"refuseChanges": true}},
  {"hostId": "02:51:56:30:00:05", "name": "Slow"}]})";

QString BinDir() {
  return qEnvironmentVariable("QUORVIX_BIN_DIR");
}

QLineEdit* LoginEdit(CLoginDlg* login, int id) {
  return qobject_cast<QLineEdit*>(login->GetDlgItem(id));
}

// Logs in with that password once the login dialog is up.
void LogInWith(const QString& password) {
  test::WhenModal<CLoginDlg>([password](CLoginDlg* login) {
    QTest::keyClicks(LoginEdit(login, CLoginDlg::kPasswordEditId), password);
    qobject_cast<QPushButton*>(login->GetDlgItem(IDOK))->click();
  });
}

}  // namespace

class ConfigurationTest : public QObject {
  Q_OBJECT

 private:
  std::optional<test::CConsoleLab> m_lab;

  CMainView* View() const { return m_lab->View(); }
  CNasKernel& Kernel() const { return m_lab->Kernel(); }
  CNasListBox* List() const { return View()->GetListBox(); }

  QStringList ListedNames() const { return m_lab->ListedNames(); }

  void Select(const QString& name) {
    const int row = ListedNames().indexOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    View()->GetSheet()->SelectServerPage(List()->GetPage(row));
    QCOMPARE(QString::fromStdString(Kernel().GetString(Kernel().GetSelectedIndex(), kNasFieldServerName)),
             name);
  }

  // The changes nas-sim was asked for since the last call ("change 0x22 of ... applied").
  QStringList Changes() {
    QStringList changes;
    while (auto line = m_lab->Sim().process().ReadStderrLine(0ms)) {
      const auto at = line->find("[NasSim] change ");
      if (at != std::string::npos) changes.append(QString::fromStdString(line->substr(at + 9)));
    }
    return changes;
  }

  // The next request's outcome at nas-sim: waits for it, then for nothing further.
  QStringList ChangesAfterAWhile() {
    QStringList changes;
    for (int i = 0; i < 15; ++i) {
      QTest::qWait(100);
      changes += Changes();
    }
    return changes;
  }

  // A member of a server's description at nas-sim, as compact JSON.
  QString ServerMember(int server, const char* member) {
    const std::string answer = m_lab->Sim().Ask("get " + std::to_string(server) + " " + member);
    return answer.rfind("ok ", 0) == 0 ? QString::fromStdString(answer.substr(3)) : QString();
  }

  // Configuration up to the open sheet; `step` acts on the sheet, the command returns when the
  // sheet has closed.
  void Configure(const QString& server, const std::function<void(CConfigPropSheet*)>& step,
                 const QString& password = QStringLiteral("admin")) {
    Select(server);
    LogInWith(password);
    test::WhenModal<CConfigPropSheet>(step);
    View()->GetButton(CMainView::IDC_CONFIGURATION)->click();
  }

 private slots:
  void initTestCase() { QVERIFY(!BinDir().isEmpty()); }

  void init() {
    m_lab.emplace();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.vecArgs = {"--no-portals"};
    options.env = {{"QUORVIX_TRACE", "stderr"}};
    QVERIFY(m_lab->StartFleet(std::move(options)));
    QVERIFY(m_lab->StartConsole());
    QTRY_COMPARE(ListedNames(), (QStringList{"Alpha", "Bravo", "Guarded", "Slow", "Stubborn"}));
    Changes();
  }

  void cleanup() { m_lab.reset(); }

  void loginAnswersDecideWhatFollows() {
    const struct {
      const char* server;
      const char* password;  // null: the login dialog is cancelled
      int result;
      QStringList messages;
    } cases[] = {
        {"Alpha", "admin", CMainView::kCredentialsAccepted, {}},
        {"Alpha",
         "wrong",
         CMainView::kCredentialsRefused,
         {"Authentication failed. The username or password that you have entered is incorrect."}},
        {"Guarded",
         "admin",
         CMainView::kCredentialsRefused,
         {"Login failed. The IP address of this computer has been blocked."}},
        {"Alpha", nullptr, CMainView::kCredentialsCancelled, {}},
    };
    for (const auto& c : cases) {
      const QString what = QStringLiteral("%1/%2").arg(c.server, c.password ? c.password : "cancel");
      Select(QString::fromLatin1(c.server));
      test::CMessageCatcher boxes;
      if (c.password) {
        LogInWith(QString::fromLatin1(c.password));
      } else {
        test::WhenModal<CLoginDlg>([](CLoginDlg* login) { QTest::keyClick(login, Qt::Key_Escape); });
      }
      QString user, password;
      QCOMPARE_EQ(View()->AskCredentials(user, password), c.result);
      QVERIFY2(boxes.Texts() == c.messages, qPrintable(what + ": " + boxes.Texts().join('|')));
      QCOMPARE(user, c.password ? QStringLiteral("admin") : QString());
      QCOMPARE(password, c.password ? QString::fromLatin1(c.password) : QString());
      QVERIFY(!Kernel().GetPendingState());
    }
  }

  void loginWithoutAnAnswerGivesUpAndALateAnswerReachesNobody() {
    // "Slow" answers after 1.5 s from now on; a check with a budget of 5 ticks has given up
    // long before.
    QCOMPARE(m_lab->Sim().Ask("set 4 behaviour.answerDelayMs 1500"), "ok");
    Select(QStringLiteral("Slow"));
    QElapsedTimer clock;
    clock.start();
    {
      CLoginWaitDlg check(Kernel(), Kernel().GetSelectedIndex(), QStringLiteral("admin"),
                          QStringLiteral("admin"), 5, 10, QString(), View());
      QCOMPARE(check.DoModal(), IDCANCEL);
      QVERIFY(!check.IsRegistered());
    }
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(Kernel().GetPendingState(), kNasPendingLogin);
    // The answer comes (the kernel's pending login ends) and nothing shows.
    QTRY_COMPARE_WITH_TIMEOUT(Kernel().GetPendingState(), kNasPendingNone, 5000);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // No answer at all within the console's 10 s: a refused account.
    QCOMPARE(m_lab->Sim().Ask("silent 4 on"), "ok");
    test::CMessageCatcher boxes;
    LogInWith(QStringLiteral("admin"));
    QString user, password;
    clock.restart();
    QCOMPARE(View()->AskCredentials(user, password), CMainView::kCredentialsRefused);
    QVERIFY2(clock.elapsed() >= 9000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(
        boxes.Texts(),
        QStringList{"Authentication failed. The username or password that you have entered is incorrect."});
  }

  void nothingChangedSendsNothing() {
    // OK without a change closes at once; a name typed and typed back is no change either.
    Configure(QStringLiteral("Alpha"), [](CConfigPropSheet* sheet) {
      QVERIFY(!sheet->GetButton(ID_APPLY_NOW)->isEnabled());
      sheet->GetButton(IDOK)->click();
    });
    Configure(QStringLiteral("Alpha"), [](CConfigPropSheet* sheet) {
      CMaskedEdit* name = sheet->FindConfigPage<CConfigHostNamePage>()->GetNameEdit();
      QCOMPARE(name->text(), QStringLiteral("Alpha"));
      QTest::keyClicks(name, QStringLiteral("2"));
      QTest::keyClick(name, Qt::Key_Backspace);
      QVERIFY(sheet->GetButton(ID_APPLY_NOW)->isEnabled());
      sheet->GetButton(ID_APPLY_NOW)->click();
      QVERIFY(!sheet->GetButton(ID_APPLY_NOW)->isEnabled());
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kNone);
      sheet->GetButton(IDCANCEL)->click();
    });
    QCOMPARE(View()->GetConfigSheet(), nullptr);
    QCOMPARE(ChangesAfterAWhile(), QStringList());
  }

  void nameAndPasswordGoInOneRequestAndTheListFollows() {
    Configure(QStringLiteral("Bravo"), [](CConfigPropSheet* sheet) {
      CMaskedEdit* name = sheet->FindConfigPage<CConfigHostNamePage>()->GetNameEdit();
      name->selectAll();
      QTest::keyClicks(name, QStringLiteral("Aardvark 2.0"));  // the space and the dot are refused
      QCOMPARE(name->text(), QStringLiteral("Aardvark20"));
      auto* pwd = sheet->FindConfigPage<CConfigPwdPage>();
      sheet->SetActivePage(pwd);
      QTest::keyClicks(pwd->GetNewEdit(), QStringLiteral("new pw!"));
      QTest::keyClicks(pwd->GetConfirmEdit(), QStringLiteral("new pw!"));
      sheet->GetButton(IDOK)->click();
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kUpdated);
    });
    QCOMPARE(View()->GetConfigSheet(), nullptr);
    const QStringList changes = Changes();
    QCOMPARE(changes.size(), 1);
    QVERIFY2(changes[0].startsWith(QStringLiteral("change 0x22 ")) &&
                 changes[0].endsWith(QStringLiteral("applied")),
             qPrintable(changes[0]));
    QCOMPARE(ServerMember(1, "admin.password"), QStringLiteral("\"new pw!\""));
    // The renamed server moves to its place in the list and stays selected.
    QTRY_COMPARE(ListedNames(), (QStringList{"Aardvark20", "Alpha", "Guarded", "Slow", "Stubborn"}));
    QCOMPARE(View()->GetSheet()->GetActiveNasPage()->GetTitle(), QStringLiteral("Aardvark20"));
  }

  void aFailingPageStopsTheSendingAndBecomesActive() {
    test::CMessageCatcher boxes;
    Configure(QStringLiteral("Alpha"), [&boxes](CConfigPropSheet* sheet) {
      auto* namePage = sheet->FindConfigPage<CConfigHostNamePage>();
      auto* pwdPage = sheet->FindConfigPage<CConfigPwdPage>();
      // A valid password, an empty name: the name page fails and comes to the front.
      sheet->SetActivePage(pwdPage);
      pwdPage->GetNewEdit()->setText(QStringLiteral("fine"));
      pwdPage->GetConfirmEdit()->setText(QStringLiteral("fine"));
      namePage->GetNameEdit()->clear();
      sheet->GetButton(IDOK)->click();
      QCOMPARE(boxes.Texts(), QStringList{"Please enter the host name."});
      QCOMPARE(sheet->GetActivePage(), namePage);
      // A valid name, passwords that differ: the password page.
      boxes.Clear();
      QTest::keyClicks(namePage->GetNameEdit(), QStringLiteral("Alpha2"));
      pwdPage->GetConfirmEdit()->setText(QStringLiteral("fine2"));
      sheet->GetButton(ID_APPLY_NOW)->click();
      QCOMPARE(boxes.Texts(), QStringList{"Please enter new password correctly."});
      QCOMPARE(sheet->GetActivePage(), pwdPage);
      // An emptied new password.
      boxes.Clear();
      pwdPage->GetNewEdit()->clear();
      sheet->GetButton(IDOK)->click();
      QCOMPARE(boxes.Texts(), QStringList{"Please enter the new password."});
      QVERIFY(sheet->isVisible());
      sheet->GetButton(IDCANCEL)->click();
    });
    QCOMPARE(ChangesAfterAWhile(), QStringList());
    QCOMPARE(ServerMember(0, "name"), QStringLiteral("\"Alpha\""));
  }

  void refusedChangeIsReportedAfterTheWait() {
    test::CMessageCatcher boxes;
    Configure(QStringLiteral("Stubborn"), [&boxes](CConfigPropSheet* sheet) {
      CMaskedEdit* name = sheet->FindConfigPage<CConfigHostNamePage>()->GetNameEdit();
      QTest::keyClicks(name, QStringLiteral("2"));
      // Apply: the wait ends with the refusal, the message follows, the sheet stays open with
      // nothing modified.
      sheet->GetButton(ID_APPLY_NOW)->click();
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kFailed);
      QTRY_COMPARE(boxes.Texts(), QStringList{"Updating the NAS server configuration failed."});
      QVERIFY(sheet->isVisible());
      QVERIFY(!sheet->IsModified());
      // OK after another change: the same, and the sheet closes.
      boxes.Clear();
      QTest::keyClicks(name, QStringLiteral("3"));
      sheet->GetButton(IDOK)->click();
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kFailed);
    });
    QCOMPARE(View()->GetConfigSheet(), nullptr);
    QTRY_COMPARE(boxes.Texts(), QStringList{"Updating the NAS server configuration failed."});
    const QStringList changes = Changes();
    QCOMPARE(changes.size(), 2);
    QVERIFY2(changes[0].contains(QStringLiteral("refused")), qPrintable(changes[0]));
    QCOMPARE(ListedNames().last(), QStringLiteral("Stubborn"));
  }

  void applyTwiceSendsOnceAndANewPasswordIsUsedFromThenOn() {
    Configure(QStringLiteral("Alpha"), [](CConfigPropSheet* sheet) {
      auto* pwd = sheet->FindConfigPage<CConfigPwdPage>();
      sheet->SetActivePage(pwd);
      QTest::keyClicks(pwd->GetNewEdit(), QStringLiteral("second"));
      QTest::keyClicks(pwd->GetConfirmEdit(), QStringLiteral("second"));
      QPushButton* apply = sheet->GetButton(ID_APPLY_NOW);
      apply->click();
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kUpdated);
      // Sent: the page is not modified and the password has left its edits.
      QVERIFY(!apply->isEnabled());
      QVERIFY(pwd->GetNewEdit()->text().isEmpty());
      apply->click();
      // The server now wants the new password, and the sheet's next request carries it.
      CMaskedEdit* name = sheet->FindConfigPage<CConfigHostNamePage>()->GetNameEdit();
      QTest::keyClicks(name, QStringLiteral("X"));
      apply->click();
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kUpdated);
      sheet->GetButton(IDOK)->click();
    });
    const QStringList changes = Changes();
    QCOMPARE(changes.size(), 2);
    for (const QString& change : changes)
      QVERIFY2(change.endsWith(QStringLiteral("applied")), qPrintable(change));
    QCOMPARE(ServerMember(0, "name"), QStringLiteral("\"AlphaX\""));
  }
};

QUORVIX_QTEST_LAB_MAIN(ConfigurationTest)
#include "configuration_test.moc"
