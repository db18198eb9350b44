// SPDX-License-Identifier: GPL-3.0-or-later
// uishots: screenshots of the console's base windows and controls for review.
//
//   uishots OUTDIR [--language CODE] [--class 0|1|2]
//   uishots OUTDIR --live [--select NAME] [--language CODE] [--class 0|1|2]
//   uishots --show dialog|wizard|sheet|buttons [--language CODE] [--class 0|1|2]
//
// Writes about.png, dialog.png, wizard-1.png .. wizard-3.png, sheet.png, buttons.png,
// mainframe.png and the Action menu's dialogs (wolsetting.png, wake.png, fwselect.png,
// fwupload.png, fwupdate.png, portalwait.png); runs offscreen unless QT_QPA_PLATFORM says otherwise. --show
// opens one sample window to try by hand (on a display) until it is closed. The language is the settings'
// code (JPN, GER, ...); the display class defaults to the measured one.
//
// --live shoots the main window against the servers the discovery service finds (the console's
// kernel starts the service as the console does; run it in the lab beside a nas-sim fleet, as
// scripts/mainshots.sh does): mainwindow-scan.png while the scan waits, mainwindow.png after it
// with the first server (or NAME) selected, mainwindow-action.png with the Action menu open,
// init-prompt.png (the prompt of uninitialised servers that follows the scan, when the fleet
// has one), login.png (the login dialog with a password typed), and the configuration sheet of
// that server: config-server.png, config-password.png (two entries that differ, with the hint)
// and config-datetime.png; then the first server with four LAN ports: config-network-mode0.png
// and config-network-mode3.png (the modes chosen, nothing sent) and config-datetime-4ports.png.
//
// --register URL shoots the registration wizard against the portal at URL (a nas-sim server's,
// in the lab, logged in as admin / admin; its online account yuki@example.jp is shown):
// register-account.png, register-new.png (a new account, its e-mail refused, with the hint),
// register-existing.png, and forgetpwd.png (the dialog after a failed request).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include "console/aboutdlg.h"
#include "console/config/confignetworkpage.h"
#include "console/config/configpropsheet.h"
#include "console/config/configpwdpage.h"
#include "console/config/configtimezonepage.h"
#include "console/dialogs/forgetpwddlg.h"
#include "console/dialogs/logindlg.h"
#include "console/dialogs/nasinitdlg.h"
#include "console/dialogs/waitdlg.h"
#include "console/mainframe.h"
#include "console/mainview.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "console/vantorixapp.h"
#include "console/wizards/registerwizard.h"
#include "tools/uishots/actionshots.h"
#include "tools/uishots/samples.h"

using namespace quorvix;

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
}

// With an overlay (a popup, a dialog), it is drawn where the screen shows it; with `grow` the
// picture grows to hold all of it, else it is cut at the widget's edges.
bool Save(QWidget& widget, const QString& path, QWidget* overlay = nullptr, bool grow = false) {
  Settle();
  QPixmap shot = widget.grab();
  if (overlay && overlay->isVisible()) {
    const QPoint at = overlay->mapToGlobal(QPoint(0, 0)) - widget.mapToGlobal(QPoint(0, 0));
    QRect bounds(QPoint(0, 0), widget.size());
    if (grow) bounds = bounds.united(QRect(at, overlay->size()));
    QPixmap canvas(bounds.size() * shot.devicePixelRatio());
    canvas.setDevicePixelRatio(shot.devicePixelRatio());
    canvas.fill(QColor(0xD5, 0xD9, 0xDE));  // a desktop round the window
    QPainter painter(&canvas);
    painter.drawPixmap(-bounds.topLeft(), shot);
    painter.drawPixmap(at - bounds.topLeft(), overlay->grab());
    painter.end();
    shot = canvas;
  }
  if (!shot.save(path)) {
    std::fprintf(stderr, "uishots: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: uishots OUTDIR [--language CODE] [--class 0|1|2]\n"
               "       uishots OUTDIR --live [--select NAME] [--language CODE] [--class 0|1|2]\n"
               "       uishots OUTDIR --register URL [--language CODE] [--class 0|1|2]\n"
               "       uishots --show dialog|wizard|sheet|buttons [--language CODE] [--class 0|1|2]\n");
  return 2;
}

// Runs one sample window until the user closes it.
int Show(const CVantorixApp& app, const QString& which) {
  if (which == QLatin1String("dialog")) {
    CSampleLoginDlg dialog(app);
    return dialog.DoModal() > 0 ? 0 : 1;
  }
  if (which == QLatin1String("wizard")) {
    CSampleWizard wizard(app);
    return wizard.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace()) > 0 ? 0 : 1;
  }
  if (which == QLatin1String("sheet")) {
    CSampleConfigSheet sheet(app);
    return sheet.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace()) > 0 ? 0 : 1;
  }
  if (which == QLatin1String("buttons")) {
    std::unique_ptr<QWidget> panel = MakeButtonPanel(app);
    panel->show();
    return QApplication::exec();
  }
  return Usage();
}

// Waits for `done` while the event loop runs; false after `ms`.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  return true;
}

// The main window with the servers the service finds.
int ShootLive(CVantorixApp& app, const QDir& dir, const QString& select) {
  CMainFrame frame(app);
  if (!frame.Create()) return 1;
  frame.show();
  CMainView* view = frame.GetView();
  bool ok = true;
  bool scanShot = false;
  bool scanned = false;
  QObject::connect(view, &CMainView::scanFinished, [&] { scanned = true; });
  // During the scan: one picture of the wait, then its Cancel as soon as it is usable.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // The prompt of uninitialised servers that follows the scan: one picture, then Cancel.
    if (CNasInitDlg* prompt = view->GetInitDlg(); prompt && prompt->isVisible()) {
      ok = Save(frame, dir.filePath(QStringLiteral("init-prompt.png")), prompt) && ok;
      prompt->GetList()->selectRow(0);
      if (auto* cancel = qobject_cast<QPushButton*>(prompt->GetDlgItem(IDCANCEL))) cancel->click();
      return;
    }
    CWaitDlg* wait = view->GetWaitDlg();
    if (!wait || !wait->isVisible()) return;
    if (!scanShot && wait->GetPosition() >= 8) {
      scanShot = true;
      ok = Save(frame, dir.filePath(QStringLiteral("mainwindow-scan.png")), wait) && ok;
    }
    auto* cancel = qobject_cast<QPushButton*>(wait->GetDlgItem(CWaitDlg::kCancelId));
    if (scanShot && cancel && cancel->isEnabled()) cancel->click();
  });
  watcher.start(50);
  frame.InitKernel();
  if (!WaitFor([&] { return scanned; }, 60000)) {
    std::fprintf(stderr, "uishots: no scan finished within a minute (is the service reachable?)\n");
    return 1;
  }
  watcher.stop();
  // The portal probes report shortly after the scan.
  WaitFor([] { return false; }, 2500);
  CNasListBox* list = view->GetListBox();
  for (int row = 0; row < list->count() && !select.isEmpty(); ++row) {
    if (list->GetPage(row)->GetTitle() == select) view->GetSheet()->SelectServerPage(list->GetPage(row));
  }
  ok = Save(frame, dir.filePath(QStringLiteral("mainwindow.png"))) && ok;
  view->GetButton(CMainView::IDC_ACTION)->click();
  QMenu* menu = view->GetActionMenu();
  WaitFor([menu] { return menu->isVisible(); }, 2000);
  ok = Save(frame, dir.filePath(QStringLiteral("mainwindow-action.png")), menu, true) && ok;
  menu->hide();
  {
    CLoginDlg login(app.GetUIFontSize(), app.GetUIFontFace(), &frame);
    login.Create();
    if (auto* password = qobject_cast<QLineEdit*>(login.GetDlgItem(CLoginDlg::kPasswordEditId)))
      password->setText(QStringLiteral("admin"));
    ok = Save(login, dir.filePath(QStringLiteral("login.png"))) && ok;
    login.EndDialog(IDCANCEL);
  }
  {
    CConfigPropSheet sheet(frame.GetKernel(), QStringLiteral("admin"), QStringLiteral("admin"),
                           app.GetDisplayClass(), &frame);
    sheet.CreateWithFont(app.GetUIFontSize(), app.GetUIFontFace());
    ok = Save(sheet, dir.filePath(QStringLiteral("config-server.png"))) && ok;
    auto* page = sheet.FindConfigPage<CConfigPwdPage>();
    sheet.SetActivePage(page);
    page->GetNewEdit()->setText(QStringLiteral("secret"));
    page->GetConfirmEdit()->setText(QStringLiteral("secrex"));
    WaitFor([page] { return page->GetPopup()->isVisible(); }, 3000);
    ok = Save(sheet, dir.filePath(QStringLiteral("config-password.png")), page->GetPopup(), true) && ok;
    page->GetPopup()->HidePopup();
    sheet.SetActivePage(sheet.FindConfigPage<CConfigTimeZonePage>());
    ok = Save(sheet, dir.filePath(QStringLiteral("config-datetime.png"))) && ok;
    sheet.EndDialog(IDCANCEL);
  }
  // The network page of a server with four ports, in modes 0 and 3 (chosen, not sent).
  CNasKernel& kernel = frame.GetKernel();
  for (int index = 0; index < kernel.GetCount(); ++index) {
    if (kernel.GetInterfaceCount(index, kNetifTypeLan) < 4) continue;
    kernel.SetSelectedHostId(kernel.GetString(index, kNasFieldHostId));
    CConfigPropSheet sheet(kernel, QStringLiteral("admin"), QStringLiteral("admin"), app.GetDisplayClass(),
                           &frame);
    sheet.CreateWithFont(app.GetUIFontSize(), app.GetUIFontFace());
    auto* network = sheet.FindConfigPage<CConfigNetworkPage>();
    sheet.SetActivePage(network);
    for (int mode : {0, 3}) {
      network->SelectLinkAggrMode(mode);
      ok = Save(sheet, dir.filePath(QStringLiteral("config-network-mode%1.png").arg(mode))) && ok;
    }
    sheet.SetActivePage(sheet.FindConfigPage<CConfigTimeZonePage>());
    ok = Save(sheet, dir.filePath(QStringLiteral("config-datetime-4ports.png"))) && ok;
    sheet.EndDialog(IDCANCEL);
    break;
  }
  std::printf("uishots: %d servers listed\n", list->count());
  frame.ShutdownKernel();
  return ok ? 0 : 1;
}

// The registration wizard's pages and the forgotten-password dialog, against a portal.
int ShootRegister(CVantorixApp& app, const QDir& dir, const QString& portal) {
  bool ok = true;
  CRegisterWizard wizard(portal, "uishots", QStringLiteral("admin"), QStringLiteral("admin"), nullptr);
  wizard.CreateWithFont(app.GetUIFontSize(), app.GetUIFontFace());
  const auto idle = [&] { return WaitFor([&] { return !wizard.GetPortal().IsBusy(); }, 15000); };
  const auto item = [](QWidget* page, int id) { return FindDlgItem(page, id); };
  idle();
  ok = Save(wizard, dir.filePath(QStringLiteral("register-account.png"))) && ok;

  wizard.GetButton(ID_WIZNEXT)->click();
  idle();
  CRegisterPage& page = wizard.GetRegisterPage();
  const struct {
    int id;
    const char* text;
  } fields[] = {{CRegisterPage::IDC_FIRST_NAME, "Ada"},
                {CRegisterPage::IDC_LAST_NAME, "Lovelace"},
                {CRegisterPage::IDC_PASSWORD, "engine"},
                {CRegisterPage::IDC_CONFIRM, "engine"}};
  for (const auto& f : fields)
    qobject_cast<QLineEdit*>(item(&page, f.id))->setText(QString::fromUtf8(f.text));
  auto* email = qobject_cast<QLineEdit*>(item(&page, CRegisterPage::IDC_EMAIL));
  email->setText(QStringLiteral("ada@example"));
  emit email->textEdited(email->text());
  page.CheckEmail();
  WaitFor([&] { return page.GetEmailHint()->isVisible(); }, 3000);
  ok = Save(wizard, dir.filePath(QStringLiteral("register-new.png")), page.GetEmailHint(), true) && ok;
  page.GetEmailHint()->HidePopup();

  wizard.GetButton(ID_WIZBACK)->click();
  CRegLoginPage& login = wizard.GetLoginPage();
  qobject_cast<QAbstractButton*>(item(&login, CRegLoginPage::IDC_CHOICE_EXISTING))->click();
  qobject_cast<QLineEdit*>(item(&login, CRegLoginPage::IDC_EMAIL))
      ->setText(QStringLiteral("yuki@example.jp"));
  qobject_cast<QLineEdit*>(item(&login, CRegLoginPage::IDC_PASSWORD))->setText(QStringLiteral("yuki1234"));
  ok = Save(wizard, dir.filePath(QStringLiteral("register-signin.png"))) && ok;
  wizard.GetButton(ID_WIZNEXT)->click();
  WaitFor([&] { return wizard.GetActiveIndex() == 1; }, 15000);
  idle();
  ok = Save(wizard, dir.filePath(QStringLiteral("register-existing.png"))) && ok;
  if (page.GetUserId() < 0) {
    std::fprintf(stderr, "uishots: the portal at %s did not show the account yuki@example.jp\n",
                 qPrintable(portal));
    ok = false;
  }

  // Without a portal client the request fails at once: the dialog with its red text.
  CForgetPwdDlg forget(app.GetUIFontSize(), app.GetUIFontFace());
  forget.Create();
  qobject_cast<QLineEdit*>(item(&forget, CForgetPwdDlg::IDC_EMAIL))
      ->setText(QStringLiteral("yuki@example.jp"));
  qobject_cast<QPushButton*>(item(&forget, IDOK))->click();
  ok = Save(forget, dir.filePath(QStringLiteral("forgetpwd.png"))) && ok;
  forget.EndDialog(IDCANCEL);
  wizard.EndDialog(IDCANCEL);
  WaitFor([&] { return !wizard.isVisible(); }, 15000);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Screenshots need no display unless one is asked for.
  bool showing = false;
  for (int i = 1; i < argc; ++i) showing = showing || std::strcmp(argv[i], "--show") == 0;
  if (!showing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  QString out, language, show, select, registerPortal;
  int displayClass = -1;
  bool live = false;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--language") && i + 1 < args.size()) {
      language = args[++i];
    } else if (args[i] == QLatin1String("--live")) {
      live = true;
    } else if (args[i] == QLatin1String("--register") && i + 1 < args.size()) {
      registerPortal = args[++i];
    } else if (args[i] == QLatin1String("--select") && i + 1 < args.size()) {
      select = args[++i];
    } else if (args[i] == QLatin1String("--class") && i + 1 < args.size()) {
      bool ok = false;
      displayClass = args[++i].toInt(&ok);
      if (!ok || displayClass < 0 || displayClass > 2) return Usage();
    } else if (args[i] == QLatin1String("--show") && i + 1 < args.size()) {
      show = args[++i];
    } else if (out.isEmpty() && !args[i].startsWith(QLatin1Char('-'))) {
      out = args[i];
    } else {
      return Usage();
    }
  }
  if (out.isEmpty() == show.isEmpty() || (live && out.isEmpty())) return Usage();
  if (show.isEmpty() && !QDir().mkpath(out)) {
    std::fprintf(stderr, "uishots: cannot make %s\n", qPrintable(out));
    return 1;
  }

  QTemporaryDir settingsDir;
  const QString settings = settingsDir.filePath(QStringLiteral("Vantorix.conf"));
  QFile file(settings);
  if (!settingsDir.isValid() || !file.open(QIODevice::WriteOnly)) return 1;
  if (!language.isEmpty()) file.write("Language=" + language.toUtf8() + "\n");
  file.close();

  CVantorixApp app(settings);
  app.MeasureDisplayClass();
  if (displayClass >= 0) app.SetDisplayClass(displayClass);
  if (!show.isEmpty()) return Show(app, show);
  const QDir dir(out);
  if (live) return ShootLive(app, dir, select);
  if (!registerPortal.isEmpty()) return ShootRegister(app, dir, registerPortal);
  bool ok = true;

  {
    CAboutDlg about(app.GetUIFontSize(), app.GetUIFontFace(), app);
    about.Create();
    ok = Save(about, dir.filePath(QStringLiteral("about.png"))) && ok;
  }
  {
    CSampleLoginDlg dialog(app);
    dialog.Create();
    ok = Save(dialog, dir.filePath(QStringLiteral("dialog.png"))) && ok;
  }
  {
    CSampleWizard wizard(app);
    wizard.CreateWithFont(app.GetUIFontSize(), app.GetUIFontFace());
    ok = Save(wizard, dir.filePath(QStringLiteral("wizard-1.png"))) && ok;
    wizard.GetButton(ID_WIZNEXT)->click();
    wizard.ShowMismatch();
    CPopupText* popup = wizard.findChild<CPopupText*>();
    ok = Save(wizard, dir.filePath(QStringLiteral("wizard-2.png")), popup) && ok;
    if (popup) popup->HidePopup();
    wizard.GetButton(ID_WIZNEXT)->click();
    ok = Save(wizard, dir.filePath(QStringLiteral("wizard-3.png"))) && ok;
  }
  {
    CSampleConfigSheet sheet(app);
    sheet.CreateWithFont(app.GetUIFontSize(), app.GetUIFontFace());
    sheet.MarkModified();
    ok = Save(sheet, dir.filePath(QStringLiteral("sheet.png"))) && ok;
  }
  {
    std::unique_ptr<QWidget> panel = MakeButtonPanel(app);
    panel->show();
    ok = Save(*panel, dir.filePath(QStringLiteral("buttons.png"))) && ok;
  }
  {
    CMainFrame frame(app);
    frame.Create();
    frame.show();
    ok = Save(frame, dir.filePath(QStringLiteral("mainframe.png"))) && ok;
  }
  ok = ShootActionDialogs(app, dir, [](QWidget& w, const QString& path) { return Save(w, path); }) && ok;
  return ok ? 0 : 1;
}
