// SPDX-License-Identifier: GPL-3.0-or-later
// CBasePropSheet and CBasePropPage: wizard button masks pushed on every activation, jumps, live
// page insertion, Apply and the modified state of nested sheets, modal results.
#include "widgets/basepropsheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace quorvix;

namespace {

// A sheet that records what the pages push to it.
class CRecordingSheet : public CBasePropSheet {
 public:
  using CBasePropSheet::CBasePropSheet;
  // Each entry records a call with its masks in hex. For example, "set 12" is the Next|Cancel mask
  // of a first page, and "set 13" adds the Back bit 1.
  QStringList calls;

  // Each override logs its call and then forwards it, so the real buttons still change while the
  // calls are recorded.
  void SetWizardButtons(std::uint32_t flags) override {
    calls << QStringLiteral("set %1").arg(flags, 0, 16);
    CBasePropSheet::SetWizardButtons(flags);
  }
  void EnableWizardButtons(std::uint32_t enable, std::uint32_t mask) override {
    calls << QStringLiteral("enable %1/%2").arg(enable, 0, 16).arg(mask, 0, 16);
    CBasePropSheet::EnableWizardButtons(enable, mask);
  }
  void ShowWizardButtons(std::uint32_t show, std::uint32_t mask) override {
    calls << QStringLiteral("show %1/%2").arg(show, 0, 16).arg(mask, 0, 16);
    CBasePropSheet::ShowWizardButtons(show, mask);
  }
  void SetButtonText(std::uint32_t button, const QString& text) override {
    calls << QStringLiteral("text %1 '%2'").arg(button, 0, 16).arg(text);
    CBasePropSheet::SetButtonText(button, text);
  }
};

// CTestPage counts its callbacks. Its switches make OnSetActive, OnKillActive or OnApply refuse,
// and it holds the values that OnWizardNext and OnWizardBack return.
class CTestPage : public CBasePropPage {
 public:
  explicit CTestPage(int templateId, const QString& caption = {}) : CBasePropPage(templateId) {
    SetCaption(caption.isEmpty() ? QStringLiteral("Page %1").arg(templateId) : caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GetCaption(), this));
  }
  int inits = 0, activations = 0, applies = 0, resets = 0, updated = 0;
  bool refuseActive = false, refuseKill = false, refuseApply = false;
  // A result of 0 moves to the neighbouring page. Any other value is a target looked up through
  // MapWizardPage.
  int nextResult = 0, backResult = 0;
  std::uint32_t disableInUpdate = 0;
  QStringList* log = nullptr;

 protected:
  bool OnInitDialog() override {
    ++inits;
    return true;
  }
  bool OnSetActive() override {
    ++activations;
    if (log) *log << QStringLiteral("active %1").arg(GetTemplateId());
    return !refuseActive;
  }
  bool OnKillActive() override { return !refuseKill; }
  bool OnApply() override {
    ++applies;
    return !refuseApply;
  }
  void OnReset() override { ++resets; }
  int OnWizardNext() override { return nextResult; }
  int OnWizardBack() override { return backResult; }
  // Runs after the sheet has pushed the page's masks, so a button disabled here stays disabled;
  // the log shows this happens before OnSetActive.
  void OnWizardButtonsUpdated() override {
    ++updated;
    if (log) *log << QStringLiteral("updated %1").arg(GetTemplateId());
    if (disableInUpdate) GetSheet()->EnableWizardButtons(0, disableInUpdate);
  }
};

// Stops the run with qFatal instead of returning null, so the later clicks never touch a missing
// button.
QPushButton* Button(const CBasePropSheet& sheet, int id) {
  QPushButton* button = sheet.GetButton(id);
  if (!button) qFatal("no button %d", id);
  return button;
}

}  // namespace

class BasePropSheetTest : public QObject {
  Q_OBJECT

 private slots:
  // The template ids are not in order. GetPageIndex follows the order of AddWizardPage, which
  // makes `second` index 1.
  void wizardPushesThePageMasksOnActivation() {
    CRecordingSheet wizard(QStringLiteral("Wizard"));
    CTestPage first(258), second(257), last(259);
    wizard.AddWizardPage(&first, PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
    wizard.AddWizardPage(&second, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL,
                         PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
    wizard.AddWizardPage(&last, PSWIZB_FINISH, kWizardButtonsAll);
    wizard.EnableWizardMode();
    QCOMPARE(second.GetPageIndex(), 1);
    QVERIFY(wizard.CreateWithFont(10, QString()));

    // All four enabled: no enabling step at all; a page without Back hides it (not disables).
    QCOMPARE(wizard.calls, QStringList({"set 12", "show 0/1", "show 10/10", "text 2 ''"}));
    QVERIFY(Button(wizard, ID_WIZBACK)->isHidden());
    QVERIFY(!Button(wizard, ID_WIZNEXT)->isHidden());
    QVERIFY(Button(wizard, ID_WIZFINISH)->isHidden());
    QVERIFY(!Button(wizard, IDCANCEL)->isHidden());
    QCOMPARE(first.updated, 1);

    // Another enabled mask is sent as one step over all four buttons.
    wizard.calls.clear();
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &second);
    // The second page's enabled mask 16 lacks Back's bit 1 from the full 17, so Back is shown but
    // disabled while Next stays enabled.
    QCOMPARE(wizard.calls, QStringList({"set 13", "enable 16/17", "show 1/1", "show 10/10", "text 2 ''"}));
    QVERIFY(!Button(wizard, ID_WIZBACK)->isHidden());
    QVERIFY(!Button(wizard, ID_WIZBACK)->isEnabled());
    QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());

    // Finish only: Next, Back and Cancel hidden.
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &last);
    // The last page's mask holds Finish alone, so Next, Back and Cancel are all hidden.
    QVERIFY(Button(wizard, ID_WIZNEXT)->isHidden());
    QVERIFY(!Button(wizard, ID_WIZFINISH)->isHidden());
    QVERIFY(Button(wizard, ID_WIZFINISH)->isEnabled());
    QVERIFY(Button(wizard, ID_WIZBACK)->isHidden());
    QVERIFY(Button(wizard, IDCANCEL)->isHidden());
    // Without a Cancel button Escape does not end the wizard either.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    QVERIFY(wizard.isVisible());
  }

  // Masks and captions are pushed again on every activation. A custom Next text and a disable made
  // by a page therefore last only while that page is active, and going back restores the standard
  // Next. Each page's OnWizardButtonsUpdated runs before its OnSetActive, and a page that is
  // activated again is not initialised again.
  void masksArePushedAgainEveryTimeAndPagesActLast() {
    QStringList log;
    CBasePropSheet wizard(QStringLiteral("Wizard"));
    CTestPage first(1), second(2);
    first.log = second.log = &log;
    second.disableInUpdate = PSWIZB_NEXT;
    second.SetNextText(QStringLiteral("Start"));
    wizard.AddWizardPage(&first, PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
    wizard.AddWizardPage(&second, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
    wizard.EnableWizardMode();
    wizard.CreateWithFont(10, QString());
    // The standard caption is read before moving on, so it can be compared after Back whatever
    // language the texts are in.
    const QString standardNext = Button(wizard, ID_WIZNEXT)->text();

    Button(wizard, ID_WIZNEXT)->click();
    // The page's own change inside OnWizardButtonsUpdated is the last word, before OnSetActive.
    QVERIFY(!Button(wizard, ID_WIZNEXT)->isEnabled());
    QCOMPARE(Button(wizard, ID_WIZNEXT)->text(), QStringLiteral("Start"));
    Button(wizard, ID_WIZBACK)->click();
    QCOMPARE(Button(wizard, ID_WIZNEXT)->text(), standardNext);
    QVERIFY(Button(wizard, ID_WIZNEXT)->isEnabled());
    QCOMPARE(log, QStringList({"updated 1", "active 1", "updated 2", "active 2", "updated 1", "active 1"}));
    QCOMPARE(first.inits, 1);
    QCOMPARE(second.inits, 1);
  }

  // An id returned from OnWizardNext is looked up among the pages' template ids before the sheet
  // moves to a page.
  void jumpsGoThroughMapWizardPage() {
    CBasePropSheet wizard(QStringLiteral("Wizard"));
    CTestPage start(258), basic(257), network(300), progress(259);
    for (CTestPage* page : {&start, &basic, &network, &progress})
      wizard.AddWizardPage(page, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
    wizard.EnableWizardMode();
    wizard.CreateWithFont(10, QString());

    // MapWizardPage hands back an unknown id unchanged, and a Next that returns such an id leaves
    // the wizard on the same page.
    QCOMPARE(start.MapWizardPage(4242), 4242);  // no page has it: the id itself
    start.nextResult = start.MapWizardPage(4242);
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &start);  // an unknown jump stays

    start.nextResult = start.MapWizardPage(259);
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &progress);
    // The jump to 259 passes over basic, so basic is never initialised.
    QCOMPARE(basic.inits, 0);

    // Back goes to the neighbouring page; a page that refuses activation is passed over.
    network.refuseActive = true;
    // Back from progress first tries network. Network refuses in OnSetActive, so the sheet goes on
    // to basic.
    Button(wizard, ID_WIZBACK)->click();
    QCOMPARE(wizard.GetActivePage(), &basic);
    // A page that refuses to leave stays.
    basic.refuseKill = true;
    Button(wizard, ID_WIZNEXT)->click();
    QCOMPARE(wizard.GetActivePage(), &basic);
  }

  void wizardModalRunEndsWithFinish() {
    CBasePropSheet wizard(QStringLiteral("Wizard"));
    CTestPage first(1), last(2);
    wizard.AddWizardPage(&first, PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
    wizard.AddWizardPage(&last, PSWIZB_FINISH, kWizardButtonsAll);
    wizard.EnableWizardMode();
    QTimer::singleShot(0, &wizard, [&] {
      Button(wizard, ID_WIZNEXT)->click();
      Button(wizard, ID_WIZFINISH)->click();
    });
    // The queued clicks go Next and then Finish. The modal run with a missing face returns
    // ID_WIZFINISH, whose value the next line pins to 12325.
    QCOMPARE(wizard.DoModalWithFont(10, QStringLiteral("No Such Face 42")), ID_WIZFINISH);
    QCOMPARE(ID_WIZFINISH, 12325);
  }

  void tabbedModalRunsReturnOkOrCancel_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("applies");
    QTest::addColumn<int>("resets");
    QTest::newRow("OK applies the shown pages") << IDOK << IDOK << 1 << 0;
    QTest::newRow("Cancel resets them") << IDCANCEL << IDCANCEL << 0 << 1;
  }
  // OK calls OnApply only on pages that were shown, and Cancel calls OnReset on them. The page
  // that was never shown is neither initialised nor applied.
  void tabbedModalRunsReturnOkOrCancel() {
    QFETCH(int, button);
    QFETCH(int, expected);
    QFETCH(int, applies);
    QFETCH(int, resets);
    CBasePropSheet sheet(QStringLiteral("Sheet"));
    CTestPage shown(1), never(2);
    sheet.AddPage(&shown);
    sheet.AddPage(&never);
    QTimer::singleShot(0, &sheet, [&] { Button(sheet, button)->click(); });
    QCOMPARE(sheet.DoModalWithFont(10, QString()), expected);
    QCOMPARE(shown.applies, applies);
    QCOMPARE(shown.resets, resets);
    QCOMPARE(never.inits, 0);
    QCOMPARE(never.applies, 0);
  }

  // Apply is enabled while at least one page is modified, whichever order the pages change in.
  void applyIsEnabledExactlyWhileAPageIsModified() {
    CBasePropSheet sheet(QStringLiteral("Sheet"));
    CTestPage a(1), b(2);
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.CreateWithFont(10, QString());
    QPushButton* apply = Button(sheet, ID_APPLY_NOW);
    QVERIFY(!apply->isEnabled());
    a.SetModified(true);
    b.SetModified(true);
    QVERIFY(apply->isEnabled());
    a.SetModified(false);
    QVERIFY(apply->isEnabled());
    b.SetModified(false);
    QVERIFY(!apply->isEnabled());

    // Apply sends, then nothing is modified; a page that refuses keeps the changes and is shown.
    a.SetModified(true);
    // A successful Apply calls OnApply, clears the modified state and disables the button again.
    apply->click();
    QCOMPARE(a.applies, 1);
    QVERIFY(!a.GetModified());
    QVERIFY(!apply->isEnabled());
    QVERIFY(sheet.SetActivePage(&b));
    b.SetModified(true);
    a.refuseApply = true;
    // With a refusing, Apply keeps b's changes, makes a the active page and leaves the sheet open.
    apply->click();
    QVERIFY(b.GetModified());
    QCOMPARE(sheet.GetActivePage(), &a);
    QVERIFY(sheet.isVisible());
  }

  // The inner sheet lives inside the host page with no buttons of its own. It is modified while
  // any of its pages is, it passes that state to the host, and the host drives the outer Apply.
  void nestedSheetPassesItsModifiedStateToItsPage() {
    CBasePropSheet outer(QStringLiteral("Outer"));
    CTestPage host(1), other(2);
    outer.AddPage(&host);
    outer.AddPage(&other);
    outer.CreateWithFont(10, QString());

    CBasePropSheet inner(QStringLiteral("Inner"));
    CTestPage a(11), b(12);
    inner.AddPage(&a);
    inner.AddPage(&b);
    QVERIFY(inner.CreateWithFont(10, QString(), &host, CBasePropSheet::SheetStyle::kChild));
    QVERIFY(!inner.GetButton(IDOK));  // a child sheet has no buttons of its own

    QPushButton* apply = Button(outer, ID_APPLY_NOW);
    a.SetModified(true);
    QVERIFY(host.GetModified());
    QVERIFY(apply->isEnabled());
    b.SetModified(true);
    a.SetModified(false);  // b still holds changes: the host stays modified
    QVERIFY(host.GetModified());
    QVERIFY(apply->isEnabled());
    b.SetModified(false);
    QVERIFY(!host.GetModified());
    QVERIFY(!apply->isEnabled());
  }

  void pagesAreInsertedIntoALiveSheetWithTheIndexClamped() {
    CBasePropSheet sheet(QStringLiteral("Sheet"));
    CTestPage a(1), b(2), c(3), d(4), e(5);
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.CreateWithFont(10, QString());
    QCOMPARE(sheet.GetActivePage(), &a);

    // InsertPage clamps the index, so -1 and 99 both append, here at 2 and then at 3. Inserting at
    // 0 moves every later page up by one, but a stays the active page.
    sheet.InsertPage(&c, -1);
    QCOMPARE(sheet.GetPageIndex(&c), 2);
    sheet.InsertPage(&d, 99);
    QCOMPARE(sheet.GetPageIndex(&d), 3);
    sheet.InsertPage(&e, 0);
    QCOMPARE(sheet.GetPage(0), &e);
    QCOMPARE(a.GetPageIndex(), 1);
    QCOMPARE(d.GetPageIndex(), 4);
    QCOMPARE(sheet.GetActivePage(), &a);  // still the page the user had
    QCOMPARE(sheet.GetPageCount(), 5);
    QVERIFY(sheet.SetActivePage(&d));
    QCOMPARE(d.inits, 1);

    // Removing the active page hands over to its neighbour; the page lives on.
    sheet.RemovePage(&d);
    // With d gone from index 3, c, the page before it, becomes active. d reports index -1 until
    // AddPage appends it again at 4.
    QCOMPARE(sheet.GetPageCount(), 4);
    QCOMPARE(d.GetPageIndex(), -1);
    QCOMPARE(sheet.GetActivePage(), &c);
    sheet.AddPage(&d);
    QCOMPARE(sheet.GetPageIndex(&d), 4);
  }

  // Selecting by index returns false, and the current page stays, while the current page's
  // OnKillActive refuses.
  void tabsRespectPagesThatRefuseToLeave() {
    CBasePropSheet sheet(QStringLiteral("Sheet"));
    CTestPage a(1), b(2);
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.CreateWithFont(10, QString());
    a.refuseKill = true;
    QVERIFY(!sheet.SetActivePage(1));
    QCOMPARE(sheet.GetActivePage(), &a);
    a.refuseKill = false;
    QVERIFY(sheet.SetActivePage(1));
    QCOMPARE(sheet.GetActivePage(), &b);
  }

  // In list look the sheet places the owner's navigation widget in the host window. It has no OK
  // or wizard buttons and no visible tab bar, and the owner switches pages with SetActivePage.
  void listLookShowsTheOwnersNavigationInsteadOfTabsAndButtons() {
    QWidget host;  // outlives the sheet it holds
    CBasePropSheet sheet(QStringLiteral("Servers"));
    CTestPage blank(114), server(115);
    sheet.SetLook(CBasePropSheet::Look::kList);
    auto* navigation = new QLabel(QStringLiteral("list"));
    sheet.SetNavigation(navigation);
    sheet.AddPage(&blank);
    QVERIFY(sheet.CreateWithFont(10, QString(), &host, CBasePropSheet::SheetStyle::kChild));
    host.show();
    // The navigation label was created without a parent; the sheet puts it into the host's window.
    QCOMPARE(navigation->parentWidget()->window(), &host);
    QVERIFY(!sheet.GetButton(IDOK));
    QVERIFY(!sheet.GetButton(ID_WIZNEXT));
    for (const QTabBar* tabs : sheet.findChildren<QTabBar*>()) QVERIFY(!tabs->isVisible());
    // The owner switches pages; adding the first server page to a live sheet keeps the active one.
    sheet.InsertPage(&server, 0);
    QCOMPARE(sheet.GetActivePage(), &blank);
    QVERIFY(sheet.SetActivePage(&server));
    QVERIFY(server.isVisible());
    QVERIFY(!blank.isVisible());
  }

  // In wizard mode, the header text set on a page appears as a visible label, and the page's
  // accessible name is its caption.
  void wizardShowsThePageHeader() {
    CBasePropSheet wizard(QStringLiteral("Wizard"));
    CTestPage page(1);
    page.SetHeaderText(QStringLiteral("Basic Settings"), QString());
    wizard.AddWizardPage(&page, PSWIZB_FINISH, kWizardButtonsAll);
    wizard.EnableWizardMode();
    wizard.CreateWithFont(10, QString());
    bool found = false;
    for (const QLabel* label : wizard.findChildren<QLabel*>())
      found = found || (label->text() == QStringLiteral("Basic Settings") && !label->isHidden());
    QVERIFY(found);
    QCOMPARE(page.accessibleName(), QStringLiteral("Page 1"));
  }
};

QTEST_MAIN(BasePropSheetTest)
#include "basepropsheet_test.moc"
