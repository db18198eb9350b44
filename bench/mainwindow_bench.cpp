// SPDX-License-Identifier: GPL-3.0-or-later
// What the user waits for in the main window:
//   BM_StartToFirstPaint       from starting `vantorix` to its main window's first paint (a new
//                              process each time; the discovery service is already running)
//   BM_AddServersDuringScan    GUI-thread time the main view spends on 100 servers arriving in a
//                              scan (UM_NAS_ADDED), /0 the first scan of a new window (pages are
//                              made), /1 a later scan (pages are reused)
// It starts nas-sim and the discovery service, so it runs in the lab:
//   scripts/lab.sh -- build/release/bin/mainwindow_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "console/dialogs/waitdlg.h"
#include "console/mainframe.h"
#include "console/mainview.h"
#include "console/vantorixapp.h"
#include "tests/support/childprocess.h"
#include "tests/support/labguard.h"
#include "tests/support/nassimprocess.h"

namespace {

using namespace quorvix;
using namespace std::chrono_literals;

std::string g_strBinDir;
std::string g_strRuntime;
std::string g_strConfig;

// Runs the event loop until `done` or `ms` have passed.
bool Pump(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void BM_StartToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    test::ChildProcess console;
    test::T_SPAWN_OPTIONS options;
    options.argv = {g_strBinDir + "/vantorix"};
    options.env = {{"QT_QPA_PLATFORM", "offscreen"},
                   {"QUORVIX_TRACE", "stderr"},
                   {"QUORVIX_RUNTIME_DIR", g_strRuntime},
                   {"XDG_CONFIG_HOME", g_strConfig}};
    options.bCaptureStdout = false;
    options.bCaptureStderr = true;
    const auto start = std::chrono::steady_clock::now();
    if (!console.Start(options)) {
      state.SkipWithError(console.error().c_str());
      break;
    }
    std::optional<std::string> line;
    while ((line = console.ReadStderrLine(20s)) &&
           line->find("[CMainView] first paint") == std::string::npos) {
    }
    const auto painted = std::chrono::steady_clock::now();
    if (!line) {
      state.SkipWithError("no first paint within 20 s");
      console.Stop();
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    // The console ends cleanly on SIGTERM; the next start finds the lock free.
    console.Stop(10s);
  }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One main window with the kernel connected; the scan at start-up is over when it returns.
struct T_CONSOLE {
  std::unique_ptr<CVantorixApp> app;
  std::unique_ptr<CMainFrame> frame;
};

bool StartConsole(T_CONSOLE& console, const QString& settings) {
  console.app = std::make_unique<CVantorixApp>(settings);
  console.app->MeasureDisplayClass();
  console.frame = std::make_unique<CMainFrame>(*console.app);
  if (!console.frame->Create()) return false;
  console.frame->show();
  bool scanned = false;
  QObject::connect(console.frame->GetView(), &CMainView::scanFinished, [&] { scanned = true; });
  console.frame->InitKernel();
  return Pump([&] { return scanned; }, 60000);
}

void BM_AddServersDuringScan(benchmark::State& state) {
  const bool later = state.range(0) != 0;
  QTemporaryDir dir;
  T_CONSOLE console;
  if (later && !StartConsole(console, dir.filePath(QStringLiteral("later.conf")))) {
    state.SkipWithError("the console did not scan");
    return;
  }
  int servers = 0;
  int n = 0;
  for (auto _ : state) {
    CMainView* view = nullptr;
    if (later) {
      view = console.frame->GetView();
      bool scanned = false;
      const auto conn = QObject::connect(view, &CMainView::scanFinished, [&] { scanned = true; });
      view->GetButton(CMainView::IDC_SCAN)->click();
      Pump([&] { return scanned; }, 60000);
      QObject::disconnect(conn);
    } else {
      console = T_CONSOLE();
      if (!StartConsole(console, dir.filePath(QStringLiteral("first-%1.conf").arg(++n)))) {
        state.SkipWithError("the console did not scan");
        break;
      }
      view = console.frame->GetView();
    }
    servers = view->GetScanAddCount();
    state.SetIterationTime(static_cast<double>(view->GetScanAddNanoseconds()) / 1e9);
  }
  state.counters["servers"] = servers;
  console = T_CONSOLE();
}
BENCHMARK(BM_AddServersDuringScan)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  quorvix::test::RequireLab();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  g_strBinDir = QCoreApplication::applicationDirPath().toStdString();
  QTemporaryDir runtime, config;
  ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
  g_strRuntime = runtime.path().toStdString();
  g_strConfig = config.path().toStdString();
  qputenv("QUORVIX_RUNTIME_DIR", runtime.path().toLocal8Bit());
  qputenv("QUORVIX_INTERFACES", "lo");
  qputenv("QUORVIX_BEACONRY", QByteArray::fromStdString(g_strBinDir + "/beaconry"));

  // The fleet: 100 servers on loopback, without portals (their probes would only add noise).
  test::NasSimProcess sim;
  test::T_NASSIM_OPTIONS options;
  options.nCount = 100;
  options.vecArgs = {"--no-portals"};
  options.bCaptureStderr = true;
  if (!sim.Start(options)) {
    std::fprintf(stderr, "mainwindow_bench: nas-sim: %s\n", sim.error().c_str());
    return 1;
  }
  // Every scan's wait dialog is closed as soon as its Cancel is usable.
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* wait = qobject_cast<CWaitDlg*>(w);
      auto* cancel = wait ? qobject_cast<QPushButton*>(wait->GetDlgItem(CWaitDlg::kCancelId)) : nullptr;
      if (cancel && wait->isVisible() && cancel->isEnabled()) cancel->click();
    }
  });
  canceller.start(20);

  // The service, started by a first console: the measured starts find it running.
  {
    T_CONSOLE warmup;
    QTemporaryDir dir;
    if (!StartConsole(warmup, dir.filePath(QStringLiteral("warmup.conf")))) {
      std::fprintf(stderr, "mainwindow_bench: the console did not scan\n");
      return 1;
    }
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
