// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against real servers: the console's kernel, the discovery service it starts and
// a nas-sim fleet, all inside the network lab. Each test starts the console as the program does
// (frame, view, kernel connection, the scan at start-up) and looks at the list, the pages and
// the commands as a user would.
#include "console/mainview.h"

#include <signal.h>

#include <QAccessible>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "console/dialogs/nasinitdlg.h"
#include "console/dialogs/waitdlg.h"
#include "console/mainframe.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "console/vantorixapp.h"
#include "console/wizards/registerwizard.h"
#include "kernel/naskernel.h"
#include "tests/gui/console/modaldriver.h"
#include "tests/support/childprocess.h"
#include "tests/support/labqtest.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

using namespace quorvix;
using namespace std::chrono_literals;

namespace {

struct Server {
  const char* hostId;
  const char* name;
  const char* extra = "";  // more fleet-file members, starting with a comma
};

std::string Fleet(std::initializer_list<Server> servers) {
  std::string json = R"({"servers": [)";
  bool first = true;
  for (const Server& s : servers) {
    if (!first) json += ",";
    first = false;
    json += std::string(R"({"hostId": ")") + s.hostId + R"(", "name": ")" + s.name + "\"" + s.extra + "}";
  }
  return json + "]}";
}

QString BinDir() {
  return qEnvironmentVariable("QUORVIX_BIN_DIR");
}

// Records the URLs the console hands to the desktop instead of starting a browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.append(url); }
};

// Watches the message boxes while a test runs: records each box's text once, lets the test act
// while the box is open (`whileOpen` is asked every 50 ms; true: close it now), then closes it.
class BoxWatcher : public QObject {
  Q_OBJECT

 public:
  QStringList texts;
  std::function<bool()> whileOpen;

  BoxWatcher() {
    connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::Poll);
    m_timer.start(50);
  }

 private:
  void Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      if (!box->property("seen").toBool()) {
        box->setProperty("seen", true);
        texts.append(box->text());
      }
      if (!whileOpen || whileOpen()) box->accept();
    }
  }

  QTimer m_timer;
};

// Notices every wait dialog that is shown.
class WaitDlgSpy : public QObject {
 public:
  int shown = 0;
  WaitDlgSpy() { qApp->installEventFilter(this); }
  ~WaitDlgSpy() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<CWaitDlg*>(object)) ++shown;
    return false;
  }
};

// The frame's callback with every Updated dropped: a rename then reaches the view only by the
// Status Updated that the portal probe sends after it.
void DropUpdated(void* pUser, int nEvent, const std::string& strHostId) {
  if (nEvent != kNasEventUpdated) CMainFrame::OnNASInfoCallback(pUser, nEvent, strHostId);
}

}  // namespace

class MainViewTest : public QObject {
  Q_OBJECT

 private:
  std::optional<test::TempDir> m_runtime;
  std::optional<test::ScopedEnv> m_envRuntime, m_envBeaconry, m_envInterfaces;
  QTemporaryDir m_settingsDir;
  int m_nSettings = 0;
  std::unique_ptr<test::NasSimProcess> m_sim;
  std::unique_ptr<CVantorixApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
  QTimer m_canceller;
  UrlRecorder m_urls;

  CMainView* View() const { return m_frame->GetView(); }
  CNasPropSheet* Sheet() const { return View()->GetSheet(); }
  CNasListBox* List() const { return View()->GetListBox(); }
  CNasKernel& Kernel() const { return m_frame->GetKernel(); }

  QString NewSettings() {
    return m_settingsDir.filePath(QStringLiteral("Vantorix-%1.conf").arg(++m_nSettings));
  }

  // A fleet from JSON, or `count` generated servers.
  bool StartFleet(const std::string& json, std::vector<std::string> args = {}, int count = 0) {
    m_sim = std::make_unique<test::NasSimProcess>();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = json;
    options.nCount = count;
    options.vecArgs = std::move(args);
    options.bCaptureStderr = true;
    if (!m_sim->Start(options)) {
      qWarning("nas-sim: %s", m_sim->error().c_str());
      return false;
    }
    return true;
  }

  // The console as the program starts it; returns once the scan at start-up is over.
  // `prompt`: the scan may end with the prompt of uninitialised servers, which the test answers;
  // other tests never see it.
  bool StartConsole(const QString& settings = {}, bool prompt = false) {
    m_app = std::make_unique<CVantorixApp>(settings.isEmpty() ? NewSettings() : settings);
    if (!prompt) m_app->GetSettings().ClearPromptFlag();
    m_app->MeasureDisplayClass();
    m_app->SetDisplayClass(0);
    m_frame = std::make_unique<CMainFrame>(*m_app);
    if (!m_frame->Create()) return false;
    m_frame->show();
    QSignalSpy scanned(View(), &CMainView::scanFinished);
    m_frame->InitKernel();
    return scanned.wait(30000);
  }

  // A scan through the Scan button; the wait dialog is closed as soon as its Cancel is usable.
  void Scan() {
    QSignalSpy scanned(View(), &CMainView::scanFinished);
    View()->GetButton(CMainView::IDC_SCAN)->click();
    QVERIFY(scanned.count() == 1 || scanned.wait(30000));
  }

  QStringList ListedNames() const {
    QStringList names;
    for (int row = 0; row < List()->count(); ++row) names.append(List()->GetPage(row)->GetTitle());
    return names;
  }

  QString ActiveTitle() const {
    const CNasPropPage* page = Sheet()->GetActiveNasPage();
    return page ? page->GetTitle() : QString();
  }

  void Select(const QString& name) {
    const int row = ListedNames().indexOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(List()->item(row)).center());
    QCOMPARE(ActiveTitle(), name);
  }

  bool Enabled(int command) const { return View()->GetMenuAction(command)->isEnabled(); }
  bool ButtonEnabled(int id) const { return View()->GetButton(id)->isEnabled(); }

  // Closes the next message box and returns its text.
  QString TakeMessage(const std::function<void()>& action) {
    QString text;
    QTimer::singleShot(200, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          text = box->text();
          QVERIFY(box->textFormat() == Qt::PlainText);
          box->accept();
        }
      }
    });
    action();
    return text;
  }

 private slots:
  void initTestCase() {
    QVERIFY(!BinDir().isEmpty());
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &m_urls, "open");
    m_canceller.setInterval(50);
    connect(&m_canceller, &QTimer::timeout, this, [this] {
      if (!m_frame || !View()) return;
      CWaitDlg* wait = View()->GetWaitDlg();
      auto* cancel = wait ? qobject_cast<QPushButton*>(wait->GetDlgItem(CWaitDlg::kCancelId)) : nullptr;
      if (cancel && cancel->isEnabled()) cancel->click();
    });
    m_canceller.start();
  }

  void cleanupTestCase() {
    for (const char* scheme : {"http", "https", "ftp"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }

  void init() {
    // A service of the test's own for every test: no server of an earlier fleet is listed.
    m_runtime.emplace();
    m_envRuntime.emplace("QUORVIX_RUNTIME_DIR", m_runtime->path());
    m_envBeaconry.emplace("QUORVIX_BEACONRY", BinDir().toStdString() + "/beaconry");
    m_envInterfaces.emplace("QUORVIX_INTERFACES", "lo");
    m_urls.urls.clear();
  }

  void cleanup() {
    pid_t service = 0;
    if (m_frame) service = Kernel().GetServicePid();
    m_frame.reset();
    m_app.reset();
    m_sim.reset();
    test::EndProcess(service);
    m_envInterfaces.reset();
    m_envBeaconry.reset();
    m_envRuntime.reset();
    m_runtime.reset();
  }

  void listShowsServersInNameOrderAndTheFirstScanActivatesTheFirst() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:00:01", "nas10"},
                              {"02:51:56:20:00:02", "NAS2"},
                              {"02:51:56:20:00:03", "Nas1"},
                              {"02:51:56:20:00:04", "Zeta"},
                              {"02:51:56:20:00:05", "alpha"},
                              {"02:51:56:20:00:06", "Media"},
                              {"02:51:56:20:00:07", "backup"}})));
    QVERIFY(StartConsole());
    // Upper-cased code-unit order: NAS1 < NAS10 < NAS2.
    const QStringList expected = {"alpha", "backup", "Media", "Nas1", "nas10", "NAS2", "Zeta"};
    QCOMPARE(ListedNames(), expected);
    QCOMPARE(ActiveTitle(), QStringLiteral("alpha"));
    QCOMPARE(QString::fromStdString(Kernel().GetSelectedHostId()), QStringLiteral("02:51:56:20:00:05"));
    QVERIFY(!View()->IsListFrozen());
    QVERIFY(!View()->IsScanning());

    // Assistive tools see one row per server, with its name.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List());
    QVERIFY(list);
    QCOMPARE(list->childCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
      QCOMPARE(list->child(row)->text(QAccessible::Name), expected[row]);

    // Only Up and Down move; Down on the last row stays; letters do not jump.
    Select(QStringLiteral("Zeta"));
    QTest::keyClick(List(), Qt::Key_Down);
    QCOMPARE(ActiveTitle(), QStringLiteral("Zeta"));
    QTest::keyClick(List(), Qt::Key_Up);
    QCOMPARE(ActiveTitle(), QStringLiteral("NAS2"));
    QTest::keyClick(List(), Qt::Key_A);
    QTest::keyClick(List(), Qt::Key_Home);
    QCOMPARE(ActiveTitle(), QStringLiteral("NAS2"));
    // A click below the last row changes nothing.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(20, List()->viewport()->height() - 5));
    QCOMPARE(ActiveTitle(), QStringLiteral("NAS2"));

    // A later scan comes back to the server shown before it.
    Select(QStringLiteral("nas10"));
    Scan();
    QCOMPARE(ListedNames(), expected);
    QCOMPARE(ActiveTitle(), QStringLiteral("nas10"));
    QVERIFY(View()->GetOldHostId().isEmpty());
    QVERIFY(!View()->IsFirstScan());
  }

  void scanThatFindsNothingLeavesTheBlankPage() {
    // No server at all, and one remembered for Wake-on-LAN.
    const QString settings = NewSettings();
    {
      CAppSettings stored(settings);
      T_WOL_INFO info;
      info.strHostName = QStringLiteral("Sleeper");
      info.strHostId = QStringLiteral("02:51:56:20:09:01");
      info.strMacAddress[0] = QStringLiteral("02:51:56:20:09:01");
      stored.AppendWolInfo(info);
    }
    QVERIFY(StartConsole(settings));
    QCOMPARE(List()->count(), 0);
    QCOMPARE(Sheet()->GetActiveNasPage(), Sheet()->GetBlankPage());
    QCOMPARE(Kernel().GetSelectedIndex(), -1);
    QVERIFY(!ButtonEnabled(CMainView::IDC_OPEN));
    QVERIFY(!ButtonEnabled(CMainView::IDC_CONNECT));
    QVERIFY(!ButtonEnabled(CMainView::IDC_CONFIGURATION));
    QVERIFY(ButtonEnabled(CMainView::IDC_ACTION));
    QVERIFY(ButtonEnabled(CMainView::IDC_SCAN));
    for (int command : {CMainView::ID_SOFTWARE_UPDATE, CMainView::ID_RESTART, CMainView::ID_SLEEP,
                        CMainView::ID_SHUT_DOWN, CMainView::ID_WOL_SETTING})
      QVERIFY2(!Enabled(command), qPrintable(QString::number(command)));
    // Wake needs no selected server, only a remembered one.
    QVERIFY(Enabled(CMainView::ID_WAKE));
    // The blank page shows the boxes with no values.
    QCOMPARE(Sheet()->GetBlankPage()->GetValueLabel(0)->text(), QStringLiteral("-"));
  }

  void commandsFollowTheSelectedServer() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:01:01", "Sleepy", R"(, "sleepSupport": true)"},
                              {"02:51:56:20:01:02", "Insomniac", R"(, "sleepSupport": false)"},
                              {"02:51:56:20:01:03", "Fresh", R"(, "initialized": false)"}})));
    // The scan ends with the prompt of uninitialised servers; Cancel leaves everything as it is.
    QStringList prompted;
    test::WhenModal<CNasInitDlg>([&prompted](CNasInitDlg* prompt) {
      for (int row = 0; row < prompt->GetList()->GetItemCount(); ++row)
        prompted.append(prompt->GetList()->GetItemText(row, 0));
      qobject_cast<QPushButton*>(prompt->GetDlgItem(IDCANCEL))->click();
    });
    QVERIFY(StartConsole({}, true));
    QCOMPARE(prompted, QStringList{"Fresh"});
    QVERIFY(m_app->GetSettings().GetPromptFlag());
    QCOMPARE(ListedNames(), (QStringList{"Fresh", "Insomniac", "Sleepy"}));

    Select(QStringLiteral("Insomniac"));
    QVERIFY(!Enabled(CMainView::ID_SLEEP));
    for (int command : {CMainView::ID_RESTART, CMainView::ID_SHUT_DOWN, CMainView::ID_SOFTWARE_UPDATE,
                        CMainView::ID_WOL_SETTING})
      QVERIFY(Enabled(command));
    QVERIFY(ButtonEnabled(CMainView::IDC_CONFIGURATION));
    QVERIFY(ButtonEnabled(CMainView::IDC_CONNECT));
    // Disabled items keep their look: they cannot be chosen, but are not greyed.
    const QPalette menu = View()->GetActionMenu()->palette();
    QCOMPARE(menu.color(QPalette::Disabled, QPalette::Text), menu.color(QPalette::Active, QPalette::Text));

    Select(QStringLiteral("Sleepy"));
    QVERIFY(Enabled(CMainView::ID_SLEEP));

    // A server that is not initialised: no configuration, no power actions; its page says so in
    // orange and offers to initialise it.
    Select(QStringLiteral("Fresh"));
    for (int command : {CMainView::ID_RESTART, CMainView::ID_SLEEP, CMainView::ID_SHUT_DOWN,
                        CMainView::ID_SOFTWARE_UPDATE, CMainView::ID_WOL_SETTING})
      QVERIFY(!Enabled(command));
    QVERIFY(!ButtonEnabled(CMainView::IDC_CONFIGURATION));
    QVERIFY(!ButtonEnabled(CMainView::IDC_CONNECT));
    QVERIFY(ButtonEnabled(CMainView::IDC_ACTION));
    CNasPropPage* fresh = Sheet()->GetActiveNasPage();
    QCOMPARE(fresh->GetValueLabel(1)->text(), QStringLiteral("Uninitialized"));
    QVERIFY(fresh->IsStatusHighlighted());
    QCOMPARE(fresh->GetValueLabel(1)->palette().color(QPalette::WindowText),
             CNasPropPage::kUninitializedColor);
    QVERIFY(fresh->GetInitButton()->isVisible());
    QCOMPARE(fresh->GetInitButton()->accessibleName(), QStringLiteral("Start Initializing"));
    Select(QStringLiteral("Insomniac"));
    QVERIFY(!Sheet()->GetActiveNasPage()->GetInitButton()->isVisible());
    QVERIFY(!Sheet()->GetActiveNasPage()->IsStatusHighlighted());
  }

  void informationPageShowsTheServerAsItReportsItself() {
    const char* interfaces = R"(, "memoryMB": 2048, "model": "QV-K30", "linkAggregation": 3, "interfaces": [
        {"name": "LAN1", "kind": "lan", "link": true}, {"name": "LAN2", "kind": "lan", "link": true},
        {"name": "LAN3", "kind": "lan", "link": true}, {"name": "LAN4", "kind": "lan", "link": true},
        {"name": "LAGG1", "kind": "lagg", "link": true}, {"name": "LAGG2", "kind": "lagg", "link": true},
        {"name": "XG1", "kind": "third", "link": true}])";
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:02:01", "Bonded", interfaces},
                              {"02:51:56:20:02:02", "<b>Bold</b> & more"},
                              {"02:51:56:20:02:03", "evil\\u202Etxt\\u2066.exe"}})));
    QVERIFY(StartConsole());
    Select(QStringLiteral("Bonded"));
    CNasPropPage* page = Sheet()->GetActiveNasPage();
    QCOMPARE(page->GetValueLabel(0)->text(), QStringLiteral("Bonded"));
    QCOMPARE(page->GetValueLabel(2)->text(), QStringLiteral("QV-K30"));
    QCOMPARE(page->GetValueLabel(4)->text(), QStringLiteral("2048MB"));
    // Mode 3: the two bonds and the third kind, no LAN port.
    CBaseListCtrl* list = page->GetInterfaceList();
    QTRY_COMPARE(list->GetItemCount(), 3);
    QCOMPARE(list->GetItemText(0, 0), QStringLiteral("LAN 1 + LAN 2"));
    QCOMPARE(list->GetItemText(1, 0), QStringLiteral("LAN 3 + LAN 4"));
    QCOMPARE(list->GetItemText(2, 0), QStringLiteral("XG1"));
    QCOMPARE(list->GetItemText(0, 3), list->GetItemText(0, 3).toUpper());

    // A name is text, never markup.
    Select(QStringLiteral("<b>Bold</b> & more"));
    QLabel* name = Sheet()->GetActiveNasPage()->GetValueLabel(0);
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(name->text(), QStringLiteral("<b>Bold</b> & more"));

    // A right-to-left override or an isolate in a name cannot make it read backwards: the list
    // row, the page and its name label show, and tell assistive tools, the neutralised text.
    const QString neutral = QStringLiteral("evil?txt?.exe");
    QVERIFY2(ListedNames().contains(neutral), qPrintable(ListedNames().join(u'|')));
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(List());
    QVERIFY(rows);
    QStringList rowNames;
    for (int row = 0; row < rows->childCount(); ++row)
      rowNames.append(rows->child(row)->text(QAccessible::Name));
    QVERIFY2(rowNames.contains(neutral), qPrintable(rowNames.join(u'|')));
    Select(neutral);
    CNasPropPage* evil = Sheet()->GetActiveNasPage();
    QCOMPARE(QAccessible::queryAccessibleInterface(evil)->text(QAccessible::Name), neutral);
    QCOMPARE(evil->GetValueLabel(0)->text(), neutral);
    QCOMPARE(evil->GetValueLabel(0)->accessibleName(), neutral);
  }

  void renameFromAnotherConsoleMovesTheItemAndTheWakeEntry() {
    QVERIFY(StartFleet(Fleet(
        {{"02:51:56:20:03:01", "Alpha"}, {"02:51:56:20:03:02", "Beta"}, {"02:51:56:20:03:03", "Gamma"}})));
    const QString settings = NewSettings();
    {
      CAppSettings stored(settings);
      T_WOL_INFO info;
      info.strHostName = QStringLiteral("Beta");
      info.strHostId = QStringLiteral("02:51:56:20:03:02");
      info.strMacAddress[0] = QStringLiteral("02:51:56:20:03:02");
      stored.AppendWolInfo(info);
    }
    QVERIFY(StartConsole(settings));
    Select(QStringLiteral("Gamma"));

    QCOMPARE(m_sim->Ask("rename 1 Zulu"), "ok");
    QCOMPARE(m_sim->Ask("announce 1"), "ok 1");
    QTRY_COMPARE_WITH_TIMEOUT(ListedNames(), (QStringList{"Alpha", "Gamma", "Zulu"}), 10000);
    // The user's selection stays where it was.
    QCOMPARE(ActiveTitle(), QStringLiteral("Gamma"));
    T_WOL_INFO info;
    QVERIFY(m_app->GetSettings().GetWolInfo(0, info));
    QCOMPARE(info.strHostName, QStringLiteral("Zulu"));
    QVERIFY(Enabled(CMainView::ID_WAKE));

    // The renamed server, when it is the one shown, stays shown at its new place.
    Select(QStringLiteral("Zulu"));
    QCOMPARE(m_sim->Ask("rename 1 Aardvark"), "ok");
    QCOMPARE(m_sim->Ask("announce 1"), "ok 1");
    QTRY_COMPARE_WITH_TIMEOUT(ListedNames(), (QStringList{"Aardvark", "Alpha", "Gamma"}), 10000);
    QCOMPARE(ActiveTitle(), QStringLiteral("Aardvark"));
    QCOMPARE(Sheet()->GetActiveNasPage()->GetValueLabel(0)->text(), QStringLiteral("Aardvark"));
    QCOMPARE(List()->GetCurSel(), 0);
  }

  void openAndDoubleClickOpenThePortal() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:04:01", "Plain", R"(, "portalPort": 8181)"},
                              {"02:51:56:20:04:02", "Secure", R"(, "https": true, "portalPort": 8443)"}})));
    QVERIFY(StartConsole());
    Select(QStringLiteral("Plain"));
    // The portal probe reports a little after the announcement.
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(CMainView::IDC_OPEN), 10000);
    const QString address = QString::fromStdString(Kernel().GetWebAddress(Kernel().GetSelectedIndex()));
    QVERIFY(!address.isEmpty());
    View()->GetButton(CMainView::IDC_OPEN)->click();
    QCOMPARE(m_urls.urls.size(), 1);
    QCOMPARE(m_urls.urls[0], QUrl(QStringLiteral("http://%1:8181/").arg(address)));

    // A double click on the selected server opens its portal too.
    const QPoint row = List()->visualItemRect(List()->item(0)).center();
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(m_urls.urls.size(), 2);
    QCOMPARE(m_urls.urls[1], m_urls.urls[0]);

    Select(QStringLiteral("Secure"));
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(CMainView::IDC_OPEN), 10000);
    View()->GetButton(CMainView::IDC_OPEN)->click();
    QCOMPARE(m_urls.urls.size(), 3);
    QCOMPARE(m_urls.urls[2].scheme(), QStringLiteral("https"));
    QCOMPARE(m_urls.urls[2].port(), 8443);

    // Connect via FTP: the same address.
    View()->OnMenuCommand(CMainView::ID_CONNECT_FTP);
    QCOMPARE(m_urls.urls.size(), 4);
    QCOMPARE(m_urls.urls[3].toString(), QStringLiteral("ftp://%1").arg(m_urls.urls[2].host()));
  }

  // Runs the registration wizard from the view as the initialisation does, completing it as a
  // user would (an existing account's profile, or a new account); returns the wizard's result
  // and the text of the message the view shows after it.
  int RunRegistration(bool existing, const QString& newEmail, QString* message) {
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          *message = box->text();
          box->accept();
          return;
        }
        auto* wizard = qobject_cast<CRegisterWizard*>(w);
        if (!wizard || !wizard->isVisible() || wizard->GetPortal().IsBusy() || wizard->IsClosing()) continue;
        CBasePropPage* page = wizard->GetActivePage();
        const auto edit = [page](int id) { return qobject_cast<QLineEdit*>(FindDlgItem(page, id)); };
        if (wizard->GetActiveIndex() == 0) {
          if (existing && edit(CRegLoginPage::IDC_EMAIL)->text().isEmpty()) {
            qobject_cast<QAbstractButton*>(FindDlgItem(page, CRegLoginPage::IDC_CHOICE_EXISTING))->click();
            edit(CRegLoginPage::IDC_EMAIL)->setText(QStringLiteral("yuki@example.jp"));
            edit(CRegLoginPage::IDC_PASSWORD)->setText(QStringLiteral("yuki1234"));
          }
          wizard->GetButton(ID_WIZNEXT)->click();
        } else {
          if (!existing && edit(CRegisterPage::IDC_EMAIL)->text().isEmpty()) {
            edit(CRegisterPage::IDC_FIRST_NAME)->setText(QStringLiteral("Ada"));
            edit(CRegisterPage::IDC_LAST_NAME)->setText(QStringLiteral("Lovelace"));
            edit(CRegisterPage::IDC_EMAIL)->setText(newEmail);
            edit(CRegisterPage::IDC_PASSWORD)->setText(QStringLiteral("engine"));
            edit(CRegisterPage::IDC_CONFIRM)->setText(QStringLiteral("engine"));
          }
          if (wizard->GetButton(ID_WIZFINISH)->isEnabled()) wizard->GetButton(ID_WIZFINISH)->click();
        }
        return;
      }
    });
    driver.start();
    return View()->RunRegisterWizard(QStringLiteral("admin"), QStringLiteral("admin"), true);
  }

  void registrationShowsItsMessageThenOpensThePortal() {
    // An https portal: the wizard's client pins its key in the console's settings as well.
    QVERIFY(StartFleet(R"({"servers": [{"hostId": "02:51:56:20:06:01", "name": "Secure", "https": true,
      "portalPort": 8443}], "onlineAccounts": [{"email": "yuki@example.jp", "password": "yuki1234",
      "firstName": "Yuki", "lastName": "Tanaka", "country": 14, "use": 2, "newsSubscribe": true}]})"));
    QVERIFY(StartConsole());
    Select(QStringLiteral("Secure"));
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(CMainView::IDC_OPEN), 10000);

    QString message;
    QCOMPARE(RunRegistration(true, {}, &message), ID_WIZFINISH);
    QCOMPARE(message, LoadLangString(textid::kUpdateProfileDone));
    QCOMPARE(m_urls.urls.size(), 1);
    QCOMPARE(m_urls.urls[0].scheme(), QStringLiteral("https"));
    QCOMPARE(m_urls.urls[0].port(), 8443);

    message.clear();
    QCOMPARE(RunRegistration(false, QStringLiteral("ada@example.org"), &message), ID_WIZFINISH);
    QCOMPARE(message, LoadLangString(textid::kRegistrationDone));
    QCOMPARE(m_urls.urls.size(), 2);
    const std::vector<std::string> accounts = m_sim->Command("accounts");
    QVERIFY(std::any_of(accounts.begin(), accounts.end(), [](const std::string& line) {
      return line.find("\"ada@example.org\"") != std::string::npos;
    }));
  }

  void portalThatNeverAnsweredIsReportedUnreachable() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:05:01", "Quiet"}}), {"--no-portals"}));
    QVERIFY(StartConsole());
    QCOMPARE(ActiveTitle(), QStringLiteral("Quiet"));
    // The probe finds no portal: Open stays disabled, and the command itself says why.
    QTest::qWait(1500);
    QVERIFY(!ButtonEnabled(CMainView::IDC_OPEN));
    QVERIFY(ButtonEnabled(CMainView::IDC_CONFIGURATION));
    const QString text = TakeMessage([this] { View()->OnBtnOpen(); });
    QCOMPARE(text,
             QStringLiteral("The host is unreachable.  Please check the network setting of the host again."));
    QVERIFY(m_urls.urls.isEmpty());
  }

  void closingWhileEventsArriveDoesNotHang() {
    QVERIFY(StartFleet(std::string(), {"--no-portals"}, 60));
    QVERIFY(StartConsole());
    QCOMPARE(List()->count(), 60);
    // A scan straight through the kernel floods the view with events; the frame goes at once.
    QVERIFY(Kernel().Scan());
    QTest::qWait(5);
    m_frame->ShutdownKernel();
    QVERIFY(!Kernel().IsConnected());
  }

  void serviceThatCannotStartIsReported() {
    m_envBeaconry.emplace("QUORVIX_BEACONRY", m_runtime->path() + "/no-such-service");
    m_app = std::make_unique<CVantorixApp>(NewSettings());
    m_app->MeasureDisplayClass();
    T_CONNECT_TIMING quick;
    quick.nRounds = 1;
    quick.nAttemptsPerRound = 1;
    quick.attemptDelay = 50ms;
    m_frame = std::make_unique<CMainFrame>(*m_app, nullptr, quick);
    QVERIFY(m_frame->Create());
    m_frame->show();
    const QString text = TakeMessage([this] {
      m_frame->InitKernel();
      QTRY_VERIFY_WITH_TIMEOUT(!View()->IsServiceConnecting(), 10000);
    });
    QVERIFY2(text.startsWith(QStringLiteral("The discovery service could not be started")), qPrintable(text));
    QVERIFY(!Kernel().IsConnected());
    QVERIFY(ButtonEnabled(CMainView::IDC_SCAN));
    QCOMPARE(List()->count(), 0);
  }

  void openUsesTheServerShownWhileTheListIsReindexed() {
    // Two servers rename back and forth across the shown one, so its index keeps changing while
    // Open runs; every server has its own address, port and scheme.
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:06:01", "Aa", R"(, "portalPort": 8101)"},
                              {"02:51:56:20:06:02", "Ab", R"(, "portalPort": 8102)"},
                              {"02:51:56:20:06:03", "Middle", R"(, "https": true, "portalPort": 8443)"}})));
    QVERIFY(StartConsole());
    Select(QStringLiteral("Middle"));
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(CMainView::IDC_OPEN), 10000);
    const QString address = QString::fromStdString(Kernel().GetWebAddress(Kernel().GetSelectedIndex()));
    const QUrl expected(QStringLiteral("https://%1:8443/").arg(address));
    BoxWatcher boxes;

    // Each rename waits until the kernel has it, so every one re-indexes the list.
    std::atomic<bool> done{false};
    std::thread mover([this, &done] {
      for (int round = 0; round < 150; ++round) {
        for (int k : {0, 1}) {
          const std::string name = std::string(round % 2 ? "Z" : "A") + char('a' + k) + std::to_string(round);
          m_sim->Ask("rename " + std::to_string(k) + " " + name);
          m_sim->Ask("announce " + std::to_string(k));
          for (int wait = 0;
               wait < 200 &&
               Kernel().GetString(Kernel().FindIndex(std::string("02:51:56:20:06:0") + char('1' + k)),
                                  kNasFieldServerName) != name;
               ++wait)
            std::this_thread::sleep_for(5ms);
        }
      }
      done = true;
    });
    int moves = 0, opened = 0, wrong = 0;
    int lastIndex = Kernel().GetSelectedIndex();
    for (int round = 0; !done && round < 100000; ++round) {
      for (int i = 0; i < 20; ++i) View()->OnBtnOpen();
      for (const QUrl& url : m_urls.urls) wrong += url != expected;
      opened += m_urls.urls.size();
      m_urls.urls.clear();
      QCoreApplication::processEvents();
      const int index = Kernel().GetSelectedIndex();
      if (index != lastIndex) ++moves;
      lastIndex = index;
    }
    mover.join();
    QVERIFY2(moves > 20, qPrintable(QString::number(moves)));
    // A mixed read may also find another server's empty address: "unreachable".
    QVERIFY2(wrong == 0 && boxes.texts.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 opens went elsewhere than %3, %4 messages")
                            .arg(wrong)
                            .arg(opened)
                            .arg(expected.toString())
                            .arg(boxes.texts.size())));
  }

  void eventsFlowWhileAFailedChangeIsReported() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:07:01", "Alpha"},
                              {"02:51:56:20:07:02", "Bravo", R"(, "behaviour": {"refuseChanges": true})"}})));
    QVERIFY(StartConsole());
    // While the failure's message is up, another server changes its name.
    bool renamed = false, appliedWhileOpen = false;
    QElapsedTimer open;
    BoxWatcher boxes;
    boxes.whileOpen = [&] {
      if (!renamed) {
        renamed = true;
        open.start();
        m_sim->Ask("rename 0 Zulu");
        m_sim->Ask("announce 0");
      }
      appliedWhileOpen = ListedNames().contains(QStringLiteral("Zulu"));
      return appliedWhileOpen || open.elapsed() > 8000;
    };
    QVERIFY(Kernel().BeginConfig(Kernel().FindIndex("02:51:56:20:07:02"), "admin", "admin"));
    QVERIFY(Kernel().SetConfigField(kNasFieldServerName, "Yankee", 0));
    QVERIFY(Kernel().ApplyConfig());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 20000);
    QCOMPARE(boxes.texts[0], QStringLiteral("Updating the NAS server configuration failed."));
    QVERIFY(appliedWhileOpen);
    QCOMPARE(ListedNames(), (QStringList{"Bravo", "Zulu"}));
  }

  void renameReportedByAStatusUpdateMovesTheItem() {
    QVERIFY(StartFleet(Fleet(
        {{"02:51:56:20:08:01", "Alpha"}, {"02:51:56:20:08:02", "Beta"}, {"02:51:56:20:08:03", "Gamma"}})));
    QVERIFY(StartConsole());
    Select(QStringLiteral("Beta"));
    Kernel().SetNasInfoCallback(&DropUpdated, m_frame.get());
    QCOMPARE(m_sim->Ask("rename 1 Zulu"), "ok");
    QCOMPARE(m_sim->Ask("announce 1"), "ok 1");
    QTRY_COMPARE_WITH_TIMEOUT(ListedNames(), (QStringList{"Alpha", "Gamma", "Zulu"}), 10000);
    QCOMPARE(ActiveTitle(), QStringLiteral("Zulu"));
    QCOMPARE(List()->GetCurSel(), 2);
  }

  void closingBeforeAQueuedScanRunsOpensNothing() {
    QVERIFY(StartFleet(Fleet({{"02:51:56:20:09:01", "Alpha"}})));
    QVERIFY(StartConsole());
    WaitDlgSpy waits;
    BoxWatcher boxes;
    View()->PostMessage(UM_START_SCAN);
    m_frame->close();
    m_frame->ShutdownKernel();
    QCoreApplication::processEvents();
    QCOMPARE(waits.shown, 0);
    QVERIFY(!View()->IsScanning());
    QVERIFY(boxes.texts.isEmpty());
  }

  void closingWhileTheServiceCannotStartEndsTheAttempts() {
    // The console's own pattern: nine attempts a second apart.
    m_envBeaconry.emplace("QUORVIX_BEACONRY", m_runtime->path() + "/no-such-service");
    m_app = std::make_unique<CVantorixApp>(NewSettings());
    m_app->MeasureDisplayClass();
    m_frame = std::make_unique<CMainFrame>(*m_app);
    QVERIFY(m_frame->Create());
    m_frame->show();
    BoxWatcher boxes;
    m_frame->InitKernel();
    QTest::qWait(1500);
    QVERIFY(View()->IsServiceConnecting());
    QElapsedTimer closing;
    closing.start();
    m_frame->close();
    m_frame->ShutdownKernel();
    QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(boxes.texts.isEmpty());
  }

  void killedServiceIsReportedOnceAndTheNextScanBringsItBack() {
    QVERIFY(StartFleet(Fleet(
        {{"02:51:56:20:0a:01", "Alpha"}, {"02:51:56:20:0a:02", "Beta"}, {"02:51:56:20:0a:03", "Gamma"}})));
    QVERIFY(StartConsole());
    const QStringList fleet = {"Alpha", "Beta", "Gamma"};
    QCOMPARE(ListedNames(), fleet);
    BoxWatcher boxes;
    const pid_t killed = Kernel().GetServicePid();
    QVERIFY(killed > 0);
    QCOMPARE(::kill(killed, SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    QCOMPARE(boxes.texts[0],
             QStringLiteral("The discovery service has stopped. Click Scan to start it again."));
    QVERIFY(!Kernel().IsConnected());
    QTest::qWait(500);
    QCOMPARE(boxes.texts.size(), 1);

    Scan();
    QCOMPARE(ListedNames(), fleet);
    QVERIFY(Kernel().IsConnected());
    QVERIFY(Kernel().GetServicePid() > 0);
    QVERIFY(Kernel().GetServicePid() != killed);
    QCOMPARE(boxes.texts.size(), 1);
  }

  // Last: the fleet is large.
  void onlyTheFirstHundredServersAreListed() {
    QVERIFY(StartFleet(std::string(), {"--no-portals"}, 101));
    QVERIFY(StartConsole());
    QCOMPARE(Kernel().GetCount(), 101);
    QCOMPARE(List()->count(), CMainView::kMaxServers);
    QCOMPARE(Sheet()->GetMappedPageCount(), CMainView::kMaxServers);
    QCOMPARE(View()->GetScanAddCount(), CMainView::kMaxServers);

    // Scrolled to the end, removing the last server keeps nine full rows in view.
    List()->scrollToBottom();
    QCOMPARE(List()->GetTopIndex(), 100 - CNasPropSheet::kVisibleRows);
    QVERIFY(Sheet()->RemoveServerPage(List()->GetPage(99)->GetHostId(), true));
    QCOMPARE(List()->count(), 99);
    QCOMPARE(List()->GetTopIndex(), 99 - CNasPropSheet::kVisibleRows);
    QTRY_COMPARE(List()->verticalScrollBar()->maximum(), 99 - CNasPropSheet::kVisibleRows);
    QCOMPARE(List()->GetTopIndex(), 99 - CNasPropSheet::kVisibleRows);
  }
};

QUORVIX_QTEST_LAB_MAIN(MainViewTest)
#include "mainview_test.moc"
