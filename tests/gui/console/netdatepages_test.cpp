// SPDX-License-Identifier: GPL-3.0-or-later
// The date and time page and the network pages against real servers: the console, the discovery
// service it starts and a nas-sim fleet, in the network lab. What the pages show of a server, what
// they refuse, the request they stage (read back from the kernel before it is sent), and changes
// made in the sheet coming back in the servers' announcements.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <utility>

#include "common/langstring.h"
#include "console/config/confignetifpage.h"
#include "console/config/confignetworkpage.h"
#include "console/config/configpropsheet.h"
#include "console/config/configtimezonepage.h"
#include "console/dialogs/logindlg.h"
#include "console/mainview.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "kernel/configstaging.h"
#include "kernel/naskernel.h"
#include "tests/gui/console/consolelab.h"
#include "tests/gui/console/modaldriver.h"
#include "tests/support/labqtest.h"

using namespace quorvix;

namespace {

constexpr char kFleet[] = R"({"servers": [
  {"hostId": "02:51:56:40:00:01", "name": "Quad",
   "interfaces": [{"name": "LAN1", "dhcp": false, "address": "10.77.0.5", "netmask": "255.255.255.0",
                   "gateway": "10.77.0.1"},
                  {"name": "LAN2"}, {"name": "LAN3"}, {"name": "LAN4"}],
   "gatewayInterface": "LAN1", "gateway": "10.77.0.1", "dns": ["10.77.0.1"],
   "timeZone": "Taipei", "dateFormat": 1, "timeFormat": 1,
   "ntp": true, "ntpServer": "time.example.lan", "ntpInterval": 1},
  {"hostId": "02:51:56:40:00:02", "name": "Duo",
   "interfaces": [{"name": "LAN1"}, {"name": "LAN2"}]}]})";

// The folder of the built programs, read from the environment. initTestCase fails the whole run
// when it is unset, before any lab is started.
QString BinDir() {
  return qEnvironmentVariable("QUORVIX_BIN_DIR");
}

// Collects the captions of the sheet's pages in index order, so a test can compare a sheet's whole
// layout in one QCOMPARE. An empty sheet gives an empty list.
QStringList PageCaptions(const CBasePropSheet* sheet) {
  QStringList captions;
  for (int i = 0; i < sheet->GetPageCount(); ++i) captions.append(sheet->GetPage(i)->GetCaption());
  return captions;
}

// Types into an address control as the user does.
void TypeAddress(CIpAddressCtrl* ctrl, const QString& text) {
  // Selecting all and deleting empties the control first, so the typed text replaces what was
  // there instead of joining it. An empty text leaves the control blank, which is how the tests
  // clear a field.
  ctrl->selectAll();
  QTest::keyClick(ctrl, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(ctrl, text);
}

}  // namespace

// Each test gets a fresh lab from init and loses it in cleanup, so settings staged or sent in one
// test do not carry over into the next.
class NetDatePagesTest : public QObject {
  Q_OBJECT

 private:
  // Kept in an optional so that init can build a new lab in place and cleanup can tear it down
  // with reset.
  std::optional<test::CConsoleLab> m_lab;

  CMainView* View() const { return m_lab->View(); }
  CNasKernel& Kernel() const { return m_lab->Kernel(); }
  CNasListBox* List() const { return View()->GetListBox(); }

  // Shows in the sheet the page of the server whose list item has exactly this title. A name that
  // is not listed fails the test, with the name as the message.
  void Select(const QString& name) {
    for (int row = 0; row < List()->count(); ++row) {
      if (List()->GetPage(row)->GetTitle() == name) {
        View()->GetSheet()->SelectServerPage(List()->GetPage(row));
        return;
      }
    }
    QFAIL(qPrintable(name));
  }

  // Configuration of a server up to the open sheet; `step` acts on it, and the call returns when
  // the sheet has closed.
  void Configure(const QString& server, const std::function<void(CConfigPropSheet*)>& step) {
    // The watchers are set up before the click because the click runs the dialogs' own event
    // loops. The login watcher types the password "admin" and presses OK; the sheet watcher then
    // runs step. Both poll every 20 ms from whichever loop is running.
    Select(server);
    test::WhenModal<CLoginDlg>([](CLoginDlg* login) {
      QTest::keyClicks(qobject_cast<QLineEdit*>(login->GetDlgItem(CLoginDlg::kPasswordEditId)), "admin");
      qobject_cast<QPushButton*>(login->GetDlgItem(IDOK))->click();
    });
    test::WhenModal<CConfigPropSheet>([step](CConfigPropSheet* sheet) {
      step(sheet);
      // A step that failed half-way leaves the sheet open: close it, so the test goes on.
      if (sheet->isVisible()) sheet->EndDialog(IDCANCEL);
    });
    // Returns only after the login dialog and the sheet have both closed, so every check made
    // inside step is done when Configure returns.
    View()->GetButton(CMainView::IDC_CONFIGURATION)->click();
  }

  // What the page stages, read back from the kernel without sending it.
  T_NAS_INFO Staged(CConfigPropSheet* sheet, CConfigPage* page) {
    // Zero-filled, so a staging session that fails to begin returns an all-zero request, which the
    // callers' comparisons then reject.
    T_NAS_INFO info{};
    // Staging begins for the sheet's server with admin/admin. Apply writes the page's changes into
    // the kernel's staged configuration, and GetStagedConfig copies it out, so nothing is sent to
    // the server.
    if (!BeginConfigOf(Kernel(), sheet->GetHostId().toStdString(), "admin", "admin")) return info;
    page->Apply();
    Kernel().GetStagedConfig(info);
    return info;
  }

  // Asks the simulator for one member of the server at this fleet index. An answer starting with
  // "ok " gives the text after it, so "ok 3" gives "3"; any other answer gives an empty string.
  QString ServerMember(int server, const char* member) {
    const std::string answer = m_lab->Sim().Ask("get " + std::to_string(server) + " " + member);
    return answer.rfind("ok ", 0) == 0 ? QString::fromStdString(answer.substr(3)) : QString();
  }

 private slots:
  void initTestCase() { QVERIFY(!BinDir().isEmpty()); }

  // Starts the fleet without portals, then the console, and waits until the list shows both
  // servers, so every test begins with Quad and Duo listed. QTRY_COMPARE keeps the event loop
  // running while it polls, which lets the console take in the announcements.
  void init() {
    m_lab.emplace();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.vecArgs = {"--no-portals"};
    QVERIFY(m_lab->StartFleet(std::move(options)));
    QVERIFY(m_lab->StartConsole());
    QTRY_COMPARE(List()->count(), 2);
  }

  void cleanup() { m_lab.reset(); }

  void aggregationModesFollowThePorts() {
    // Two ports: two modes; bonding them puts one bond page in place of both ports.
    Configure(QStringLiteral("Duo"), [](CConfigPropSheet* sheet) {
      auto* page = sheet->FindConfigPage<CConfigNetworkPage>();
      sheet->SetActivePage(page);
      // Duo's two ports give two modes: index 0 keeps the ports apart and index 1 bonds them. Mode
      // 3 needs a second pair, so selecting it is refused.
      QCOMPARE(page->GetAggrList()->count(), 2);
      QCOMPARE(page->GetAggrList()->itemText(1), QStringLiteral("Bonding LAN 1 + LAN 2"));
      QCOMPARE(PageCaptions(page->GetNetifSheet()), (QStringList{"LAN 1", "LAN 2"}));
      QVERIFY(page->SelectLinkAggrMode(1));
      QCOMPARE(PageCaptions(page->GetNetifSheet()), QStringList{"LAN 1 + LAN 2"});
      QVERIFY(!page->SelectLinkAggrMode(3));
      sheet->GetButton(IDCANCEL)->click();
    });
    // Four ports: every mode, with its pages; what was typed on a page survives the switching.
    Configure(QStringLiteral("Quad"), [](CConfigPropSheet* sheet) {
      auto* page = sheet->FindConfigPage<CConfigNetworkPage>();
      sheet->SetActivePage(page);
      QCOMPARE(page->GetAggrList()->count(), 4);
      // The server's 0.0.0.0 secondary DNS shows blank.
      QCOMPARE(page->GetPrimaryDnsCtrl()->text(), QStringLiteral("10.77.0.1"));
      QCOMPARE(page->GetSecondaryDnsCtrl()->text(), QString());
      // Index 2 of the LAN pages is LAN 3, since captions count from 1.
      CConfigNetifPage* lan3 = page->GetNetifPage(kNetifTypeLan, 2);
      page->GetNetifSheet()->SetActivePage(lan3);
      lan3->GetManualRadio()->click();
      TypeAddress(lan3->GetAddressCtrl(), QStringLiteral("192.168.3.7"));
      // Each mode with the page captions it must produce. The list ends on mode 0, which brings
      // back the four single ports so that LAN 3's own page can be checked afterwards.
      const struct {
        int mode;
        QStringList pages;
      } modes[] = {
          {1, {"LAN 1 + LAN 2", "LAN 3", "LAN 4"}},
          {2, {"LAN 1", "LAN 2", "LAN 3 + LAN 4"}},
          {3, {"LAN 1 + LAN 2", "LAN 3 + LAN 4"}},
          {0, {"LAN 1", "LAN 2", "LAN 3", "LAN 4"}},
      };
      for (const auto& m : modes) {
        QVERIFY(page->SelectLinkAggrMode(m.mode));
        QCOMPARE(PageCaptions(page->GetNetifSheet()), m.pages);
      }
      // The same LAN 3 page object is still there after four rebuilds of the interface sheet, and
      // it has kept its manual setting and the typed address.
      page->GetNetifSheet()->SetActivePage(lan3);
      QCOMPARE(lan3->GetAddressCtrl()->text(), QStringLiteral("192.168.3.7"));
      QVERIFY(lan3->IsManual());
      sheet->GetButton(IDCANCEL)->click();
    });
  }

  void networkValidationRefusesWhatCannotWork() {
    Configure(QStringLiteral("Quad"), [](CConfigPropSheet* sheet) {
      auto* page = sheet->FindConfigPage<CConfigNetworkPage>();
      sheet->SetActivePage(page);
      // Only LAN 2 is edited. The other ports keep the server's values, and LAN1 stays manual on
      // 10.77.0.x until the last case.
      CConfigNetifPage* lan2 = page->GetNetifPage(kNetifTypeLan, 1);
      page->GetNetifSheet()->SetActivePage(lan2);
      const struct {
        bool manual;
        const char *addr, *mask, *gw, *dns1, *dns2;
        const char* message;  // null: accepted
      } cases[] = {
          {true, "192.168.1.10", "255.255.255.0", "192.168.2.1", "10.77.0.1", "",
           "The subnet of the LAN 2 network setting are not the same.  Please check again."},
          {true, "192.168.1.255", "255.255.255.0", "192.168.1.1", "10.77.0.1", "",
           "The LAN 2 IP address is invalid.  Please check again."},
          {true, "192.168.1.10", "255.0.255.0", "192.168.1.1", "10.77.0.1", "",
           "The LAN 2 subnet mask is invalid.  Please check again."},
          {true, "192.168.1.10", "255.255.255.0", "", "10.77.0.1", "",
           "The LAN 2 default gateway is invalid.  Please check again."},
          {true, "192.168.1.10", "255.255.255.0", "192.168.1.1", "", "",
           "You do not have a DNS server configured. This may cause the abnormal operation of certain "
           "services."},
          {true, "192.168.1.10", "255.255.255.0", "192.168.1.1", "10.0.0.255", "",
           "Primary DNS is invalid, please check again."},
          {true, "192.168.1.10", "255.255.255.0", "192.168.1.1", "10.77.0.1", "0.1.2.3",
           "Secondary DNS is invalid, please check again."},
          {true, "192.168.1.10", "255.255.255.0", "192.168.1.1", "10.77.0.1", "", nullptr},
          {false, "", "", "", "", "", nullptr},
      };
      for (const auto& c : cases) {
        // The DNS check asks every interface shown: LAN 1 is manual from the server.
        if (!c.manual) page->GetNetifPage(kNetifTypeLan, 0)->GetAutomaticRadio()->click();
        (c.manual ? lan2->GetManualRadio() : lan2->GetAutomaticRadio())->click();
        // The cases run in order on one page, so every field is typed again in each case. The last
        // case switches LAN 1 and LAN 2 to automatic and leaves them that way.
        TypeAddress(lan2->GetAddressCtrl(), QString::fromLatin1(c.addr));
        TypeAddress(lan2->GetNetmaskCtrl(), QString::fromLatin1(c.mask));
        TypeAddress(lan2->GetGatewayCtrl(), QString::fromLatin1(c.gw));
        TypeAddress(page->GetPrimaryDnsCtrl(), QString::fromLatin1(c.dns1));
        TypeAddress(page->GetSecondaryDnsCtrl(), QString::fromLatin1(c.dns2));
        // A new catcher for each case starts with no texts. Validate raises its boxes in a nested
        // loop, and the catcher's timer answers them there; the catcher stops when it goes out of
        // scope at the end of the case.
        test::CMessageCatcher boxes;
        const QString what = QStringLiteral("%1 %2 %3 dns %4/%5").arg(c.addr, c.mask, c.gw, c.dns1, c.dns2);
        // The failure text includes the case's fields and the boxes that came up, so a mismatch
        // shows which case failed.
        QVERIFY2(page->Validate() == (c.message == nullptr),
                 qPrintable(what + ": " + boxes.Texts().join('|')));
        QCOMPARE(boxes.Texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
      }
      sheet->GetButton(IDCANCEL)->click();
    });
  }

  void networkPageStagesOnlyWhatChanged() {
    Configure(QStringLiteral("Quad"), [this](CConfigPropSheet* sheet) {
      auto* page = sheet->FindConfigPage<CConfigNetworkPage>();
      sheet->SetActivePage(page);
      // The secondary DNS alone: field 10, and the interface count 0.
      TypeAddress(page->GetSecondaryDnsCtrl(), QStringLiteral("10.77.0.2"));
      QVERIFY(sheet->GetButton(ID_APPLY_NOW)->isEnabled());
      T_NAS_INFO req = Staged(sheet, page);
      // A change to the DNS alone still carries both interface update bits, with an interface
      // count of 0 and link aggregation 0. The primary DNS keeps the server's 10.77.0.1.
      QCOMPARE(req.dwUpdateMask, uint32_t(kNasUpdDns | kNasUpdNetif | kNasUpdNetif2));
      QCOMPARE(DottedAddress(req.dwDns[1]), std::string("10.77.0.2"));
      QCOMPARE(DottedAddress(req.dwDns[0]), std::string("10.77.0.1"));
      QCOMPARE(int(req.byNetifCount), 0);
      QCOMPARE(int(req.byLinkAggr), 0);
      // Blanking the secondary DNS restores the value shown when the page loaded, so the next
      // staged request has no DNS bit.
      TypeAddress(page->GetSecondaryDnsCtrl(), QString());

      // One interface's address: it goes in slot 0, with the count 1 and no DNS change.
      CConfigNetifPage* lan2 = page->GetNetifPage(kNetifTypeLan, 1);
      page->GetNetifSheet()->SetActivePage(lan2);
      lan2->GetManualRadio()->click();
      TypeAddress(lan2->GetAddressCtrl(), QStringLiteral("10.77.0.9"));
      TypeAddress(lan2->GetNetmaskCtrl(), QStringLiteral("255.255.255.0"));
      TypeAddress(lan2->GetGatewayCtrl(), QStringLiteral("10.77.0.1"));
      QVERIFY(sheet->GetButton(ID_APPLY_NOW)->isEnabled());
      req = Staged(sheet, page);
      // Only the two interface bits are set now. The one changed port, LAN2, is placed in slot 0
      // even though it is the second port.
      QCOMPARE(req.dwUpdateMask, uint32_t(kNasUpdNetif | kNasUpdNetif2));
      QCOMPARE(int(req.byNetifCount), 1);
      QCOMPARE(std::string(ReadTextField(req.tNetif[0].szName)), std::string("LAN2"));
      QCOMPARE(DottedAddress(req.tNetif[0].dwIpAddr), std::string("10.77.0.9"));
      // Bits 8 and 9 of this manually set interface's flags must both be 0.
      QCOMPARE((req.tNetif[0].dwFlags >> 8) & 3, 0u);

      // Mode 3: the default route goes to the first bond.
      QVERIFY(page->SelectLinkAggrMode(3));
      // Staging after mode 3 adds the aggregation on top of the LAN 2 edit. The gateway interface
      // becomes LAGG1, the first bond, although the server's gateway was on LAN1.
      req = Staged(sheet, page);
      QCOMPARE(int(req.byLinkAggr), 3);
      QCOMPARE(std::string(ReadTextField(req.szGwNetif)), std::string("LAGG1"));
      sheet->GetButton(IDCANCEL)->click();
    });
  }

  void timePageShowsAndStagesTheServersSettings() {
    Configure(QStringLiteral("Quad"), [this](CConfigPropSheet* sheet) {
      auto* page = sheet->FindConfigPage<CConfigTimeZonePage>();
      sheet->SetActivePage(page);
      // The list holds 92 zones, and Quad's Taipei is shown with its offset of GMT+08:00.
      QCOMPARE(page->GetTimeZoneList()->count(), 92);
      QCOMPARE(page->GetTimeZoneList()->currentText(), QStringLiteral("(GMT+08:00) Taipei"));
      QCOMPARE(page->GetDateFormatList()->currentText(), QStringLiteral("YYYY-MM-DD"));
      QCOMPARE(page->GetTimeFormatList()->currentText(), QStringLiteral("24"));
      QVERIFY(page->GetNtpRadio()->isChecked());
      QCOMPARE(page->GetFrequencyList()->currentIndex(), 1);
      // A server that is none of the pools: its name, no item chosen.
      QCOMPARE(page->GetNtpBox()->currentText(), QStringLiteral("time.example.lan"));
      // A server name that is in none of the pools is shown as the edit text with no item
      // selected, which gives the index -1.
      QCOMPARE(page->GetNtpBox()->currentIndex(), -1);
      QVERIFY(page->GetNtpBox()->isEnabled());
      QVERIFY(!page->GetDatePicker()->isEnabled());
      QVERIFY(page->IsClockRunning());

      // Another setting changed: the name goes back with the time source NTP.
      page->GetDateFormatList()->setCurrentIndex(8);
      // setCurrentIndex does not emit activated, so the signal is raised by hand to make the page
      // react as it would to a user's choice.
      emit page->GetDateFormatList()->activated(8);
      T_NAS_INFO req = Staged(sheet, page);
      // Only the formats and time mode are flagged. Time mode 1 goes with NTP, and the NTP name
      // and interval go back as loaded.
      QCOMPARE(req.dwUpdateMask, uint32_t(kNasUpdFormats | kNasUpdTimemode));
      QCOMPARE(int(req.byDateFormat), 8);
      QCOMPARE(int(req.byTimeMode), 1);
      QCOMPARE(int(req.byNtpInterval), 1);
      QCOMPARE(std::string(ReadTextField(req.szNtpServer)), std::string("time.example.lan"));

      // A chosen pool sends its host name; a typed name that does not resolve is refused.
      page->GetNtpBox()->setCurrentIndex(2);
      // Item 2 of the box gives this host name, and Validate accepts a pool without showing a
      // message.
      QCOMPARE(page->GetNtpServer(), QStringLiteral("europe.pool.ntp.org"));
      QVERIFY(page->Validate());
      // Names under the reserved .invalid domain never resolve, so Validate must show its one
      // refusal box.
      page->GetNtpBox()->setEditText(QStringLiteral("no-such-host.invalid"));
      {
        // The inner scope ends the catcher right after the check, so later boxes are not answered.
        test::CMessageCatcher boxes;
        QVERIFY(!page->Validate());
        QCOMPARE(boxes.Texts(), QStringList{"Can not connect to the NTP server.  Please check again."});
      }

      // Manual: the pickers' time in the server's form.
      page->GetManualRadio()->click();
      QVERIFY(!page->GetNtpBox()->isEnabled());
      QVERIFY(!page->GetFrequencyList()->isEnabled());
      QVERIFY(page->GetDatePicker()->isEnabled() && page->GetTimePicker()->isEnabled());
      // The sheet must be the active window for focus changes to take effect. Giving a picker
      // focus is what stops the page's clock, and QTRY waits for that focus to be handled.
      sheet->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(sheet));
      page->GetDatePicker()->setFocus();
      QTRY_VERIFY(!page->IsClockRunning());
      page->GetDatePicker()->setDate(QDate(2013, 3, 7));
      page->GetTimePicker()->setFocus();
      page->GetTimePicker()->setTime(QTime(9, 5, 4));
      QVERIFY(!page->IsClockRunning());
      // Waiting more than a second shows that the stopped clock no longer advances the typed time.
      QTest::qWait(1200);
      QCOMPARE(page->GetTimePicker()->time(), QTime(9, 5, 4));
      req = Staged(sheet, page);
      QCOMPARE(int(req.byTimeMode), 0);
      // The staged text is month, day, hour, minute, year, then seconds after the dot: 2013-03-07
      // 09:05:04 becomes 03 07 09 05 2013 .04. Time mode 0 means manual time.
      QCOMPARE(std::string(ReadTextField(req.szDateTime)), std::string("030709052013.04"));
      QVERIFY(req.dwUpdateMask & kNasUpdDatetime);
      // Leaving the pickers runs the clock on from the edited value.
      sheet->GetButton(IDCANCEL)->setFocus();
      // Once focus moves to Cancel, the clock runs on from 09:05:04 and the date stays 2013-03-07.
      QTRY_VERIFY(page->IsClockRunning());
      QTRY_VERIFY(page->GetTimePicker()->time() > QTime(9, 5, 4));
      QCOMPARE(page->GetDatePicker()->date(), QDate(2013, 3, 7));
      sheet->GetButton(IDCANCEL)->click();
    });
  }

  void changesMadeInTheSheetComeBackFromTheServer() {
    Configure(QStringLiteral("Quad"), [](CConfigPropSheet* sheet) {
      auto* time = sheet->FindConfigPage<CConfigTimeZonePage>();
      sheet->SetActivePage(time);
      // Item 79 is the zone that the server later reports as Tokyo.
      const int tokyo = 79;
      time->GetTimeZoneList()->setCurrentIndex(tokyo);
      emit time->GetTimeZoneList()->activated(tokyo);
      // An NTP pool: no resolution needed.
      time->GetNtpBox()->setCurrentIndex(0);
      emit time->GetNtpBox()->activated(0);
      auto* network = sheet->FindConfigPage<CConfigNetworkPage>();
      sheet->SetActivePage(network);
      QVERIFY(network->SelectLinkAggrMode(3));
      sheet->GetButton(IDOK)->click();
      // OK validates the pages, sends the changes and closes the sheet. The sheet object is still
      // there, so its outcome can be read, and kUpdated shows that the request was sent.
      QCOMPARE(sheet->GetLastOutcome(), CConfigPropSheet::EOutcome::kUpdated);
    });
    // The kernel learns these values from Quad's announcements. The QTRY on link aggregation waits
    // for the first announcement that carries the change, and the other fields are expected to
    // have arrived in that same announcement.
    const int quad = Kernel().FindIndex("02:51:56:40:00:01");
    QVERIFY(quad >= 0);
    QTRY_COMPARE(Kernel().GetValue(quad, kNasFieldLinkAggr), 3);
    QCOMPARE(Kernel().GetString(quad, kNasFieldTimeZone), std::string("Tokyo"));
    // Item 0 of the NTP box comes back from the server as pool.ntp.org.
    QCOMPARE(Kernel().GetString(quad, kNasFieldNtpServer), std::string("pool.ntp.org"));
    // Mode 3 makes two bonds, so two interfaces of the LAGG type are counted.
    QCOMPARE(Kernel().GetInterfaceCount(quad, kNetifTypeLagg), 2);
    // Server 0 is Quad, the first server in the fleet. The simulator's own record confirms that
    // the request reached it, and it reports the gateway interface as a JSON string, quotes
    // included.
    QCOMPARE(ServerMember(0, "linkAggregation"), QStringLiteral("3"));
    QCOMPARE(ServerMember(0, "gatewayInterface"), QStringLiteral("\"LAGG1\""));
  }
};

QUORVIX_QTEST_LAB_MAIN(NetDatePagesTest)
#include "netdatepages_test.moc"
