// SPDX-License-Identifier: GPL-3.0-or-later
// The registration wizard and the forgotten-password dialog against a nas-sim server's portal,
// in the network lab: the wizard is driven as a user would (choices, typing, leaving fields,
// Next, Finish, Cancel) and what the simulated account service holds afterwards is read back
// through nas-sim's control channel.
#include "console/wizards/registerwizard.h"

#include <json/reader.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sstream>

#include "common/langstring.h"
#include "console/dialogs/forgetpwddlg.h"
#include "tests/support/labqtest.h"
#include "tests/support/nassimprocess.h"

using namespace quorvix;

namespace {

const char* kFleet = R"({"servers": [{"hostId": "02:51:56:10:00:01", "name": "Reg-NAS",
  "portalAddress": "127.0.0.2", "portalPort": 8080}],
  "onlineAccounts": [
    {"email": "demo@example.com", "password": "demo1234", "firstName": "Demo", "lastName": "User",
     "country": 29, "use": 1, "newsSubscribe": false},
    {"email": "yuki@example.jp", "password": "yuki1234", "firstName": "Yuki", "lastName": "Tanaka",
     "country": 14, "use": 2, "newsSubscribe": true}]})";
// Has to match portalAddress and portalPort of the single server in kFleet, or the wizard talks to
// nothing.
const QString kPortal = QStringLiteral("http://127.0.0.2:8080");

// Answers every message box that shows (with `answer`) and keeps its text.
class BoxAnswerer : public QObject {
 public:
  // Every box text seen, in the order the boxes appeared; tests compare the whole list, so an
  // unexpected extra box fails them.
  QStringList texts;
  // Button to press; tests change it before an action. If a box lacks that button, its first
  // button is pressed instead.
  QMessageBox::StandardButton answer = QMessageBox::Ok;

  // Polls every 30 ms instead of waiting on a signal, because a modal box runs its own event loop
  // inside the call that opened it; the timer still fires there and closes the box so that call
  // can return.
  BoxAnswerer() {
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        texts.append(box->text());
        QAbstractButton* button = box->button(answer);
        if (!button) button = box->buttons().value(0);
        button->click();
      }
    });
    m_timer.start();
  }

 private:
  // Owned by the answerer, so polling stops as soon as the answerer is destroyed in cleanup.
  QTimer m_timer;
};

// Looks a control up by its dialog id and casts it; a missing id or wrong type aborts the whole
// run with qFatal rather than handing a null pointer to the test.
template <class T>
T* Item(QWidget* page, int id) {
  auto* w = qobject_cast<T*>(FindDlgItem(page, id));
  if (!w) qFatal("no control %d", id);
  return w;
}

}  // namespace

class RegisterWizardTest : public QObject {
  Q_OBJECT

 private:
  // One simulator for the whole run; accounts registered or changed by one test stay for the later
  // ones.
  std::unique_ptr<test::NasSimProcess> m_sim;
  std::unique_ptr<CRegisterWizard> m_wizard;
  std::unique_ptr<BoxAnswerer> m_boxes;

  CRegLoginPage& LoginPage() { return m_wizard->GetLoginPage(); }
  CRegisterPage& ProfilePage() { return m_wizard->GetRegisterPage(); }
  QPushButton* Button(int id) { return m_wizard->GetButton(id); }
  // Searches the page that is active now, so profile-page ids only resolve after Next() has moved
  // there.
  QLineEdit* Edit(int id) { return Item<QLineEdit>(m_wizard->GetActivePage(), id); }

  // Waits until the portal has answered everything asked so far.
  bool Settle() {
    // False after 15 s of a busy portal, which the callers turn into a failed QVERIFY.
    return QTest::qWaitFor([this] { return !m_wizard->GetPortal().IsBusy(); }, 15000);
  }

  // The account page's choice, and the fields of an existing account.
  void Choose(int choice, const QString& email = {}, const QString& password = {}) {
    // Choice 1 selects an existing account, any other value a new one. Only choice 1 types, and
    // keyClicks appends to whatever the fields already hold.
    Item<QRadioButton>(&LoginPage(),
                       choice == 1 ? CRegLoginPage::IDC_CHOICE_EXISTING : CRegLoginPage::IDC_CHOICE_NEW)
        ->click();
    if (choice == 1) {
      QTest::keyClicks(Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_EMAIL), email);
      QTest::keyClicks(Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_PASSWORD), password);
    }
  }

  // Only meant for the account page: it waits for Next to be enabled, then for page index 1 and an
  // idle portal. A case that must stay on page 0 clicks the button directly instead.
  bool Next() {
    QPushButton* next = Button(ID_WIZNEXT);
    if (!QTest::qWaitFor([&] { return next->isEnabled(); }, 15000)) return false;
    next->click();
    return QTest::qWaitFor([this] { return m_wizard->GetActiveIndex() == 1; }, 15000) && Settle();
  }

  // Types into a field of the profile page as a user does; `leave` moves the focus on.
  void Type(int id, const QString& text, bool leave = true) {
    // Text is appended, not replaced: a field holding "secret1" becomes "secret19" after typing
    // "9". Callers clear a field first when they need a fresh value.
    QLineEdit* edit = Edit(id);
    edit->setFocus(Qt::TabFocusReason);
    // Typed key by key where the test's keyboard has the keys; a name beyond ASCII is pasted.
    bool ascii = true;
    // For "Zoë", 'ë' is U+00EB, which is not below 0x80, so that name goes in through insert().
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
      QTest::keyClicks(edit, text);
    else
      edit->insert(text);
    // Moving focus to the first-name field is what makes the page check the field just left;
    // typing into the first-name field itself therefore causes no leave.
    if (leave) Edit(CRegisterPage::IDC_FIRST_NAME)->setFocus(Qt::TabFocusReason);
  }
  // Leaves the e-mail field without changing it.
  void LeaveEmailAgain() {
    // Focus goes in and straight back out with no edit, so only the leave-time check runs again.
    Edit(CRegisterPage::IDC_EMAIL)->setFocus(Qt::TabFocusReason);
    Edit(CRegisterPage::IDC_FIRST_NAME)->setFocus(Qt::TabFocusReason);
  }

  QWidget* EmailMark() { return FindDlgItem(&ProfilePage(), CRegisterPage::IDC_EMAIL_MARK); }

  // The simulated service's account of an address, as JSON; null when there is none.
  Json::Value Account(const std::string& email) {
    // Each matching line is "account " followed by JSON; substr(8) drops those eight characters.
    // No match yields a null value, whose isObject() is false.
    for (const std::string& line : m_sim->Command("accounts")) {
      if (line.rfind("account ", 0) != 0) continue;
      Json::Value v;
      std::istringstream in(line.substr(8));
      in >> v;
      if (v["email"].asString() == email) return v;
    }
    return Json::Value();
  }

 private slots:
  void initTestCase() {
    m_sim = std::make_unique<test::NasSimProcess>();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    // Without a running simulator every test would fail, so the start error is shown and the case
    // stops here.
    QVERIFY2(m_sim->Start(options), m_sim->error().c_str());
  }

  void init() {
    // Two tests switch the service off; switching it back on here keeps each test independent of
    // the order they run in.
    QCOMPARE(m_sim->Ask("set 0 behaviour.onlineServiceDown false"), std::string("ok"));
    // Created before the wizard, so a box raised while the wizard starts up is already answered.
    m_boxes = std::make_unique<BoxAnswerer>();
    m_wizard = std::make_unique<CRegisterWizard>(kPortal, "02:51:56:10:00:01", QStringLiteral("admin"),
                                                 QStringLiteral("admin"), nullptr);
    m_wizard->show();
    m_wizard->activateWindow();
    // setFocus only produces focus events in the active window, and Type depends on those events.
    QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
    QVERIFY(Settle());
  }

  void cleanup() {
    if (m_wizard && m_wizard->isVisible()) {
      // Cancel asks whether to quit (see cancelAnsweredNoKeepsEveryField); Yes lets the wizard
      // close. Cancel is skipped when disabled, and the wait then still requires the wizard to be
      // hidden.
      m_boxes->answer = QMessageBox::Yes;
      if (QPushButton* cancel = Button(IDCANCEL); cancel && cancel->isEnabled()) cancel->click();
      QTRY_VERIFY_WITH_TIMEOUT(!m_wizard->isVisible(), 15000);
    }
    // Wizard first, then the answerer, so a box raised while the wizard is torn down can still be
    // answered.
    m_wizard.reset();
    m_boxes.reset();
  }

  void accountPageRules() {
    // A new account goes on at once; an existing one needs both fields.
    QVERIFY(Button(ID_WIZNEXT)->isEnabled());
    QVERIFY(!Button(ID_WIZBACK)->isEnabled());
    QLineEdit* email = Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_EMAIL);
    QVERIFY(!email->isEnabled());
    // Password left empty, so Next must be disabled; a single character enables it.
    Choose(1, QStringLiteral("demo@example.com"));
    QVERIFY(email->isEnabled());
    QVERIFY(!Button(ID_WIZNEXT)->isEnabled());
    QTest::keyClicks(Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_PASSWORD), QStringLiteral("x"));
    QVERIFY(Button(ID_WIZNEXT)->isEnabled());
    Choose(0);
    QVERIFY(!email->isEnabled());
  }

  // Rows probe both edges: two and six letters pass, one and seven fail.
  void emailTopLevelLength_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1 letter") << QStringLiteral("one@example.c") << false;
    QTest::newRow("2 letters") << QStringLiteral("two@example.co") << true;
    QTest::newRow("6 letters") << QStringLiteral("six@example.museum") << true;
    QTest::newRow("7 letters") << QStringLiteral("seven@example.abcdefg") << false;
  }
  void emailTopLevelLength() {
    QFETCH(QString, email);
    QFETCH(bool, accepted);
    QVERIFY(Next());
    Type(CRegisterPage::IDC_EMAIL, email);
    QVERIFY(Settle());
    // A rejected address shows both the mark and the format hint; the hint pops up after a delay,
    // hence QTRY.
    QCOMPARE(!ProfilePage().IsEmailInvalid(), accepted);
    QCOMPARE(EmailMark()->isVisible(), !accepted);
    if (!accepted) {
      QCOMPARE(ProfilePage().GetEmailHint()->GetText(), LoadLangString(textid::kEmailFormatInvalid));
      QTRY_VERIFY(ProfilePage().GetEmailHint()->isVisible());
    }
  }

  void addressInUseShows456() {
    QVERIFY(Next());
    // This address belongs to an account in kFleet, so the online check marks it and gives the
    // in-use text rather than the format one.
    Type(CRegisterPage::IDC_EMAIL, QStringLiteral("demo@example.com"));
    QVERIFY(Settle());
    QVERIFY(ProfilePage().IsEmailInvalid());
    QVERIFY(EmailMark()->isVisible());
    QCOMPARE(ProfilePage().GetEmailHint()->GetText(), LoadLangString(textid::kEmailInUse));
    QTRY_VERIFY(ProfilePage().GetEmailHint()->isVisible());
  }

  void hintPopsOncePerEdit() {
    QVERIFY(Next());
    CPopupText* hint = ProfilePage().GetEmailHint();
    Type(CRegisterPage::IDC_EMAIL, QStringLiteral("not-an-address"));
    QTRY_VERIFY(hint->isVisible());
    hint->HidePopup();
    // Left again unchanged: checked again, the mark stays, the hint does not come back.
    LeaveEmailAgain();
    QVERIFY(Settle());
    // kHintDelayMs plus a 300 ms margin: long enough for a delayed popup to have appeared had the
    // unchanged leave scheduled one.
    QTest::qWait(CRegisterPage::kHintDelayMs + 300);
    QVERIFY(!hint->isVisible());
    QVERIFY(EmailMark()->isVisible());
    // Another edit: once more.
    Type(CRegisterPage::IDC_EMAIL, QStringLiteral("x"));
    QTRY_VERIFY(hint->isVisible());
  }

  void passwordMismatchMark() {
    QVERIFY(Next());
    QWidget* mark = FindDlgItem(&ProfilePage(), CRegisterPage::IDC_CONFIRM_MARK);
    Type(CRegisterPage::IDC_PASSWORD, QStringLiteral("secret1"));
    Type(CRegisterPage::IDC_CONFIRM, QStringLiteral("secret2"));
    QVERIFY(ProfilePage().IsPasswordMismatch());
    QVERIFY(mark->isVisible());
    QTRY_VERIFY(ProfilePage().GetPasswordHint()->isVisible());
    // Cleared because Type appends; without it the confirm field would read "secret2secret1".
    Edit(CRegisterPage::IDC_CONFIRM)->clear();
    Type(CRegisterPage::IDC_CONFIRM, QStringLiteral("secret1"));
    QVERIFY(!mark->isVisible());
    QVERIFY(!ProfilePage().GetPasswordHint()->isVisible());
    // The first password changed afterwards: they differ again.
    Type(CRegisterPage::IDC_PASSWORD, QStringLiteral("9"));
    QVERIFY(ProfilePage().IsPasswordMismatch());
    QVERIFY(mark->isVisible());
  }

  void cancelAnsweredNoKeepsEveryField() {
    Choose(1, QStringLiteral("someone@example.org"), QStringLiteral("pw"));
    m_boxes->answer = QMessageBox::No;
    Button(IDCANCEL)->click();
    // Exactly one box, the quit question; answering No must leave the typed values where they
    // were.
    QCOMPARE(m_boxes->texts, QStringList{LoadLangString(textid::kRegisterQuit)});
    QVERIFY(m_wizard->isVisible());
    QCOMPARE(Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_EMAIL)->text(),
             QStringLiteral("someone@example.org"));
    QCOMPARE(Item<QLineEdit>(&LoginPage(), CRegLoginPage::IDC_PASSWORD)->text(), QStringLiteral("pw"));

    Choose(0);
    QVERIFY(Next());
    const struct {
      int id;
      const char* text;
    } fields[] = {{CRegisterPage::IDC_FIRST_NAME, "Ada"},
                  {CRegisterPage::IDC_LAST_NAME, "Lovelace"},
                  {CRegisterPage::IDC_EMAIL, "ada@example.org"},
                  {CRegisterPage::IDC_PASSWORD, "engine"},
                  {CRegisterPage::IDC_CONFIRM, "engine"}};
    for (const auto& f : fields) Type(f.id, QString::fromLatin1(f.text));
    QVERIFY(Settle());
    auto* country = Item<QComboBox>(&ProfilePage(), CRegisterPage::IDC_COUNTRY);
    country->setCurrentIndex(4);
    Item<QCheckBox>(&ProfilePage(), CRegisterPage::IDC_NEWS)->setChecked(false);
    Button(IDCANCEL)->click();
    // The second Cancel raised a second quit question, and No again kept the wizard, the fields,
    // the combo and the checkbox.
    QCOMPARE(m_boxes->texts.size(), 2);
    QVERIFY(m_wizard->isVisible());
    for (const auto& f : fields) QCOMPARE(Edit(f.id)->text(), QString::fromLatin1(f.text));
    QCOMPARE(country->currentIndex(), 4);
    QVERIFY(!Item<QCheckBox>(&ProfilePage(), CRegisterPage::IDC_NEWS)->isChecked());
    // All fields stay filled, so Finish stays enabled after the refused cancel.
    QVERIFY(Button(ID_WIZFINISH)->isEnabled());
  }

  void wrongPasswordStopsWith438() {
    Choose(1, QStringLiteral("demo@example.com"), QStringLiteral("wrong"));
    // Clicked directly, not through Next(), which would wait for a page change that never comes.
    Button(ID_WIZNEXT)->click();
    QVERIFY(Settle());
    QTRY_COMPARE(m_boxes->texts, QStringList{LoadLangString(textid::kSignInFailed)});
    QCOMPARE(m_wizard->GetActiveIndex(), 0);
  }

  void registersNewAccount() {
    QVERIFY(Next());
    auto* country = Item<QComboBox>(&ProfilePage(), CRegisterPage::IDC_COUNTRY);
    // A new account starts with 30 countries, the item with data 1 selected, news ticked, and
    // Finish disabled until the fields are filled.
    QCOMPARE(country->count(), 30);
    QCOMPARE(country->currentData().toInt(), 1);
    QVERIFY(Item<QCheckBox>(&ProfilePage(), CRegisterPage::IDC_NEWS)->isChecked());
    QVERIFY(!Button(ID_WIZFINISH)->isEnabled());
    // A '+' in the address reaches the service as it was typed.
    for (const auto& [id, text] :
         std::initializer_list<std::pair<int, const char*>>{{CRegisterPage::IDC_FIRST_NAME, "Zoë"},
                                                            {CRegisterPage::IDC_LAST_NAME, "O'Neil & Sons"},
                                                            {CRegisterPage::IDC_EMAIL, "zoe+nas@example.org"},
                                                            {CRegisterPage::IDC_PASSWORD, "s3cret pw"},
                                                            {CRegisterPage::IDC_CONFIRM, "s3cret pw"}})
      Type(id, QString::fromUtf8(text));
    QVERIFY(Settle());
    // Selected by item data, not position, so the stored country is 14 whatever the list order.
    country->setCurrentIndex(country->findData(14));
    // The stored value checked below is 3 for this index 2, so the use combo's index is not the
    // number sent.
    Item<QComboBox>(&ProfilePage(), CRegisterPage::IDC_USE)->setCurrentIndex(2);
    QVERIFY(Button(ID_WIZFINISH)->isEnabled());
    QSignalSpy finished(m_wizard.get(), &QDialog::finished);
    Button(ID_WIZFINISH)->click();
    QVERIFY(finished.wait(15000));
    // The dialog ends with ID_WIZFINISH as its result, reports choice 0 for a new account, and
    // shows no box on success.
    QCOMPARE(finished.at(0).at(0).toInt(), ID_WIZFINISH);
    QCOMPARE(m_wizard->GetAccountChoice(), 0);
    QVERIFY(m_boxes->texts.isEmpty());
    const Json::Value account = Account("zoe+nas@example.org");
    QVERIFY(account.isObject());
    // Read back from the service: the UTF-8 name, the apostrophe, the '&' and the '+' address all
    // arrive as typed.
    QCOMPARE(account["firstName"].asString(), std::string("Zoë"));
    QCOMPARE(account["lastName"].asString(), std::string("O'Neil & Sons"));
    QCOMPARE(account["country"].asInt(), 14);
    QCOMPARE(account["use"].asInt(), 3);
    QVERIFY(account["newsSubscribe"].asBool());
  }

  void updatesExistingProfile() {
    Choose(1, QStringLiteral("yuki@example.jp"), QStringLiteral("yuki1234"));
    QVERIFY(Next());
    CRegisterPage& page = ProfilePage();
    QCOMPARE(Item<QLabel>(&page, CRegisterPage::IDC_FIRST_NAME_SHOWN)->text(), QStringLiteral("Yuki"));
    QCOMPARE(Item<QLabel>(&page, CRegisterPage::IDC_LAST_NAME_SHOWN)->text(), QStringLiteral("Tanaka"));
    QCOMPARE(Item<QLabel>(&page, CRegisterPage::IDC_EMAIL_SHOWN)->text(), QStringLiteral("yuki@example.jp"));
    QVERIFY(page.GetUserId() > 0);
    auto* country = Item<QComboBox>(&page, CRegisterPage::IDC_COUNTRY);
    QCOMPARE(country->currentData().toInt(), 14);
    QCOMPARE(Item<QComboBox>(&page, CRegisterPage::IDC_USE)->currentIndex(), 0);
    QVERIFY(Item<QCheckBox>(&page, CRegisterPage::IDC_NEWS)->isChecked());
    // The password rows are gone and the country, use and news rows moved up into their place.
    QVERIFY(!FindDlgItem(&page, CRegisterPage::IDC_PASSWORD)->isVisible());
    QVERIFY(!FindDlgItem(&page, CRegisterPage::IDC_CONFIRM_LABEL)->isVisible());
    // One row in pixels. With the password rows hidden, country sits at t + r, where the
    // new-account layout (newAccountLayout) puts it at t + 3 r.
    const int r = page.DialogUnits().ToPixelsY(CRegisterPage::kRowDlu);
    const int t = FindDlgItem(&page, CRegisterPage::IDC_EMAIL_LABEL)->y();
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_COUNTRY_LABEL)->y(), t + r);
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_USE_LABEL)->y(), t + 2 * r);
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_NEWS)->y(), t + 3 * r);
    QVERIFY(Button(ID_WIZFINISH)->isEnabled());

    country->setCurrentIndex(country->findData(7));
    Item<QCheckBox>(&page, CRegisterPage::IDC_NEWS)->setChecked(false);
    QSignalSpy finished(m_wizard.get(), &QDialog::finished);
    Button(ID_WIZFINISH)->click();
    QVERIFY(finished.wait(15000));
    // Choice 1 means the existing-account path ran; only country and news were changed on the
    // page.
    QCOMPARE(m_wizard->GetAccountChoice(), 1);
    const Json::Value account = Account("yuki@example.jp");
    QCOMPARE(account["country"].asInt(), 7);
    QCOMPARE(account["use"].asInt(), 1);
    QVERIFY(!account["newsSubscribe"].asBool());
  }

  void newAccountLayout() {
    QVERIFY(Next());
    CRegisterPage& page = ProfilePage();
    const int r = page.DialogUnits().ToPixelsY(CRegisterPage::kRowDlu);
    const int t = FindDlgItem(&page, CRegisterPage::IDC_EMAIL_LABEL)->y();
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_CONFIRM_LABEL)->y(), t + 2 * r);
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_COUNTRY_LABEL)->y(), t + 3 * r);
    QCOMPARE(FindDlgItem(&page, CRegisterPage::IDC_NEWS)->y(), t + 5 * r);
    QVERIFY(!FindDlgItem(&page, CRegisterPage::IDC_EMAIL_SHOWN)->isVisible());
  }

  // The address is checked while the service is still up; it is switched off only for Finish,
  // which must then fail with one box and stay on page 1.
  void serviceDownFailsRegistrationWith439() {
    QVERIFY(Next());
    for (const auto& [id, text] :
         std::initializer_list<std::pair<int, const char*>>{{CRegisterPage::IDC_FIRST_NAME, "Ann"},
                                                            {CRegisterPage::IDC_LAST_NAME, "Lee"},
                                                            {CRegisterPage::IDC_EMAIL, "ann@example.org"},
                                                            {CRegisterPage::IDC_PASSWORD, "pw"},
                                                            {CRegisterPage::IDC_CONFIRM, "pw"}})
      Type(id, QString::fromLatin1(text));
    QVERIFY(Settle());
    QCOMPARE(m_sim->Ask("set 0 behaviour.onlineServiceDown true"), std::string("ok"));
    Button(ID_WIZFINISH)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts, QStringList{LoadLangString(textid::kRegistrationFailed)},
                              15000);
    QVERIFY(m_wizard->isVisible());
    QCOMPARE(m_wizard->GetActiveIndex(), 1);
  }

  void forgottenPasswordRetriesAfterFailure() {
    // The server's portal cannot reach the account service: the red text, the dialog stays.
    QCOMPARE(m_sim->Ask("set 0 behaviour.onlineServiceDown true"), std::string("ok"));
    // Shares the wizard's portal connection, so the simulator's service-down switch applies to it.
    CForgetPwdDlg dlg(10, QString(), m_wizard.get());
    dlg.SetCtrlCgi(&m_wizard->GetPortal());
    QVERIFY(dlg.Create());
    auto* email = Item<QLineEdit>(&dlg, CForgetPwdDlg::IDC_EMAIL);
    QTest::keyClicks(email, QStringLiteral("demo@example.com"));
    QSignalSpy finished(&dlg, &QDialog::finished);
    Item<QPushButton>(&dlg, IDOK)->click();
    // The request is asynchronous: right after the click the dialog is still sending.
    QVERIFY(dlg.IsSending());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSending(), 15000);
    QVERIFY(dlg.IsErrorShown());
    QLabel* error = Item<QLabel>(&dlg, CForgetPwdDlg::IDC_ERROR);
    QCOMPARE(error->text(), LoadLangString(textid::kResetFailed));
    // The error text must be pure red, and the dialog must stay open and unfinished so the user
    // can send again.
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(dlg.isVisible());
    QCOMPARE(finished.count(), 0);
    // Send again once the service is back: the instructions go out in the account's language.
    QCOMPARE(m_sim->Ask("set 0 behaviour.onlineServiceDown false"), std::string("ok"));
    Item<QPushButton>(&dlg, IDOK)->click();
    QVERIFY(finished.wait(15000));
    QCOMPARE(dlg.result(), IDOK);
    const std::vector<std::string> resets = m_sim->Command("resets");
    QVERIFY(!resets.empty());
    // The first recorded reset must be this one, so the attempt made while the service was down
    // left no entry.
    QCOMPARE(resets.front(), std::string(R"(reset {"email":"demo@example.com","language":"ENG"})"));
  }

  void forgetLinkShows444() {
    Choose(1);
    // The dialog is modal: fill it in and send as soon as it is up.
    QTimer driver;
    driver.setInterval(30);
    connect(&driver, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<CForgetPwdDlg*>(w);
        // A dialog that is already sending is skipped so the timer does not send twice; the
        // address is only filled in while empty.
        if (!dlg || !dlg->isVisible() || dlg->IsSending()) continue;
        auto* email = Item<QLineEdit>(dlg, CForgetPwdDlg::IDC_EMAIL);
        if (email->text().isEmpty()) email->setText(QStringLiteral("yuki@example.jp"));
        Item<QPushButton>(dlg, IDOK)->click();
      }
    });
    driver.start();
    // Opens the modal dialog and blocks; the driver timer fills it in and sends, and m_boxes
    // answers the box that follows.
    LoginPage().OnForgetPassword();
    driver.stop();
    // The only box allowed during the whole flow is the one saying the reset mail was sent.
    QCOMPARE(m_boxes->texts, QStringList{LoadLangString(textid::kResetMailSent)});
  }
};

QUORVIX_QTEST_LAB_MAIN(RegisterWizardTest)
#include "registerwizard_test.moc"
