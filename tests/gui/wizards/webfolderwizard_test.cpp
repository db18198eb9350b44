// SPDX-License-Identifier: GPL-3.0-or-later
// The remote file folder wizard driven as a user would: the address check, the logon choice and
// the bookmark Finish writes. No network: the wizard only writes files.
#include "console/wizards/webfolderwizard.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "common/langstring.h"
#include "tests/gui/wizards/messageboxes.h"
#include "tests/gui/wizards/shots.h"

using namespace quorvix;

class WebFolderWizardTest : public QObject {
  Q_OBJECT

 private:
  // XDG_CONFIG_HOME and XDG_DATA_HOME point into this directory for the whole program. Bookmarks
  // written by one test function are still there for the next.
  QTemporaryDir m_home;

  // An unreadable or absent file reads as an empty string.
  static QString Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  static QPushButton* Button(CWebFolderWizard& w, int id) { return w.GetButton(id); }
  template <class T>
  static T* Item(CBasePropPage& page, int id) {
    return qobject_cast<T*>(page.GetDlgItem(id));
  }

  // Runs the wizard to its end; the name page's open box is unticked (no desktop here).
  int Run(const QString& address, const QString& user, const QString& name = {}) {
    // Any error box is answered at once, so a refusal cannot block Run.
    MessageBoxes boxes;
    CWebFolderWizard wizard(nullptr);
    CreateForShots(wizard);
    Item<QLineEdit>(wizard.GetWebSitePage(), CWebSitePage::IDC_ADDRESS)->setText(address);
    Shot(wizard, "webfolder-1-address");
    Button(wizard, ID_WIZNEXT)->click();
    // A refused address keeps the wizard on its first page; Run then reports -1.
    if (wizard.GetActivePage() != &wizard.GetLoginPage()) return -1;
    if (!user.isEmpty()) {
      Item<QRadioButton>(wizard.GetLoginPage(), CFTPLoginPage::IDC_LOGIN_AS)->setChecked(true);
      Item<QLineEdit>(wizard.GetLoginPage(), CFTPLoginPage::IDC_USER)->setText(user);
    }
    Shot(wizard, "webfolder-2-logon");
    Button(wizard, ID_WIZNEXT)->click();
    CFolderNamePage& namePage = wizard.GetFolderNamePage();
    Item<QCheckBox>(namePage, CFolderNamePage::IDC_OPEN)->setChecked(false);
    if (!name.isEmpty()) Item<QLineEdit>(namePage, CFolderNamePage::IDC_NAME)->setText(name);
    Shot(wizard, "webfolder-3-name");
    // The result stays -1 unless Finish closes the dialog during the click, since Run returns
    // right after it. A refused name therefore returns -1.
    int result = -1;
    // The lambda captures the local result by reference. The connection dies with the wizard at
    // the end of Run, so it never outlives that local.
    connect(&wizard, &QDialog::finished, [&result](int r) { result = r; });
    Button(wizard, ID_WIZFINISH)->click();
    return result;
  }

 private slots:
  void initTestCase() {
    SetShotsLanguage();
    // Set before any wizard exists, so every bookmark goes into the temporary home.
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
  }

  void addressMustStartWithFtpExactly() {
    MessageBoxes boxes;
    CWebFolderWizard wizard(nullptr);
    CreateForShots(wizard);
    auto* address = Item<QLineEdit>(wizard.GetWebSitePage(), CWebSitePage::IDC_ADDRESS);
    QVERIFY(!Button(wizard, ID_WIZNEXT)->isEnabled());  // nothing typed yet
    // Next is enabled for any non-empty text; the address is only checked when Next is pressed. An
    // uppercase scheme, another scheme and a bare host are all refused with the same box, and the
    // wizard stays on the address page.
    for (const char* refused : {"FTP://192.168.1.20/Public", "http://192.168.1.20/", "192.168.1.20"}) {
      address->setText(refused);
      QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());
      Button(wizard, ID_WIZNEXT)->click();
      QTRY_VERIFY(boxes.Count() > 0);
      QCOMPARE(boxes.Take(), QStringList{LoadLangString(textid::kWebSiteIncorrect)});
      QCOMPARE(wizard.GetActivePage(), &wizard.GetWebSitePage());
    }
    address->setText("ftp://192.168.1.20/Public");
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &wizard.GetLoginPage());
    QVERIFY(boxes.Take().isEmpty());
  }

  void loginAsNeedsAName() {
    CWebFolderWizard wizard(nullptr);
    CreateForShots(wizard);
    Item<QLineEdit>(wizard.GetWebSitePage(), CWebSitePage::IDC_ADDRESS)->setText("ftp://nas/x");
    Button(wizard, ID_WIZNEXT)->click();
    CFTPLoginPage& login = wizard.GetLoginPage();
    auto* user = Item<QLineEdit>(login, CFTPLoginPage::IDC_USER);
    // Anonymous is the default logon. With it, Next is enabled and the user field is disabled.
    QVERIFY(Item<QRadioButton>(login, CFTPLoginPage::IDC_ANONYMOUS)->isChecked());
    QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());
    QVERIFY(!user->isEnabled());
    Item<QRadioButton>(login, CFTPLoginPage::IDC_LOGIN_AS)->setChecked(true);
    QVERIFY(user->isEnabled());
    // Login-as requires a non-empty user name, and Next follows the field as it is filled and
    // cleared.
    QVERIFY(!Button(wizard, ID_WIZNEXT)->isEnabled());
    user->setText("bob");
    QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());
    user->clear();
    QVERIFY(!Button(wizard, ID_WIZNEXT)->isEnabled());
    Item<QRadioButton>(login, CFTPLoginPage::IDC_ANONYMOUS)->setChecked(true);
    QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());
  }

  void bookmarkCarriesTheUserNameTheHostAndNoDuplicate() {
    // An empty places file is written first. The test then expects the wizard to add its entry to
    // that file.
    QDir(m_home.path() + "/data").mkpath(".");
    QFile kde(m_home.path() + "/data/user-places.xbel");
    QVERIFY(kde.open(QIODevice::WriteOnly));
    kde.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel>\n</xbel>\n");
    kde.close();
    QCOMPARE(Run("ftp://192.168.1.20:2121/Public", "bob"), ID_WIZFINISH);
    const QString gtk = m_home.path() + "/config/gtk-3.0/bookmarks";
    // With no name given, the bookmark is labelled host:port. The user name goes into the GTK
    // bookmark's address but not into the places file's description.
    QCOMPARE(Read(gtk), QString("ftp://bob@192.168.1.20:2121/Public 192.168.1.20:2121\n"));
    QVERIFY(Read(kde.fileName()).contains("<desc>ftp://192.168.1.20:2121/Public</desc>"));
    // A second run for the same site renames it instead of adding it again.
    QCOMPARE(Run("ftp://192.168.1.20:2121/Public", "bob", "Office"), ID_WIZFINISH);
    QCOMPARE(Read(gtk), QString("ftp://bob@192.168.1.20:2121/Public Office\n"));
    // The second run relabels the existing GTK line as Office, and the places file still holds the
    // address only once.
    QCOMPARE(Read(kde.fileName()).count("ftp://bob@192.168.1.20:2121/Public"), 1);
  }

  void nameABookmarkCannotHoldIsRefused() {
    MessageBoxes boxes;
    CWebFolderWizard wizard(nullptr);
    CreateForShots(wizard);
    Item<QLineEdit>(wizard.GetWebSitePage(), CWebSitePage::IDC_ADDRESS)->setText("ftp://nas/refused");
    Button(wizard, ID_WIZNEXT)->click();
    // The first Next leaves the address page; the second accepts the default anonymous logon.
    Button(wizard, ID_WIZNEXT)->click();
    Item<QCheckBox>(wizard.GetFolderNamePage(), CFolderNamePage::IDC_OPEN)->setChecked(false);
    // A tab inside the name is refused with a box. The wizard stays open, and nothing for this
    // site reaches the GTK bookmarks.
    Item<QLineEdit>(wizard.GetFolderNamePage(), CFolderNamePage::IDC_NAME)->setText("two\tparts");
    Button(wizard, ID_WIZFINISH)->click();
    QTRY_VERIFY(boxes.Count() > 0);
    QCOMPARE(boxes.Take(), QStringList{LoadLangString(textid::kBookmarkTextRefused)});
    QVERIFY(wizard.isVisible());
    QVERIFY(!Read(m_home.path() + "/config/gtk-3.0/bookmarks").contains("refused"));
  }
};

QTEST_MAIN(WebFolderWizardTest)
#include "webfolderwizard_test.moc"
