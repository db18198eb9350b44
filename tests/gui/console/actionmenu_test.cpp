// SPDX-License-Identifier: GPL-3.0-or-later
// The Action menu against real servers: the Wake-on-LAN setting and the Wake dialog, the firmware
// update and the power actions, with the console's kernel, the discovery service it starts and a
// nas-sim fleet, all inside the network lab. Every dialog is answered as a user would answer it.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <thread>

#include "common/ctrlcgi.h"
#include "common/langstring.h"
#include "common/settingspinstore.h"
#include "console/dialogs/firmwareflow.h"
#include "console/dialogs/fwselectdlg.h"
#include "console/dialogs/fwupdatedlg.h"
#include "console/dialogs/fwuploaddlg.h"
#include "console/dialogs/logindlg.h"
#include "console/dialogs/portalwaitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/dialogs/wolselinterfacedlg.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "tests/gui/console/consolelab.h"
#include "tests/support/labqtest.h"
#include "widgets/basepropsheet.h"

using namespace quorvix;
using namespace quorvix::test;
using namespace std::chrono_literals;

namespace {

// One server of a fleet file: host id, name and further members (starting with a comma).
std::string Server(const char* hostId, const char* name, const std::string& extra = {}) {
  // Builds {"hostId": "<hostId>", "name": "<name>"<extra>}. For example, Server("a", "b") gives
  // {"hostId": "a", "name": "b"}. Nothing is escaped, so ids and names must not contain quotes.
  return std::string(R"({"hostId": ")") + hostId + R"(", "name": ")" + name + "\"" + extra + "}";
}

std::string Fleet(std::initializer_list<std::string> servers) {
  std::string json = R"({"servers": [)";
  bool first = true;
  for (const std::string& s : servers) {
    // The flag keeps a comma off the first element. No servers gives {"servers": []}.
    json += (first ? "" : ",") + s;
    first = false;
  }
  return json + "]}";
}

// One interface object whose link is always true. The kind defaults to "lan"; the tests also use
// "lagg" for a bond and "third" for the third kind.
std::string Lan(const char* name, const char* mac, const char* kind = "lan") {
  return std::string(R"({"name": ")") + name + R"(", "kind": ")" + kind + R"(", "mac": ")" + mac +
         R"(", "link": true})";
}

// Row order is kept, so the result can be compared whole against the list the dialog is expected
// to show.
QStringList Column(CBaseListCtrl* list, int column) {
  QStringList texts;
  for (int row = 0; row < list->GetItemCount(); ++row) texts.append(list->GetItemText(row, column));
  return texts;
}

void SelectRow(CBaseListCtrl* list, int row) {
  // Clicks the centre of the row's cell in column 1, in viewport coordinates, so the selection
  // changes as it would for a user and the dialog's buttons update from it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 1)).center());
}

QPushButton* Button(CBaseDlg* dlg, int id) {
  // Null if the item is no QPushButton; callers dereference the result at once.
  return qobject_cast<QPushButton*>(dlg->GetDlgItem(id));
}

}  // namespace

class ActionMenuTest : public QObject {
  Q_OBJECT

 private:
  // Created by init() and destroyed by cleanup(), so each test function gets its own fleet,
  // console and settings.
  std::unique_ptr<CConsoleLab> m_lab;
  // Holds the firmware images for the whole test object. A reused name is rewritten, since QFile's
  // WriteOnly truncates.
  QTemporaryDir m_files;

  CMainView* View() const { return m_lab->View(); }
  CAppSettings& Settings() const { return m_lab->App().GetSettings(); }
  // Wake is expected to be enabled exactly while at least one Wake-on-LAN entry is stored.
  bool WakeEnabled() const { return View()->GetMenuAction(CMainView::ID_WAKE)->isEnabled(); }

  QString Image(const QString& name, const QByteArray& content) {
    const QString path = m_files.filePath(name);
    QFile file(path);
    // An empty path on a failed open or short write. Choose would then type nothing, and its OK
    // check fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
    return path;
  }

  // The firmware flow on the selected server, the account already accepted.
  T_FW_FLOW_RESULT RunFlow(std::optional<T_NAS_CONF> conf = {}) {
    T_NAS_CONF server;
    // A passed configuration lets a test alter the server, e.g. its web port; otherwise the
    // kernel's selected server is used.
    if (conf) {
      server = *conf;
    } else if (!m_lab->Kernel().GetNasConf(m_lab->Kernel().GetSelectedIndex(), server)) {
      qWarning("no server selected");
      // A default result, so the test's later comparisons fail rather than crash.
      return {};
    }
    // Pins are kept in the console's own settings file.
    CSettingsPinStore pins(Settings().GetIniPath());
    const T_FW_FLOW_OPTIONS options{m_lab->App().GetUIFontSize(), m_lab->App().GetUIFontFace(), 0, &pins};
    // Passed by reference; the flow is expected to clear it, which the warning below checks.
    QString password = QStringLiteral("admin");
    const T_FW_FLOW_RESULT result =
        RunFirmwareFlow(View(), options, server, QStringLiteral("admin"), password);
    if (!password.isEmpty()) qWarning("the password was not wiped");
    return result;
  }

  static std::function<void(CFWSelectDlg*)> Choose(const QString& path) {
    // Handler for the select dialog: OK stays disabled until a path is typed, then the path goes
    // in by keystrokes and OK is clicked. A failing QVERIFY only leaves this lambda.
    return [path](CFWSelectDlg* dlg) {
      auto* ok = qobject_cast<QPushButton*>(dlg->GetDlgItem(IDOK));
      QVERIFY(!ok->isEnabled());  // no path yet
      QTest::keyClicks(dlg->GetPathEdit(), path);
      QVERIFY(ok->isEnabled());
      ok->click();
    };
  }

 private slots:
  // Fails the whole case once, before any test function runs, when QUORVIX_BIN_DIR is unset or
  // empty.
  void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("QUORVIX_BIN_DIR")); }
  void init() { m_lab = std::make_unique<CConsoleLab>(); }
  void cleanup() { m_lab.reset(); }

  void wolSettingListsTheInterfacesOfTheModeAndStoresTheTicked() {
    // Link aggregation 1 with LAN1–LAN4, the bond LAGG1 (…:15) and XG1 of the third kind (…:16).
    const std::string bonded =
        R"(, "linkAggregation": 1, "interfaces": [)" + Lan("LAN1", "02:51:56:40:00:11") + "," +
        Lan("LAN2", "02:51:56:40:00:12") + "," + Lan("LAN3", "02:51:56:40:00:13") + "," +
        Lan("LAN4", "02:51:56:40:00:14") + "," + Lan("LAGG1", "02:51:56:40:00:15", "lagg") + "," +
        Lan("XG1", "02:51:56:40:00:16", "third") + "]";
    // Six LANs (…:01:01 to …:01:06) plus XG1 (…:01:07): seven interfaces, two more than an entry
    // can hold.
    std::string many = R"(, "interfaces": [)";
    for (int i = 1; i <= 6; ++i)
      many += Lan(qPrintable(QStringLiteral("LAN%1").arg(i)),
                  qPrintable(QStringLiteral("02:51:56:40:01:0%1").arg(i))) +
              ",";
    many += Lan("XG1", "02:51:56:40:01:07", "third") + "]";
    QVERIFY(m_lab->StartFleet(
        Fleet({Server("02:51:56:40:00:01", "Bonded", bonded), Server("02:51:56:40:01:01", "Many", many)})));
    QVERIFY(m_lab->StartConsole());
    // No entry is stored yet, so Wake must be disabled.
    QVERIFY(!WakeEnabled());
    QVERIFY(m_lab->Select(QStringLiteral("Bonded")));

    // Mode 1: the bond first, then LAN 3 and LAN 4, then the third kind; LAN 1 and 2 are in the bond.
    CModalScript script;
    script.On<CWOLSelInterfaceDlg>([](CWOLSelInterfaceDlg* dlg) {
      CBaseListCtrl* list = dlg->GetList();
      // The bond appears once as "LAN 1 + LAN 2" with LAGG1's address; LAN 1 and LAN 2 get no rows
      // of their own.
      QCOMPARE(Column(list, CWOLSelInterfaceDlg::kColumnName),
               (QStringList{"LAN 1 + LAN 2", "LAN 3", "LAN 4", "XG1"}));
      QCOMPARE(
          Column(list, CWOLSelInterfaceDlg::kColumnMac),
          (QStringList{"02:51:56:40:00:15", "02:51:56:40:00:13", "02:51:56:40:00:14", "02:51:56:40:00:16"}));
      QCOMPARE(dlg->windowTitle(), QStringLiteral("Wake-on-Lan (WOL)"));
      // Rows 0 and 3, the bond and XG1, should end up as address slots 0 and 1 in this order.
      list->SetCheck(0, true);
      list->SetCheck(3, true);
      Button(dlg, IDOK)->click();
    });
    View()->OnMenuCommand(CMainView::ID_WOL_SETTING);
    // Waiting() supplies the failure text when a handler never ran.
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(Settings().GetWolCount(), 1);
    T_WOL_INFO entry;
    QVERIFY(Settings().GetWolInfo(0, entry));
    QCOMPARE(entry.strHostName, QStringLiteral("Bonded"));
    QCOMPARE(entry.strHostId, QStringLiteral("02:51:56:40:00:01"));
    QCOMPARE(entry.strMacAddress[0], QStringLiteral("02:51:56:40:00:15"));
    QCOMPARE(entry.strMacAddress[1], QStringLiteral("02:51:56:40:00:16"));
    // Only two are ticked, so the third slot stays empty.
    QVERIFY(entry.strMacAddress[2].isEmpty());
    QVERIFY(WakeEnabled());
    // Saved at once, not only at exit.
    QCOMPARE(CAppSettings(Settings().GetIniPath()).GetWolList(), Settings().GetWolList());

    // Opened again, the stored ones are ticked; unticking all forgets the server, and with it
    // the last entry goes, so Wake cannot be chosen any more.
    script.On<CWOLSelInterfaceDlg>([](CWOLSelInterfaceDlg* dlg) {
      CBaseListCtrl* list = dlg->GetList();
      // The stored addresses must map back to rows 0 and 3.
      QVERIFY(list->GetCheck(0) && !list->GetCheck(1) && !list->GetCheck(2) && list->GetCheck(3));
      list->SetCheck(0, false);
      list->SetCheck(3, false);
      Button(dlg, IDOK)->click();
    });
    View()->OnMenuCommand(CMainView::ID_WOL_SETTING);
    QVERIFY(script.Done());
    QCOMPARE(Settings().GetWolCount(), 0);
    QVERIFY(!WakeEnabled());

    // Seven interfaces, all ticked with the header box: the first five are stored, and the user
    // hears that two were not.
    QVERIFY(m_lab->Select(QStringLiteral("Many")));
    QString told;
    script.On<CWOLSelInterfaceDlg>([](CWOLSelInterfaceDlg* dlg) {
      CBaseListCtrl* list = dlg->GetList();
      QCOMPARE(list->GetItemCount(), 7);
      // The click lands 8 px into section 0 at half the header's height, where the header's tick
      // box is.
      QTest::mouseClick(
          list->GetHeaderCtrl()->viewport(), Qt::LeftButton, {},
          QPoint(list->GetHeaderCtrl()->sectionPosition(0) + 8, list->GetHeaderCtrl()->height() / 2));
      // The last row ticked shows that all seven were.
      QVERIFY(list->GetCheck(6));
      Button(dlg, IDOK)->click();
    });
    script.OnMessage(&told);
    View()->OnMenuCommand(CMainView::ID_WOL_SETTING);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    // Seven ticked, five kept: the message carries 2.
    QCOMPARE(told, LoadLangString(textid::kWolTooManyInterfaces, 2));
    QVERIFY(Settings().GetWolInfo(0, entry));
    QCOMPARE(entry.strMacAddress[4], QStringLiteral("02:51:56:40:01:05"));
    // The fifth slot holds LAN5's address, so the first five in list order were kept.
    QVERIFY(WakeEnabled());
  }

  void wakeDialogWakesARememberedServerThatIsOff() {
    const auto lan = [](const char* mac) {
      // Each server boots 300 ms after a wake and has one LAN whose address is its host id.
      return R"(, "behaviour": {"bootMs": 300}, "interfaces": [)" + Lan("LAN1", mac) + "]";
    };
    QVERIFY(m_lab->StartFleet(Fleet({Server("02:51:56:40:02:01", "Sleeper", lan("02:51:56:40:02:01")),
                                     Server("02:51:56:40:02:02", "Awake", lan("02:51:56:40:02:02"))})));
    const QString settings = m_lab->NewSettings();
    {
      // Kept in its own block so this object is gone before the console opens the same file.
      CAppSettings stored(settings);
      for (const char* name : {"Sleeper", "Awake"}) {
        T_WOL_INFO info;
        info.strHostName = QString::fromLatin1(name);
        // The first letter picks Sleeper's id or Awake's.
        info.strHostId = QString::fromLatin1(name[0] == 'S' ? "02:51:56:40:02:01" : "02:51:56:40:02:02");
        // The stored address is the host id, matching the LAN of each server in the fleet.
        info.strMacAddress[0] = info.strHostId;
        stored.AppendWolInfo(info);
      }
    }
    QVERIFY(m_lab->StartConsole(settings));
    QCOMPARE(m_lab->ListedNames(), (QStringList{"Awake", "Sleeper"}));
    // Switched off; after a scan it is gone from the list.
    CNasKernel& kernel = m_lab->Kernel();
    // The kernel shuts Sleeper down directly, not through the menu.
    QVERIFY(kernel.PowerAction(kernel.FindIndex("02:51:56:40:02:01"), kNasPowerShutdown, "admin", "admin"));
    // Polls the first line of the simulator's list for up to 10 s until it reads " off ".
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->Sim().Command("list")[0].find(" off ") != std::string::npos, 10000);
    QVERIFY(m_lab->Scan());
    // A scan that gets no answer from Sleeper drops it from the list.
    QCOMPARE(m_lab->ListedNames(), QStringList{"Awake"});

    CModalScript script;
    script.On<CWOLDlg>([this](CWOLDlg* dlg) {
      CBaseListCtrl* list = dlg->GetList();
      // In the settings' order.
      QCOMPARE(Column(list, CWOLDlg::kColumnName), (QStringList{"Awake", "Sleeper"}));
      // Sleeper is stored but not listed, so the dialog shows it as Offline.
      QCOMPARE(Column(list, CWOLDlg::kColumnStatus), (QStringList{"Online", "Offline"}));
      // With no row selected, neither Wake nor Remove can be used.
      QVERIFY(!Button(dlg, CWOLDlg::kWakeId)->isEnabled());
      QVERIFY(!Button(dlg, CWOLDlg::kRemoveId)->isEnabled());
      // Row 1 is Sleeper.
      SelectRow(list, 1);
      QVERIFY(Button(dlg, CWOLDlg::kWakeId)->isEnabled());
      Button(dlg, CWOLDlg::kWakeId)->click();
      // It wakes, announces itself, and the open dialog sees it come back.
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemText(1, CWOLDlg::kColumnStatus), QStringLiteral("Online"),
                                10000);
      // The simulator confirms the server is up, not just the dialog.
      QVERIFY(m_lab->Sim().Command("list")[0].find(" up ") != std::string::npos);
      // Remove forgets the other one.
      SelectRow(list, 0);
      // Removes Awake, the selected row 0.
      Button(dlg, CWOLDlg::kRemoveId)->click();
      QCOMPARE(Column(list, CWOLDlg::kColumnName), QStringList{"Sleeper"});
      // After the removal no row is selected, so Remove is disabled again.
      QVERIFY(!Button(dlg, CWOLDlg::kRemoveId)->isEnabled());
      Button(dlg, IDOK)->click();
    });
    View()->OnMenuCommand(CMainView::ID_WAKE);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(Settings().GetWolCount(), 1);
    // The file agrees with memory, so the removal was saved at once.
    QCOMPARE(CAppSettings(settings).GetWolCount(), 1);
    QVERIFY(m_lab->Scan());
    // Sleeper is back in the main list after a fresh scan.
    QCOMPARE(m_lab->ListedNames(), (QStringList{"Awake", "Sleeper"}));
  }

  // The upload's outcomes that end the flow before the progress: the message, no progress
  // dialog, and the logout all the same.
  void firmwareUploadRefused_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("result");
    // The image claims version 1.2.3, the server's own firmware.
    QTest::newRow("same version") << QByteArray("HYVEX-IMAGE * 1.2.3\nbody") << int(textid::kFwSameVersion)
                                  << kFwSameVersion;
    QTest::newRow("not an image") << QByteArray("just some bytes\n") << int(textid::kFwNotValidImage)
                                  << kFwNotValidImage;
    // The image names model QV-K99 while the server is a QV-K30; this is refused with the same
    // message as a non-image.
    QTest::newRow("another model") << QByteArray("HYVEX-IMAGE QV-K99 2.0.0\nbody")
                                   << int(textid::kFwNotValidImage) << kFwNotValidImage;
  }
  void firmwareUploadRefused() {
    QFETCH(QByteArray, image);
    QFETCH(int, message);
    QFETCH(int, result);
    QVERIFY(m_lab->StartFleet(
        Fleet({Server("02:51:56:40:03:01", "Target", R"(, "model": "QV-K30", "firmware": "1.2.3")")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    QString text;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("fw.img"), image)));
    script.OnMessage(&text);
    const T_FW_FLOW_RESULT r = RunFlow();
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(text, LoadLangString(message));
    QCOMPARE(r.nUploadResult, result);
    QCOMPARE(r.eEnd, EFwFlowEnd::kUploadRefused);
    // No poll was made, so no progress was followed.
    QCOMPARE(r.nPolls, 0);
    QVERIFY(r.bLogoutConfirmed);
  }

  void firmwareUpdateFollowsTheProgressToTheRestart() {
    QVERIFY(m_lab->StartFleet(Fleet({Server(
        "02:51:56:40:04:01", "Target", R"(, "behaviour": {"firmwareProgress": [0, 0, 30, 30, 100]})")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    QList<int> bar;
    QStringList percent;
    QString text;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("new.img"), "HYVEX-IMAGE * 9.0.0\nbody")));
    script.On<CFWUpdateDlg>([&](CFWUpdateDlg* dlg) {
      QCOMPARE(dlg->GetPercent()->text(), QStringLiteral("0 %"));
      // valueChanged fires only on a change: the dialog starts at 0, so the zeros and the second
      // 30 record nothing. Only 30 is expected, so 100 must not reach the bar before the restart
      // message.
      QObject::connect(dlg->GetProgress(), &QProgressBar::valueChanged, dlg, [&, dlg](int value) {
        bar.append(value);
        percent.append(dlg->GetPercent()->text());
      });
    });
    script.OnMessage(&text);
    const T_FW_FLOW_RESULT r = RunFlow();
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(bar, QList<int>{30});
    QCOMPARE(percent, QStringList{"30 %"});
    QCOMPARE(text, QStringLiteral("System is restarting"));
    QCOMPARE(r.eEnd, EFwFlowEnd::kUpdated);
    // One poll for each of the five answers.
    QCOMPARE(r.nPolls, 5);
    QVERIFY(r.bLoggedOut);
    // The server restarts into the new version.
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->Sim().Ask("get 0 firmware") == "ok \"9.0.0\"", 10000);
  }

  void firmwareUpdateThatFailsEndsAtOnce() {
    QVERIFY(m_lab->StartFleet(
        Fleet({Server("02:51:56:40:05:01", "Target", R"(, "behaviour": {"failFirmwareUpdate": true})")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    QString text;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("new.img"), "HYVEX-IMAGE * 9.0.0\nbody")));
    script.OnMessage(&text);
    const T_FW_FLOW_RESULT r = RunFlow();
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(text, LoadLangString(textid::kFwUpdateFailed));
    QCOMPARE(r.eEnd, EFwFlowEnd::kUpdateFailed);
    // 25 %, then status 8: no further poll.
    QCOMPARE(r.nPolls, 2);
    QVERIFY(r.bLogoutConfirmed);
  }

  void firmwareUpdateOfAnotherAccountIsFollowed() {
    QVERIFY(m_lab->StartFleet(Fleet({Server(
        "02:51:56:40:06:01", "Target", R"(, "portalUsers": [{"user": "operator", "password": "op"}])")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    // The other account starts its update first.
    CNasKernel& kernel = m_lab->Kernel();
    const QString base = QStringLiteral("http://%1:8080")
                             .arg(QString::fromStdString(kernel.GetWebAddress(kernel.GetSelectedIndex())));
    CCtrlCgi other;
    // 1 is the successful login here.
    QCOMPARE(other.Login(base.toStdU16String(), u"operator", u"op"), 1);
    std::u16string account;
    // 0 starts the other account's upload; account is filled in by the call.
    QCOMPARE(other.FwUpload(Image(QStringLiteral("theirs.img"), "HYVEX-IMAGE * 8.0.0\nbody").toStdU16String(),
                            account),
             0);

    QString first, last;
    bool progressShown = false;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("mine.img"), "HYVEX-IMAGE * 9.0.0\nbody")));
    // Message handlers are matched in order: first the notice about the other account, then the
    // progress dialog, then the restart message.
    script.OnMessage(&first);
    script.On<CFWUpdateDlg>([&](CFWUpdateDlg*) { progressShown = true; });
    script.OnMessage(&last);
    const T_FW_FLOW_RESULT r = RunFlow();
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(first, QStringLiteral(
                        "operator is updating the system, please click [OK] to view the update's status."));
    QVERIFY(progressShown);
    QCOMPARE(r.nUploadResult, kFwOtherAccount);
    QCOMPARE(last, QStringLiteral("System is restarting"));
    // The server ends with the other account's 8.0.0, not this flow's 9.0.0.
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->Sim().Ask("get 0 firmware") == "ok \"8.0.0\"", 10000);
  }

  // A slow portal: the window keeps working while the login waits, and an upload that cannot
  // complete is reported with its reason, never as an empty box.
  void slowPortalAndFailedUploadAreShownWithoutFreezing() {
    QVERIFY(m_lab->StartFleet(Fleet({Server("02:51:56:40:07:01", "Slow",
                                            R"(, "behaviour": {"portalDelayMs": 1500, "bootMs": 60000})")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Slow")));
    int ticks = 0;
    QTimer ticker;
    // A tick every 50 ms counts how long the event loop keeps running during the flow.
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QString text, detail;
    // -1 means the wait dialog never appeared.
    int ticksAtWait = -1;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("new.img"), "HYVEX-IMAGE * 9.0.0\nbody")));
    script.On<CPortalWaitDlg>([&](CPortalWaitDlg* wait) {
      ticksAtWait = ticks;
      auto* bar = qobject_cast<QProgressBar*>(wait->GetDlgItem(CPortalWaitDlg::kProgressId));
      QVERIFY(bar && bar->maximum() == 0);  // busy
      // While the login waits for its answer, the server is switched off.
      CNasKernel& kernel = m_lab->Kernel();
      // The shutdown makes the following upload fail.
      QVERIFY(kernel.PowerAction(kernel.FindIndex("02:51:56:40:07:01"), kNasPowerShutdown, "admin", "admin"));
    });
    // The upload waits for the slow server too; Escape does not end it while it runs.
    script.On<CFWUploadDlg>([](CFWUploadDlg* upload) {
      // While it runs, the static GetRunning() returns this dialog.
      QCOMPARE(CFWUploadDlg::GetRunning(), upload);
      QVERIFY(upload->GetAnimation()->IsRunning());
      QTest::keyClick(upload, Qt::Key_Escape);
      // Escape leaves the dialog open.
      QVERIFY(upload->isVisible());
    });
    // The third argument captures the box's detail text.
    script.OnMessage(&text, QMessageBox::Ok, &detail);
    const T_FW_FLOW_RESULT r = RunFlow();
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    // Nothing is left registered as running once the flow ends.
    QVERIFY(!CFWUploadDlg::GetRunning());
    QVERIFY(ticksAtWait >= 0);
    // The login took 1.5 s; the event loop ran all the while.
    QVERIFY2(ticks - ticksAtWait >= 10, qPrintable(QString::number(ticks - ticksAtWait)));
    QCOMPARE(r.eEnd, EFwFlowEnd::kUploadFailed);
    QCOMPARE(text, LoadLangString(textid::kFwUploadFailed));
    // The detail names the reason: a bad portal answer.
    QCOMPARE(detail, LoadLangString(textid::kPortalBadAnswer));
    QVERIFY(r.bLoggedOut);
  }

  // Restart, Sleep and Shut Down reach the server only after an accepted login and an OK in the
  // confirmation; Sleep cannot be chosen for a server that cannot sleep.
  void powerActionsNeedAnAcceptedLoginAndOk() {
    QVERIFY(
        m_lab->StartFleet(Fleet({Server("02:51:56:40:09:01", "Office"),
                                 Server("02:51:56:40:09:02", "Sleepless", R"(, "sleepSupport": false)")})));
    QVERIFY(m_lab->StartConsole());
    const auto enabled = [this](int command) { return View()->GetMenuAction(command)->isEnabled(); };
    QVERIFY(m_lab->Select(QStringLiteral("Sleepless")));
    QVERIFY(enabled(CMainView::ID_RESTART) && enabled(CMainView::ID_SHUT_DOWN));
    QVERIFY(!enabled(CMainView::ID_SLEEP));
    QVERIFY(m_lab->Select(QStringLiteral("Office")));
    QVERIFY(enabled(CMainView::ID_SLEEP));
    const auto power = [this] {
      // The simulator's list line for Office, or an empty string when there is none.
      const std::vector<std::string> lines = m_lab->Sim().Command("list");
      for (const std::string& line : lines)
        if (line.find("Office") != std::string::npos) return line;
      return std::string();
    };
    const auto logIn = [](const char* password) {
      // Types the given password into the login dialog and clicks OK.
      return [password](CLoginDlg* login) {
        QTest::keyClicks(qobject_cast<QLineEdit*>(login->GetDlgItem(CLoginDlg::kPasswordEditId)),
                         QString::fromLatin1(password));
        qobject_cast<QPushButton*>(login->GetDlgItem(IDOK))->click();
      };
    };

    // Each of these stops before a request: the login cancelled, refused, or the confirmation
    // cancelled.
    CModalScript script;
    // Escape cancels the login.
    script.On<CLoginDlg>([](CLoginDlg* login) { QTest::keyClick(login, Qt::Key_Escape); });
    View()->OnMenuCommand(CMainView::ID_SHUT_DOWN);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QString refused;
    script.On<CLoginDlg>(logIn("wrong"));
    script.OnMessage(&refused);
    View()->OnMenuCommand(CMainView::ID_SHUT_DOWN);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    // A wrong password is reported, and the flow stops there.
    QCOMPARE(refused, LoadLangString(textid::kAuthenticationFailed));
    QString confirmation;
    script.On<CLoginDlg>(logIn("admin"));
    // The login is accepted, but the confirmation is cancelled.
    script.OnMessage(&confirmation, QMessageBox::Cancel);
    View()->OnMenuCommand(CMainView::ID_SHUT_DOWN);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(confirmation, LoadLangString(textid::kConfirmShutDown));
    // A second passes so that a request, had one been sent, would show; Office must still be up.
    QTest::qWait(1000);
    QVERIFY2(power().find(" up ") != std::string::npos, power().c_str());

    // Accepted and confirmed: the server goes to sleep, and the list has the focus again.
    script.On<CLoginDlg>(logIn("admin"));
    // This time the confirmation gets OK.
    script.OnMessage(&confirmation, QMessageBox::Ok);
    View()->OnMenuCommand(CMainView::ID_SLEEP);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(confirmation, LoadLangString(textid::kConfirmSleep));
    // The confirmed Sleep shows in the simulator within 10 s.
    QTRY_VERIFY2_WITH_TIMEOUT(power().find(" asleep ") != std::string::npos, power().c_str(), 10000);
  }

  // Software Update from the menu: the account is checked before the file is asked for, and
  // the flow runs with it.
  void softwareUpdateStartsWithTheAccount() {
    QVERIFY(m_lab->StartFleet(
        Fleet({Server("02:51:56:40:0a:01", "Target", R"(, "model": "QV-K30", "firmware": "1.2.3")")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    QString text;
    CModalScript script;
    // The login comes before the select dialog; a handler for it is needed here, unlike in
    // RunFlow.
    script.On<CLoginDlg>([](CLoginDlg* login) {
      QTest::keyClicks(qobject_cast<QLineEdit*>(login->GetDlgItem(CLoginDlg::kPasswordEditId)),
                       QStringLiteral("admin"));
      qobject_cast<QPushButton*>(login->GetDlgItem(IDOK))->click();
    });
    // The same version as the server's, so the flow ends at the refusal message.
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("same.img"), "HYVEX-IMAGE * 1.2.3\nbody")));
    script.OnMessage(&text);
    View()->OnMenuCommand(CMainView::ID_SOFTWARE_UPDATE);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    QCOMPARE(text, LoadLangString(textid::kFwSameVersion));
  }

  void portalThatRefusesTheConnectionIsReported() {
    QVERIFY(m_lab->StartFleet(Fleet({Server("02:51:56:40:08:01", "Target")})));
    QVERIFY(m_lab->StartConsole());
    QVERIFY(m_lab->WaitForPortal(QStringLiteral("Target")));
    T_NAS_CONF conf;
    QVERIFY(m_lab->Kernel().GetNasConf(m_lab->Kernel().GetSelectedIndex(), conf));
    // Only this copy is altered; the kernel's configuration keeps its real port.
    conf.tInfo.dwWebPort = 1;  // nothing listens there
    QString text, detail;
    CModalScript script;
    script.On<CFWSelectDlg>(Choose(Image(QStringLiteral("new.img"), "HYVEX-IMAGE * 9.0.0\nbody")));
    script.OnMessage(&text, QMessageBox::Ok, &detail);
    const T_FW_FLOW_RESULT r = RunFlow(conf);
    QVERIFY2(script.Done(), qPrintable(script.Waiting()));
    // The login fails at the connection, before any upload.
    QCOMPARE(r.eEnd, EFwFlowEnd::kLoginFailed);
    QCOMPARE(text, LoadLangString(textid::kPortalLoginFailed));
    QCOMPARE(detail, LoadLangString(textid::kPortalRefused));
    QVERIFY(r.bLoggedOut);
    // The flow counts as logged out, but no logout was confirmed, since none was ever accepted.
    QVERIFY(!r.bLogoutConfirmed);
  }
};

QUORVIX_QTEST_LAB_MAIN(ActionMenuTest)
#include "actionmenu_test.moc"
