// SPDX-License-Identifier: GPL-3.0-or-later
// The network drive wizard driven as a user would, against nas-sim's portal (the account check)
// and a real smbd with GVfs in the test's own D-Bus session, all on one lab address. The servers
// start once for the whole program.
#include "console/wizards/netdrivewizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "common/langstring.h"
#include "common/shares/smbconnections.h"
#include "common/shares/smbmount.h"
#include "console/wizards/shareworker.h"
#include "protocol/textfield.h"
#include "tests/gui/wizards/messageboxes.h"
#include "tests/gui/wizards/shots.h"
#include "tests/support/labqtest.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/smbserver.h"

using namespace quorvix;
using namespace std::chrono_literals;

namespace {

// Must equal the portalPort given to nas-sim in initTestCase, or the account check on the login
// page finds no portal.
constexpr int kPortalPort = 8080;

// The snapshot the main view would hand over: a server whose portal answered at the lab address.
T_NAS_CONF LabServer() {
  // The value-initialisation zeroes every field that is not set below. The single interface
  // carries the SMB server's address, so the portal and the shares are reached at one host.
  T_NAS_CONF conf{};
  CopyTextField(conf.tInfo.szServerName, "Office-NAS");
  CopyTextField(conf.tInfo.szHostId, "02:51:56:00:00:01");
  conf.tInfo.dwWebPort = kPortalPort;
  conf.tInfo.byNetifCount = 1;
  conf.tInfo.tNetif[0].dwCurIpAddr = ParseAddress(test::kSmbAddress);
  conf.dwWebState[0] = ipc::kWebAnswered;
  return conf;
}

// Lists the mounts the share library sees. It is used to count mounts after a run and to unmount
// everything in cleanup.
std::vector<T_CONNECTION> Connections() {
  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  return list;
}

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

}  // namespace

class NetDriveWizardTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TempDir> m_home;
  std::unique_ptr<test::ChildProcess> m_bus;
  test::SmbServer m_smb;
  test::NasSimProcess m_sim;

  // qobject_cast yields null when the control is not a T, and callers dereference the result at
  // once. A wrong id or type therefore crashes the test instead of failing it.
  template <class T>
  static T* Item(CBasePropPage& page, int id) {
    return qobject_cast<T*>(page.GetDlgItem(id));
  }

  // Only presses Next. The check it starts ends asynchronously, so callers wait with QTRY macros
  // for the next page or a message box.
  static void LogIn(CNetDriveWizard& wizard, const QString& password) {
    Item<QLineEdit>(wizard.GetLoginPage(), CNetDriveLoginPage::IDC_USER)->setText(test::kSmbUser);
    Item<QLineEdit>(wizard.GetLoginPage(), CNetDriveLoginPage::IDC_PASSWORD)->setText(password);
    wizard.GetButton(ID_WIZNEXT)->click();
  }

  // Selects a share by name and presses Finish; the open box unticked (no desktop here).
  static void Finish(CNetDriveWizard& wizard, const QString& share) {
    CShareSelPage& page = wizard.GetShareSelPage();
    auto* shares = Item<QListWidget>(page, CShareSelPage::IDC_SHARES);
    const QList<QListWidgetItem*> found = shares->findItems(share, Qt::MatchExactly);
    // QVERIFY returns only from this helper. The calling test goes on after a failure here, so a
    // missing share shows up again in later checks.
    QVERIFY(!found.isEmpty());
    shares->setCurrentItem(found.first());
    Item<QCheckBox>(page, CShareSelPage::IDC_OPEN)->setChecked(false);
    QVERIFY(wizard.GetButton(ID_WIZFINISH)->isEnabled());
    wizard.GetButton(ID_WIZFINISH)->click();
  }

  // An absent bookmarks file reads as an empty string.
  QString GtkBookmarks() const {
    QFile f(QString::fromStdString(*m_home / "config/gtk-3.0/bookmarks"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private slots:
  // The shots language has to be set before any window exists. m_home is created first because
  // both the session bus and the settings path live under it.
  void initTestCase() {
    SetShotsLanguage();
    m_home = std::make_unique<test::TempDir>();
    std::string error;
    m_bus = test::StartSessionBus(m_home->path(), &error);
    QVERIFY2(m_bus, error.c_str());
    QVERIFY2(m_smb.Start(), m_smb.error().c_str());
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson =
        R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "Office-NAS", "portalPort": 8080}]})";
    options.wolPort = 9009;
    QVERIFY2(m_sim.Start(options), m_sim.error().c_str());
    // Points the wizard's settings at the temporary home, so remembered passwords are written
    // there.
    qputenv("QUORVIX_SETTINGS", QByteArray::fromStdString(*m_home / "vantorix.conf"));
  }

  // Runs after every test function. Share jobs are waited for first, so a mount still in progress
  // is listed and removed and does not outlive the test.
  void cleanup() {
    WaitShareJobs();
    for (const T_CONNECTION& c : Connections()) UnmountShare(c.strUri);
  }

  void wrongPasswordStaysOnTheLoginPage() {
    MessageBoxes boxes;
    CNetDriveWizard wizard(nullptr, LabServer());
    CreateForShots(wizard);
    // Next stays disabled while the user and password fields are empty.
    QVERIFY(!wizard.GetButton(ID_WIZNEXT)->isEnabled());
    Item<QLineEdit>(wizard.GetLoginPage(), CNetDriveLoginPage::IDC_USER)->setText(test::kSmbUser);
    Item<QLineEdit>(wizard.GetLoginPage(), CNetDriveLoginPage::IDC_PASSWORD)->setText("wrong");
    Shot(wizard, "netdrive-1-login");
    LogIn(wizard, "wrong");
    Shot(wizard, "netdrive-1-login-waiting");
    // MessageBoxes answers the failure box. The wizard must then stay on the login page with Next
    // enabled again, so the user can retry.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() > 0, 15000);
    QCOMPARE(boxes.Take(), QStringList{LoadLangString(textid::kAuthenticationFailed)});
    QCOMPARE(wizard.GetActivePage(), &wizard.GetLoginPage());
    QVERIFY(wizard.GetButton(ID_WIZNEXT)->isEnabled());
  }

  void mountsTheChosenShareOnceWithOneBookmark() {
    // The second run finds Public already mounted by the first run and mounts it again. The checks
    // at the end prove there is still one connection and one bookmark line.
    for (int run = 0; run < 2; ++run) {
      MessageBoxes boxes;
      CNetDriveWizard wizard(nullptr, LabServer());
      CreateForShots(wizard);
      LogIn(wizard, test::kSmbPassword);
      // No other account has a mount: straight to the share selection.
      QTRY_COMPARE_WITH_TIMEOUT(wizard.GetActivePage(), &wizard.GetShareSelPage(), 15000);
      CShareSelPage& page = wizard.GetShareSelPage();
      auto* shares = Item<QListWidget>(page, CShareSelPage::IDC_SHARES);
      QTRY_VERIFY_WITH_TIMEOUT(!page.IsWaiting(), 15000);
      QCOMPARE(Texts(shares), (QStringList{"Public", "Media", "Secret"}));
      auto* place = Item<QComboBox>(page, CShareSelPage::IDC_PLACE);
      QVERIFY(!wizard.GetButton(ID_WIZFINISH)->isEnabled());

      // Only the first run tries the refused share. The second run goes straight to Public.
      if (run == 0) {
        shares->setCurrentRow(0);
        Shot(wizard, "netdrive-3-shares");
        // The share the account may not open: 455, and the user may choose another.
        Finish(wizard, "Secret");
        QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() > 0, 15000);
        QCOMPARE(boxes.Take(), QStringList{LoadLangString(textid::kNoPermissionForFolder)});
        QVERIFY(wizard.isVisible());
        QCOMPARE(wizard.GetActivePage(), &page);
      }
      Finish(wizard, "Public");
      const QString placeName = LoadLangString(textid::kShareOnServer, "Public", "Office-NAS");
      // Pressing Finish fills the place box with the share-on-server name. The same text becomes
      // the bookmark's label.
      QCOMPARE(place->currentText(), placeName);
      QTRY_VERIFY_WITH_TIMEOUT(!wizard.isVisible(), 20000);
      // The wizard closes by itself after a successful mount, with ID_WIZFINISH as its result and
      // no message box shown.
      QCOMPARE(wizard.result(), ID_WIZFINISH);
      QVERIFY(boxes.Take().isEmpty());

      const std::vector<T_CONNECTION> list = Connections();
      QCOMPARE(list.size(), std::size_t{1});
      QCOMPARE(QString::fromStdString(list[0].strUserName), QString(test::kSmbUser));
      QCOMPARE(QString::fromStdString(list[0].strUri), page.GetMountedUri());
      // "Remember the password and add a bookmark" was ticked: exactly one bookmark, also after a
      // second run that finds the share mounted already and mounts it again.
      QCOMPARE(GtkBookmarks(), "smb://admin@127.0.0.2/Public " + placeName + "\n");
    }
  }

  // Media is mounted beforehand under another account. The wizard must then show its account check
  // page instead of going straight to the shares.
  void otherAccountsMountIsOfferedAndKept() {
    T_MOUNT_REQUEST other;
    other.account = T_SHARE_ACCOUNT(test::kSmbAddress, test::kSmbOtherUser, test::kSmbPassword);
    other.strShare = "Media";
    const T_MOUNT_RESULT existing = MountShare(other);
    QCOMPARE(int(existing.eResult), int(EMountResult::kMounted));

    for (int choice = 0; choice < 2; ++choice) {
      // Choice 0 keeps the other account's mount, so normally it still exists here. It is mounted
      // again only if it has gone.
      if (choice == 1 && Connections().empty())
        QCOMPARE(int(MountShare(other).eResult), int(EMountResult::kMounted));
      CNetDriveWizard wizard(nullptr, LabServer());
      CreateForShots(wizard);
      LogIn(wizard, test::kSmbPassword);
      QTRY_COMPARE_WITH_TIMEOUT(wizard.GetActivePage(), &wizard.GetAccountCheckPage(), 15000);
      CAccountCheckPage& check = wizard.GetAccountCheckPage();
      auto* rows = Item<QTreeWidget>(check, CAccountCheckPage::IDC_LIST);
      QCOMPARE(rows->topLevelItemCount(), 1);
      QCOMPARE(rows->topLevelItem(0)->text(0), QString("smb://127.0.0.2/media"));
      // Keep is the preselected answer, and Back is disabled on this page.
      QVERIFY(Item<QRadioButton>(check, CAccountCheckPage::IDC_KEEP)->isChecked());
      QVERIFY(!wizard.GetButton(ID_WIZBACK)->isEnabled());
      if (choice == 0) Shot(wizard, "netdrive-2-account");
      if (choice == 1) Item<QRadioButton>(check, CAccountCheckPage::IDC_DISCONNECT)->setChecked(true);
      wizard.GetButton(ID_WIZNEXT)->click();
      // Leaving the account check is synchronous, so a plain QCOMPARE is enough here. The share
      // list still loads asynchronously, hence the wait that follows.
      QCOMPARE(wizard.GetActivePage(), &wizard.GetShareSelPage());
      QTRY_VERIFY_WITH_TIMEOUT(!wizard.GetShareSelPage().IsWaiting(), 15000);
      const std::vector<T_CONNECTION> list = Connections();
      auto* place = Item<QComboBox>(wizard.GetShareSelPage(), CShareSelPage::IDC_PLACE);
      // With Keep, the existing mount survives and becomes the one entry in the place box, with no
      // entry selected. With Disconnect, both the mount and the place entry are gone.
      if (choice == 0) {
        // Kept, and offered as a place to take over; nothing chosen before a share is.
        QCOMPARE(list.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(list[0].strUserName), QString(test::kSmbOtherUser));
        QCOMPARE(place->count(), 1);
        QCOMPARE(place->currentIndex(), -1);
      } else {
        QVERIFY(list.empty());
        QCOMPARE(place->count(), 0);
      }
      // Cancel closes the wizard. The mount that was kept is removed by cleanup after the test.
      wizard.GetButton(IDCANCEL)->click();
    }
  }
};

QUORVIX_QTEST_LAB_MAIN(NetDriveWizardTest)
#include "netdrivewizard_test.moc"
