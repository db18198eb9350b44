// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui/console/consolelab.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <utility>

#include "console/dialogs/waitdlg.h"
#include "console/naslistbox.h"
#include "console/nasproppage.h"
#include "console/naspropsheet.h"
#include "tests/support/childprocess.h"
#include "widgets/basepropsheet.h"

namespace quorvix::test {

CConsoleLab::CConsoleLab() {
  const QString bin = qEnvironmentVariable("QUORVIX_BIN_DIR");
  // A service of the test's own: no server of an earlier fleet is listed.
  m_runtime.emplace();
  m_envRuntime.emplace("QUORVIX_RUNTIME_DIR", m_runtime->path());
  m_envBeaconry.emplace("QUORVIX_BEACONRY", bin.toStdString() + "/beaconry");
  m_envInterfaces.emplace("QUORVIX_INTERFACES", "lo");
  m_envWolPort.emplace("QUORVIX_WOL_PORT", std::to_string(kWolPort));
  m_canceller.setInterval(50);
  QObject::connect(&m_canceller, &QTimer::timeout, [this] {
    if (!m_frame || !View()) return;
    CWaitDlg* wait = View()->GetWaitDlg();
    auto* cancel = wait ? qobject_cast<QPushButton*>(wait->GetDlgItem(CWaitDlg::kCancelId)) : nullptr;
    if (cancel && cancel->isEnabled()) cancel->click();
  });
  m_canceller.start();
}

CConsoleLab::~CConsoleLab() {
  m_canceller.stop();
  pid_t service = 0;
  if (m_frame) service = Kernel().GetServicePid();
  m_frame.reset();
  m_app.reset();
  m_sim.reset();
  EndProcess(service);
}

QString CConsoleLab::NewSettings() {
  return m_settingsDir.filePath(QStringLiteral("Vantorix-%1.conf").arg(++m_nSettings));
}

bool CConsoleLab::StartFleet(const std::string& json) {
  T_NASSIM_OPTIONS options;
  options.strFleetJson = json;
  return StartFleet(std::move(options));
}

bool CConsoleLab::StartFleet(T_NASSIM_OPTIONS options) {
  m_sim = std::make_unique<NasSimProcess>();
  options.wolPort = kWolPort;
  options.bCaptureStderr = true;
  if (!m_sim->Start(options)) {
    qWarning("nas-sim: %s", m_sim->error().c_str());
    return false;
  }
  return true;
}

bool CConsoleLab::StartConsole(const QString& settings) {
  m_app = std::make_unique<CVantorixApp>(settings.isEmpty() ? NewSettings() : settings);
  m_app->MeasureDisplayClass();
  m_app->SetDisplayClass(0);
  m_frame = std::make_unique<CMainFrame>(*m_app);
  if (!m_frame->Create()) return false;
  m_frame->show();
  QSignalSpy scanned(View(), &CMainView::scanFinished);
  m_frame->InitKernel();
  return scanned.wait(30000);
}

bool CConsoleLab::Scan() {
  QSignalSpy scanned(View(), &CMainView::scanFinished);
  View()->GetButton(CMainView::IDC_SCAN)->click();
  return scanned.count() == 1 || scanned.wait(30000);
}

QStringList CConsoleLab::ListedNames() const {
  QStringList names;
  CNasListBox* list = View()->GetListBox();
  for (int row = 0; row < list->count(); ++row) names.append(list->GetPage(row)->GetTitle());
  return names;
}

bool CConsoleLab::Select(const QString& name) {
  CNasListBox* list = View()->GetListBox();
  const int row = ListedNames().indexOf(name);
  if (row < 0) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  const CNasPropPage* page = View()->GetSheet()->GetActiveNasPage();
  return page && page->GetTitle() == name;
}

bool CConsoleLab::WaitForPortal(const QString& name, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    const int row = ListedNames().indexOf(name);
    if (row >= 0) {
      const QString hostId = View()->GetListBox()->GetPage(row)->GetHostId();
      const int index = Kernel().FindIndex(hostId.toStdString());
      if (index >= 0 && !Kernel().GetWebAddress(index).empty()) return true;
    }
    QTest::qWait(50);
  }
  return false;
}

CModalScript::CModalScript() {
  m_timer.setInterval(20);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
  m_timer.start();
}

CModalScript::~CModalScript() = default;

CModalScript& CModalScript::OnMessage(QString* text, QMessageBox::StandardButton button, QString* detail) {
  return On<QMessageBox>([text, button, detail](QMessageBox* box) {
    if (text) *text = box->text();
    if (detail) *detail = box->informativeText();
    if (QAbstractButton* b = box->button(button)) b->click();
  });
}

void CModalScript::Poll() {
  // An action may open the next window itself (a message box from OK): the timer goes on ticking
  // in that window's loop, and a window already answered is not answered again.
  if (QTest::currentTestFailed()) {
    // A check inside a step failed: end every window, so the command returns and the test ends.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
        dialog->done(QDialog::Rejected);
    }
    return;
  }
  if (m_steps.empty()) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || m_acted.contains(w) || !m_steps.front().match(w)) continue;
    const T_STEP step = m_steps.front();
    m_steps.pop_front();
    m_acted.append(w);
    // Acted on from a call of its own: an action that opens a modal window does not hold up this
    // timer, which answers that window from inside its loop.
    QTimer::singleShot(0, w, [act = step.act, w] { act(w); });
    return;
  }
}

}  // namespace quorvix::test
