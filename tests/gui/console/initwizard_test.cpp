// SPDX-License-Identifier: GPL-3.0-or-later
// The initialisation: the prompt of uninitialised servers and the wizard's pages against the
// real discovery service and a nas-sim fleet, in the network lab. The progress page runs with
// short ticks; its tables (120, 30, 30, 30 ticks) keep their proportions. With QUORVIX_SHOTS_DIR
// set, every page is shot for review (tests/gui/wizards/shots.h).

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "common/appsettings.h"
#include "common/langstring.h"
#include "common/raidrules.h"
#include "common/textids.h"
#include "console/dialogs/nasinitdlg.h"
#include "console/wizards/nasinitwizard.h"
#include "kernel/naskernel.h"
#include "tests/gui/console/modaldriver.h"
#include "tests/gui/wizards/shots.h"
#include "tests/support/childprocess.h"
#include "tests/support/labqtest.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

using namespace quorvix;

namespace {

// Servers by disk count; "Four" has the disks of the capacity example, its second one failed.
constexpr char kFleet[] = R"({"servers": [
  {"hostId": "02:51:56:40:00:00", "name": "Zero", "initialized": false, "disks": [],
   "behaviour": {"initStepMs": 50}},
  {"hostId": "02:51:56:40:00:01", "name": "One", "initialized": false,
   "disks": [{"slot": 0, "model": "D1", "sizeMB": 10240}], "behaviour": {"initStepMs": 50}},
  {"hostId": "02:51:56:40:00:02", "name": "Two", "initialized": false,
   "disks": [{"slot": 0, "model": "D1", "sizeMB": 10240}, {"slot": 1, "model": "D2", "sizeMB": 10240}],
   "behaviour": {"initStepMs": 50}},
  {"hostId": "02:51:56:40:00:03", "name": "Three", "initialized": false,
   "disks": [{"slot": 0, "model": "D1", "sizeMB": 10240}, {"slot": 1, "model": "D2", "sizeMB": 10240},
             {"slot": 2, "model": "D3", "sizeMB": 10240}], "behaviour": {"initStepMs": 50}},
  {"hostId": "02:51:56:40:00:04", "name": "Four", "initialized": false,
   "disks": [{"slot": 0, "model": "D1", "sizeMB": 6048}, {"slot": 1, "model": "D2", "sizeMB": 8048, "healthy": false},
             {"slot": 2, "model": "D3", "sizeMB": 4048}, {"slot": 3, "model": "D4", "sizeMB": 5048}],
   "behaviour": {"initStepMs": 50}},
  {"hostId": "02:51:56:40:00:05", "name": "Ready"}]})";

// Indices into kHostIds and into the fleet's order, which the "get" and "set" commands to nas-sim
// also use. Each equals that server's disk count, so volumePageOffersLevelsByDiskCount compares
// the disk list's row count with the index itself. Server "One" has no constant and is written as
// 1.
constexpr int kZero = 0, kTwo = 2, kThree = 3, kFour = 4;
// Host IDs in fleet order, so kHostIds[i] names the i-th server of kFleet. Tests always go through
// FindIndex to reach the kernel's own index rather than reuse i.
const char* const kHostIds[] = {"02:51:56:40:00:00", "02:51:56:40:00:01", "02:51:56:40:00:02",
                                "02:51:56:40:00:03", "02:51:56:40:00:04", "02:51:56:40:00:05"};
// Tick periods of the progress page in the tests: a 5 s start wait becomes 0.1 s, step 1's
// 120 s 2.4 s, each other step's 30 s 0.6 s.
constexpr int kStepMs = 20;
// Second argument of SetTickPeriods. At 10 ms a tick, the 0.1 s start wait is 10 ticks.
constexpr int kStartMs = 10;

// Directory of the built programs. init fails without it because the discovery service is pointed
// at its beaconry binary.
QString BinDir() {
  return qEnvironmentVariable("QUORVIX_BIN_DIR");
}

// Item texts in display order, so the whole list of offered RAID levels can be checked in one
// comparison.
QStringList ComboTexts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts.append(box->itemText(i));
  return texts;
}

}  // namespace

// A fresh nas-sim fleet, environment and kernel are built by init for each test function and torn
// down by cleanup. Behaviour set through m_sim->Ask in one test (failInitAtStep, silent) cannot
// leak into the next. Only m_settingsDir lives for the whole run.
class InitWizardTest : public QObject {
  Q_OBJECT

 private:
  // Runtime directory handed to the discovery service through QUORVIX_RUNTIME_DIR. It is an
  // optional so cleanup can end it last, after everything that uses it.
  std::optional<test::TempDir> m_runtime;
  // Each variable holds only while its optional is engaged. cleanup resets them in the reverse of
  // init's order, after the kernel, nas-sim and the service are gone.
  std::optional<test::ScopedEnv> m_envRuntime, m_envBeaconry, m_envInterfaces;
  // Ask sends one command line and returns the reply. A reply of "ok" or one starting with "ok "
  // is success, as Member and the checks on set and silent assume.
  std::unique_ptr<test::NasSimProcess> m_sim;
  // The kernel starts the discovery service, whose pid cleanup must read before destroying the
  // kernel.
  std::unique_ptr<CNasKernel> m_kernel;
  QTemporaryDir m_settingsDir;

  // The caller owns the wizard. When the unique_ptr goes out of scope at the end of a loop pass or
  // block, the window goes with it, so the next case starts from a new wizard.
  std::unique_ptr<CNasInitWizard> Open(int server) {
    auto wizard = std::make_unique<CNasInitWizard>(*m_kernel, QString::fromLatin1(kHostIds[server]),
                                                   QStringLiteral("tepok"));
    // Set before show, so the progress page never counts at full length. With 20 ms ticks, step
    // 1's 120 ticks take 2.4 s and each 30-tick step takes 0.6 s. A whole run is 0.1 + 2.4 + 3 ×
    // 0.6 = 4.3 s, well inside WaitOver's 15 s.
    wizard->GetProgressPage().SetTickPeriods(kStepMs, kStartMs);
    CreateForShots(*wizard);
    wizard->show();
    return wizard;
  }

  // The new name, the password twice, then Next.
  static void FillBasic(CNasInitWizard& wizard, const QString& name) {
    // Only fills the fields. Callers press Next themselves, or stage the page directly as
    // basicSettingsLeaveAnUnchangedNameOut does.
    CInitBasicPage& basic = wizard.GetBasicPage();
    basic.GetNameEdit()->setText(name);
    // The same password is later checked through TakeNewPassword and nas-sim's admin.password.
    basic.GetPasswordEdit()->setText(QStringLiteral("n3w pass"));
    basic.GetConfirmEdit()->setText(QStringLiteral("n3w pass"));
  }

  // Presses the Next button whatever its label. On the last input page the button reads Start, so
  // this call begins the run.
  static void Next(CNasInitWizard& wizard) { wizard.PressButton(PSWIZB_NEXT); }

  // Ticks the rows, in order.
  static void Tick(CInitVolumePage& page, std::initializer_list<int> rows) {
    // Only ticks. Rows ticked earlier stay ticked, so tests untick first where the exact count
    // matters.
    for (int row : rows) page.GetDiskList()->SetCheck(row, true);
  }

  static void ChooseLevel(CInitVolumePage& page, int code) {
    // findData matches the item's data, the RAID level code, not its translated text. A code the
    // box does not offer gives -1, and setCurrentIndex(-1) leaves no item current.
    QComboBox* box = page.GetLevelBox();
    box->setCurrentIndex(box->findData(code));
  }

  // Waits for the run's end.
  static bool WaitOver(CNasInitWizard& wizard, int ms = 15000) {
    // qWaitFor keeps the event loop running, so the page's timers and the kernel's notices are
    // delivered while waiting. It returns false if the run is still going after ms.
    return QTest::qWaitFor([&] { return wizard.GetProgressPage().IsOver(); }, ms);
  }

  // nas-sim's account of a server.
  QString Member(int server, const char* member) {
    // rfind with position 0 is a prefix test. For example, "ok true" yields "true". Any other
    // reply yields an empty string, so the comparison that follows fails with a visible value.
    const std::string answer = m_sim->Ask("get " + std::to_string(server) + " " + member);
    return answer.rfind("ok ", 0) == 0 ? QString::fromStdString(answer.substr(3)) : QString();
  }

  // Expected texts come from the same loader the pages use, so the checks hold in whatever
  // language initTestCase selected.
  static QString Text(int id) { return LoadLangString(id); }

 private slots:
  void initTestCase() { SetShotsLanguage(); }

  // Order matters. The environment is set before nas-sim and the kernel start, and all six
  // servers, "Ready" included, must be known before a test opens anything.
  void init() {
    QVERIFY(!BinDir().isEmpty());
    m_runtime.emplace();
    m_envRuntime.emplace("QUORVIX_RUNTIME_DIR", m_runtime->path());
    m_envBeaconry.emplace("QUORVIX_BEACONRY", BinDir().toStdString() + "/beaconry");
    m_envInterfaces.emplace("QUORVIX_INTERFACES", "lo");
    m_sim = std::make_unique<test::NasSimProcess>();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.vecArgs = {"--no-portals"};
    QVERIFY2(m_sim->Start(options), m_sim->error().c_str());
    m_kernel = std::make_unique<CNasKernel>();
    m_kernel->Initialize("Vantorix");
    // Scan needs a connected kernel. A false Scan, or fewer than 6 servers within 15 s, fails the
    // test before it runs.
    QVERIFY(m_kernel->IsConnected());
    QVERIFY(m_kernel->Scan());
    QTRY_COMPARE_WITH_TIMEOUT(m_kernel->GetCount(), 6, 15000);
  }

  void cleanup() {
    // The pid is read while the kernel still exists; with no kernel, 0 is passed to EndProcess.
    const pid_t service = m_kernel ? m_kernel->GetServicePid() : 0;
    m_kernel.reset();
    m_sim.reset();
    test::EndProcess(service);
    // The environment and runtime directory are released only after every process that used them
    // has ended.
    m_envInterfaces.reset();
    m_envBeaconry.reset();
    m_envRuntime.reset();
    m_runtime.reset();
  }

  // The prompt runs twice over one settings file, first with Cancel and then with OK, with "don't
  // ask" ticked both times. The prompt flag stays true after Cancel and becomes false only after
  // OK.
  void promptListsUninitialisedServersAndItsBoxCountsOnlyWithOk() {
    CAppSettings settings(m_settingsDir.filePath(QStringLiteral("Vantorix.conf")));
    QStringList order;
    // Fleet order as the dialog's order. With "Ready" left out, row 2 is "Two" and row 4 is
    // "Four".
    for (const char* id : kHostIds) order.append(QString::fromLatin1(id));
    for (const bool ok : {false, true}) {
      CNasInitDlg dlg(0, QString(), *m_kernel, settings, order);
      dlg.show();
      QCOMPARE(dlg.GetList()->GetItemCount(), 5);  // "Ready" is not offered
      QCOMPARE(dlg.GetList()->GetItemText(4, 0), QStringLiteral("Four"));
      auto* okButton = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK));
      QVERIFY(!okButton->isEnabled());
      // Selecting a row is what enables OK. After OK, GetSelectedHostId returns the host ID of
      // that row.
      dlg.GetList()->selectRow(2);
      QVERIFY(okButton->isEnabled());
      dlg.GetDontAskBox()->setChecked(true);
      if (ok) Shot(dlg, QStringLiteral("init-prompt"));
      if (ok) {
        okButton->click();
        QCOMPARE(dlg.result(), IDOK);
        QCOMPARE(dlg.GetSelectedHostId(), QString::fromLatin1(kHostIds[kTwo]));
      } else {
        qobject_cast<QPushButton*>(dlg.GetDlgItem(IDCANCEL))->click();
        QVERIFY(dlg.GetSelectedHostId().isEmpty());
      }
      // The box takes effect only together with OK.
      QCOMPARE(settings.GetPromptFlag(), !ok);
    }
  }

  void basicPageFollowsTheDiskCount() {
    // Expectations for the 1-click basic page by disk count. With no disks, nothing is enabled,
    // the warning shows and Start is disabled. Two disks enable capacity and balanced. Four enable
    // all three. Radio 0 is expected checked even when disabled.
    const struct {
      int server;
      bool capacity, protection, balanced;
      int preselected;
      bool noDisksShown, nextEnabled;
    } cases[] = {
        {kZero, false, false, false, 0, true, false},
        {kTwo, true, false, true, 2, false, true},
        {kFour, true, true, true, 2, false, true},
    };
    for (const auto& c : cases) {
      // Label for failure messages, e.g. "4 disks".
      const QByteArray what = QByteArray::number(c.server) + " disks";
      auto wizard = Open(c.server);
      if (c.server == kZero) Shot(*wizard, QStringLiteral("init-start"));
      // With Custom not chosen on the start page, Next leads to the basic page in 1-click mode.
      Next(*wizard);
      CInitBasicPage& basic = wizard->GetBasicPage();
      QCOMPARE(wizard->GetActivePage(), &basic);
      Shot(*wizard, QStringLiteral("init-basic-oneclick-%1disks").arg(c.server));
      QVERIFY2(basic.GetNeedRadio(0)->isEnabled() == c.capacity, what);
      QVERIFY2(basic.GetNeedRadio(1)->isEnabled() == c.protection, what);
      QVERIFY2(basic.GetNeedRadio(2)->isEnabled() == c.balanced, what);
      QVERIFY2(basic.GetNeedRadio(c.preselected)->isChecked(), what);
      QVERIFY2(basic.GetNoDisksText()->isVisible() == c.noDisksShown, what);
      // The warning's colour is checked even on servers where the warning is hidden.
      QCOMPARE(basic.GetNoDisksText()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
      QCOMPARE(wizard->GetButton(ID_WIZNEXT)->text(), Text(textid::kStart));
      QVERIFY2(wizard->GetButton(ID_WIZNEXT)->isEnabled() == c.nextEnabled, what);
      // Custom setup: no storage question, Next as usual and always enabled.
      wizard->PressButton(PSWIZB_BACK);
      wizard->GetStartPage().GetCustomRadio()->click();
      Next(*wizard);
      QVERIFY(!basic.GetNeedRadio(0)->isVisible());
      QVERIFY(!basic.GetNoDisksText()->isVisible());
      QVERIFY(wizard->GetButton(ID_WIZNEXT)->isEnabled());
      QVERIFY(wizard->GetButton(ID_WIZNEXT)->text() != Text(textid::kStart));
      if (c.server == kFour) Shot(*wizard, QStringLiteral("init-basic-custom"));
    }
  }

  void basicPageRefusesEmptyFieldsAndMismatchedPasswords() {
    auto wizard = Open(kTwo);
    Next(*wizard);
    CInitBasicPage& basic = wizard->GetBasicPage();
    const struct {
      const char *name, *password, *confirm;
      int message;
    } cases[] = {
        {"", "a", "a", textid::kEnterHostName},
        {"Two", "", "", textid::kEnterNewPassword},
        {"Two", "abc", "abd", textid::kPasswordsDiffer},
    };
    for (const auto& c : cases) {
      test::CMessageCatcher boxes;
      basic.GetNameEdit()->setText(QString::fromLatin1(c.name));
      basic.GetPasswordEdit()->setText(QString::fromLatin1(c.password));
      basic.GetConfirmEdit()->setText(QString::fromLatin1(c.confirm));
      Next(*wizard);
      // The message box may come up after Next has returned, so the caught texts are polled.
      QTRY_COMPARE(boxes.Texts(), QStringList{Text(c.message)});
      QCOMPARE(wizard->GetActivePage(), &basic);
    }
    // After the last case, the fields still differ ("abc" and "abd"), so the page must report the
    // mismatch and show its mark.
    QTRY_VERIFY(basic.IsPasswordMismatch());
    QVERIFY(basic.GetMismatchMark()->isVisible());
    QTest::qWait(700);  // the hint shows once the typing has paused
    Shot(*wizard, QStringLiteral("init-basic-mismatch"));
  }

  // Each disk count adds levels to those of the count before. One disk offers only single. Two add
  // JBOD, RAID 0 and RAID 1. Three add RAID 5. Four add RAID 6 and RAID 10. Single is the level
  // selected on opening, as its hint shows.
  void volumePageOffersLevelsByDiskCount() {
    const QStringList two = {Text(textid::kRaidSingle), Text(textid::kRaidJbod), Text(textid::kRaid0),
                             Text(textid::kRaid1)};
    const struct {
      int server;
      QStringList levels;
    } cases[] = {
        {1, {Text(textid::kRaidSingle)}},
        {kTwo, two},
        {kThree, two + QStringList{Text(textid::kRaid5)}},
        {kFour, two + QStringList{Text(textid::kRaid5), Text(textid::kRaid6), Text(textid::kRaid10)}},
    };
    for (const auto& c : cases) {
      auto wizard = Open(c.server);
      CInitVolumePage& volume = wizard->GetVolumePage();
      // Jumps straight to the volume page without filling the basic page. SetActivePage must
      // succeed for that.
      QVERIFY(wizard->SetActivePage(&volume));
      QCOMPARE(ComboTexts(volume.GetLevelBox()), c.levels);
      QCOMPARE(volume.GetHintText()->text(), Text(textid::kHintSingle));
      // One row per disk, so the count equals the server's index.
      QCOMPARE(volume.GetDiskList()->GetItemCount(), c.server);
      QCOMPARE(wizard->GetButton(ID_WIZNEXT)->text(), Text(textid::kStart));
    }
  }

  // "Four" has disks of 6048, 8048 (failed), 4048 and 5048 MB.
  void volumePageChecksCountsAndShowsCapacity() {
    auto wizard = Open(kFour);
    CInitVolumePage& volume = wizard->GetVolumePage();
    QVERIFY(wizard->SetActivePage(&volume));
    CBaseListCtrl* disks = volume.GetDiskList();
    QCOMPARE(disks->GetItemText(1, 1), QStringLiteral("Disk 2"));
    // The first disk's 6048 MB shows as "5 GB".
    QCOMPARE(disks->GetItemText(0, 3), QStringLiteral("5 GB"));
    // The unhealthy second disk reads "Error" in its state column.
    QCOMPARE(disks->GetItemText(1, 4), QStringLiteral("Error"));
    // Unticking rows that were never ticked leaves the count at 0.
    for (int row = 0; row < 4; ++row) disks->SetCheck(row, false);
    QCOMPARE(volume.GetCheckedDisks(), 0);

    // RAID 10 over the four: 4000 + 2000 MB, shown as 5 GB; the failed disk can be ticked.
    ChooseLevel(volume, kRaidLevel10);
    QCOMPARE(volume.GetHintText()->text(), Text(textid::kHintRaid10));
    Tick(volume, {0, 1, 2, 3});
    QCOMPARE(volume.GetCheckedDisks(), 4);
    // With RAID 10 and four ticked, capacity and protection both show. The protection text carries
    // the number 2.
    QVERIFY(volume.GetCapacityText()->isVisible());
    QCOMPARE(volume.GetCapacityText()->text(), LoadLangString(textid::kVolumeCapacity, 5));
    QCOMPARE(volume.GetProtectionText()->text(), LoadLangString(textid::kProtectionGood, 2));
    Shot(*wizard, QStringLiteral("init-volume"));

    // RAID 1 with 3 is refused; JBOD with 3 passes.
    disks->SetCheck(3, false);
    // After row 3 is unticked, three remain ticked, a count RAID 1 refuses. The capacity and
    // protection texts hide at once, before Next is pressed.
    ChooseLevel(volume, kRaidLevel1);
    QVERIFY(!volume.GetCapacityText()->isVisible());
    QVERIFY(!volume.GetProtectionText()->isVisible());
    {
      test::CMessageCatcher boxes;
      Next(*wizard);
      QTRY_COMPARE(boxes.Texts(), QStringList{Text(textid::kDiskCountInvalid)});
      QCOMPARE(wizard->GetActivePage(), &volume);
    }
    // The same three disks are a valid count for JBOD, which reports no protection.
    ChooseLevel(volume, kRaidLevelJbod);
    QCOMPARE(volume.GetProtectionText()->text(), Text(textid::kProtectionNone));
    QVERIFY(volume.IsDiskCountValid());

    // The header box ticks every row; the staged volume lists the ticked slots in order.
    disks->GetHeaderCtrl()->checkAllClicked(false);
    QCOMPARE(volume.GetCheckedDisks(), 0);
    Tick(volume, {1, 3});
    ChooseLevel(volume, kRaidLevel0);
    // Staging needs an open configuration for the server. StageVolumeSettings writes into it, and
    // GetStagedConfig reads it back.
    QVERIFY(m_kernel->BeginConfig(m_kernel->FindIndex(kHostIds[kFour]), "admin", "tepok"));
    volume.StageVolumeSettings();
    T_NAS_INFO staged{};
    QVERIFY(m_kernel->GetStagedConfig(staged));
    QCOMPARE(int(staged.byRaidLevel), kRaidLevel0);
    QCOMPARE(int(staged.bySelDiskCount), 2);
    // Staged slots follow the ticked rows in ascending order: rows 1 and 3 become slots 1 and 3.
    QCOMPARE(int(staged.bySelDisk[0]), 1);
    QCOMPARE(int(staged.bySelDisk[1]), 3);
  }

  void basicSettingsLeaveAnUnchangedNameOut() {
    // The name "Two" is unchanged, so kNasUpdName stays clear; "Two-B" sets it. The password bit
    // is set in both passes.
    for (const bool rename : {false, true}) {
      auto wizard = Open(kTwo);
      // Custom mode, so staging the basic page must not add a volume.
      wizard->GetStartPage().GetCustomRadio()->click();
      Next(*wizard);
      FillBasic(*wizard, rename ? QStringLiteral("Two-B") : QStringLiteral("Two"));
      QVERIFY(m_kernel->BeginConfig(m_kernel->FindIndex(kHostIds[kTwo]), "admin", "tepok"));
      wizard->GetBasicPage().StageBasicSettings();
      T_NAS_INFO staged{};
      QVERIFY(m_kernel->GetStagedConfig(staged));
      QCOMPARE(bool(staged.dwUpdateMask & kNasUpdName), rename);
      QVERIFY(staged.dwUpdateMask & kNasUpdPassword);
      // Custom setup: the volume comes from its page, not from a storage need.
      QVERIFY(!(staged.dwUpdateMask & kNasUpdVolume));
    }
  }

  void oneClickAndCustomRunsEndInitialised() {
    // 1-click: start, basic, progress.
    {
      // 1-click with three disks. nas-sim records RAID 5 over slots 0 to 2.
      auto wizard = Open(kThree);
      Next(*wizard);
      FillBasic(*wizard, QStringLiteral("Three-A"));
      Next(*wizard);
      QCOMPARE(wizard->GetActivePage(), &wizard->GetProgressPage());
      // Finish stays disabled while the run goes on.
      QVERIFY(!wizard->GetButton(ID_WIZFINISH)->isEnabled());
      Shot(*wizard, QStringLiteral("init-progress-running"));
      QVERIFY(WaitOver(*wizard));
      QCOMPARE(wizard->GetProgressPage().GetInitState(), int(CInitProgressPage::kStateDone));
      CInitProgressPage& progress = wizard->GetProgressPage();
      QCOMPARE(progress.GetResultText()->text(), Text(textid::kInitCongratulations));
      QVERIFY(progress.GetPortalBox()->isVisible() && progress.GetPortalBox()->isChecked());
      QVERIFY(wizard->GetButton(ID_WIZFINISH)->isEnabled());
      Shot(*wizard, QStringLiteral("init-progress-done"));
      // Finish with the portal box checked sets GetOpenPortal. TakeNewPassword hands the password
      // over once; a second call returns empty.
      wizard->PressButton(PSWIZB_FINISH);
      QVERIFY(wizard->GetOpenPortal());
      QCOMPARE(wizard->TakeNewPassword(), QStringLiteral("n3w pass"));
      QVERIFY(wizard->TakeNewPassword().isEmpty());
      QCOMPARE(Member(kThree, "initialized"), QStringLiteral("true"));
      QCOMPARE(Member(kThree, "volume"), QStringLiteral(R"({"disks":[0,1,2],"raidLevel":5})"));
      QCOMPARE(Member(kThree, "admin.password"), QStringLiteral("\"n3w pass\""));
      // The kernel learns of the new state only through later notices, hence the wait of up to 10
      // s.
      QTRY_COMPARE_WITH_TIMEOUT(
          m_kernel->GetValue(m_kernel->FindIndex(kHostIds[kThree]), kNasFieldInitialized), 1, 10000);
      QCOMPARE(m_kernel->GetString(m_kernel->FindIndex(kHostIds[kThree]), kNasFieldServerName), "Three-A");
    }
    // Custom: start, basic, network, date and time, volume, progress.
    {
      // Custom route. The network and date and time pages are passed with their defaults.
      auto wizard = Open(kFour);
      wizard->GetStartPage().GetCustomRadio()->click();
      Next(*wizard);
      FillBasic(*wizard, QStringLiteral("Four-B"));
      Next(*wizard);
      QCOMPARE(wizard->GetActivePage(), &wizard->GetNetworkPage());
      Shot(*wizard, QStringLiteral("init-network"));
      Next(*wizard);
      QCOMPARE(wizard->GetActivePage(), &wizard->GetTimeZonePage());
      Shot(*wizard, QStringLiteral("init-datetime"));
      Next(*wizard);
      CInitVolumePage& volume = wizard->GetVolumePage();
      QCOMPARE(wizard->GetActivePage(), &volume);
      // RAID 1 on rows 0 and 2, both healthy disks. nas-sim records exactly those slots.
      ChooseLevel(volume, kRaidLevel1);
      Tick(volume, {0, 2});
      Next(*wizard);
      QVERIFY(WaitOver(*wizard));
      QCOMPARE(wizard->GetProgressPage().GetInitState(), int(CInitProgressPage::kStateDone));
      QCOMPARE(Member(kFour, "volume"), QStringLiteral(R"({"disks":[0,2],"raidLevel":1})"));
      QTRY_COMPARE_WITH_TIMEOUT(
          m_kernel->GetString(m_kernel->FindIndex(kHostIds[kFour]), kNasFieldServerName),
          std::string("Four-B"), 10000);
    }
  }

  // For each failing step, the run stops there. Earlier steps show done, the failing one shows its
  // fail picture, and none shows busy. Finish stays enabled and the portal box is hidden. A
  // 1-click run sends steps 1, 2 and 4.
  void aFailedStepShowsItsMessage() {
    // Failures the server reports, at the steps a 1-click run sends.
    const struct {
      const char* step;
      int number, message;
    } cases[] = {{"volume", 1, textid::kInitVolumeFailed},
                 {"account", 2, textid::kInitAccountFailed},
                 {"datetime", 4, textid::kInitDateTimeFailed}};
    for (const auto& c : cases) {
      // The behaviour lasts for this test's nas-sim, and each case replaces the step the case
      // before set.
      QCOMPARE(m_sim->Ask(std::string("set 2 behaviour.failInitAtStep \"") + c.step + "\""), "ok");
      auto wizard = Open(kTwo);
      Next(*wizard);
      FillBasic(*wizard, QStringLiteral("Two"));
      Next(*wizard);
      QVERIFY(WaitOver(*wizard));
      QCOMPARE(wizard->GetProgressPage().GetInitState(), int(CInitProgressPage::kStateFailed));
      CInitProgressPage& progress = wizard->GetProgressPage();
      QCOMPARE(progress.GetStep(), c.number);
      QCOMPARE(progress.GetResultText()->text(), Text(c.message));
      QCOMPARE(progress.GetResultText()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
      for (int step = 1; step <= 4; ++step) {
        QCOMPARE(progress.GetDonePicture(step)->isVisible(), step < c.number);
        QCOMPARE(progress.GetFailPicture(step)->isVisible(), step == c.number);
        QCOMPARE(progress.GetBusyPicture(step)->isVisible(), false);
      }
      QVERIFY(!progress.GetPortalBox()->isVisible());
      QVERIFY(wizard->GetButton(ID_WIZFINISH)->isEnabled());
      if (c.number == 2) Shot(*wizard, QStringLiteral("init-progress-failed"));
    }
    // The network step (never sent by these runs) fails as the others do.
    QCOMPARE(m_sim->Ask("silent 2 on"), "ok");
    auto wizard = Open(kTwo);
    Next(*wizard);
    FillBasic(*wizard, QStringLiteral("Two"));
    Next(*wizard);
    CInitProgressPage& progress = wizard->GetProgressPage();
    // Feeds the page a start notice, then a failure at step 3, as the kernel would deliver them.
    progress.OnInitFeedback(kNasInitStarted, 0);
    progress.OnInitFeedback(kNasInitFailed, 3);
    QVERIFY(WaitOver(*wizard));
    QCOMPARE(wizard->GetProgressPage().GetInitState(), int(CInitProgressPage::kStateFailed));
    QCOMPARE(progress.GetResultText()->text(), Text(textid::kInitNetworkFailed));
    QVERIFY(progress.GetFailPicture(3)->isVisible());
  }

  // With no notices at all, the page advances by its tick tables alone. The start wait ends, steps
  // 1 to 3 pass as done, and step 4 is counted as failed. At these periods that takes about 4.3 s,
  // inside WaitOver's 15 s.
  void withoutNoticesStepsPassByTimeAndStepFourFails() {
    QCOMPARE(m_sim->Ask("silent 2 on"), "ok");
    auto wizard = Open(kTwo);
    Next(*wizard);
    FillBasic(*wizard, QStringLiteral("Two"));
    Next(*wizard);
    CInitProgressPage& progress = wizard->GetProgressPage();
    QCOMPARE(progress.GetRunningTimer(), CInitProgressPage::kStartTimer);
    QTRY_COMPARE(progress.GetRunningTimer(), 4);  // step 1 began without a start notice
    QCOMPARE(progress.GetInitState(), int(CInitProgressPage::kStateRunning));
    QVERIFY(WaitOver(*wizard));
    QCOMPARE(wizard->GetProgressPage().GetInitState(), int(CInitProgressPage::kStateFailed));
    QCOMPARE(progress.GetStep(), 4);
    QCOMPARE(progress.GetResultText()->text(), Text(textid::kInitDateTimeFailed));
    for (int step = 1; step <= 3; ++step) QVERIFY(progress.GetDonePicture(step)->isVisible());
    QVERIFY(progress.GetFailPicture(4)->isVisible());
  }

  // A finished notice that arrives while step 2 runs ends the run as done at once and stops the
  // timer. Only steps 1 and 2 show done, and the portal box is checked.
  void finishBeforeEveryStepReportedShowsTheStepsSoFar() {
    QCOMPARE(m_sim->Ask("silent 2 on"), "ok");
    auto wizard = Open(kTwo);
    Next(*wizard);
    FillBasic(*wizard, QStringLiteral("Two"));
    Next(*wizard);
    CInitProgressPage& progress = wizard->GetProgressPage();
    progress.OnInitFeedback(kNasInitStarted, 0);
    progress.OnInitFeedback(kNasInitStepDone, 1);
    // The page moves to step 2 on its own processing after the step-done notice, so the step is
    // polled.
    QTRY_COMPARE(progress.GetStep(), 2);
    progress.OnInitFeedback(kNasInitFinished, 0);
    QCOMPARE(progress.GetInitState(), int(CInitProgressPage::kStateDone));
    QVERIFY(progress.IsOver());
    QCOMPARE(progress.GetRunningTimer(), 0);
    for (int step = 1; step <= 4; ++step) {
      QCOMPARE(progress.GetDonePicture(step)->isVisible(), step <= 2);
      QVERIFY(!progress.GetBusyPicture(step)->isVisible());
    }
    QVERIFY(progress.GetPortalBox()->isChecked());
    // Later notices change nothing.
    progress.OnInitFeedback(kNasInitFailed, 3);
    QCOMPARE(progress.GetInitState(), int(CInitProgressPage::kStateDone));
  }
};

QUORVIX_QTEST_LAB_MAIN(InitWizardTest)
#include "initwizard_test.moc"
