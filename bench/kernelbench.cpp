// SPDX-License-Identifier: GPL-3.0-or-later
// The console's view of a server's first announcement: the time from the datagram leaving a
// server to the kernel's Added callback, through the real service (started by the kernel) on
// the loopback. A fleet of 100 new servers per iteration, announced in a burst (as a fleet
// answers a scan: 5000 announcements a second, the pace at which nas-sim keeps an ordinary
// receive buffer from overflowing) or one after the other (each once the last was added);
// reported as the median and the 90th percentile over every server of every iteration.
//
// Sends broadcast traffic, so it runs only in the network lab:
//   scripts/lab.sh -- build/release/bin/kernelbench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/naskernel.h"
#include "platform/exepath.h"
#include "tests/support/fakenas.h"
#include "tests/support/labguard.h"
#include "tests/support/nassample.h"
#include "tests/support/tempdir.h"

using namespace quorvix;  // the protocol library

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kFleet = 100;
constexpr auto kBurstPace = std::chrono::microseconds(200);

// Callback times by host id.
struct Arrivals {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, Clock::time_point> added;
  std::size_t removed = 0;

  static void OnNas(void* p, int event, const std::string& host) {
    const auto now = Clock::now();
    auto* a = static_cast<Arrivals*>(p);
    std::lock_guard g(a->lock);
    if (event == quorvix::kNasEventAdded) a->added.emplace(host, now);
    if (event == quorvix::kNasEventRemoved) ++a->removed;
    a->changed.notify_all();
  }
  bool WaitAdded(const std::string& host) {
    std::unique_lock g(lock);
    return changed.wait_for(g, 10s, [&] { return added.count(host) > 0; });
  }
  bool WaitAddedCount(std::size_t n) {
    std::unique_lock g(lock);
    return changed.wait_for(g, 30s, [&] { return added.size() >= n; });
  }
  bool WaitRemoved(std::size_t n) {
    std::unique_lock g(lock);
    return changed.wait_for(g, 30s, [&] { return removed >= n; });
  }
};

T_NAS_INFO Server(int iteration, int n) {
  T_NAS_INFO info = quorvix::test::SampleNasInfo(kNasCmdAnnounce);
  char text[33];
  std::snprintf(text, sizeof text, "00:11:33:%02X:%02X:%02X", iteration & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
  quorvix::CopyTextField(info.szHostId, text);
  std::snprintf(text, sizeof text, "NAS-%03d-%03d", iteration, n);
  quorvix::CopyTextField(info.szServerName, text);
  // No interface has a link: the service probes no portal.
  for (auto& netif : info.tNetif) netif.dwFlags &= ~(3u << 12);
  return info;
}

// The service, the kernel and a peer playing the servers, for the whole run.
struct Rig {
  quorvix::test::TempDir dir;
  quorvix::test::ScopedEnv runtime{"QUORVIX_RUNTIME_DIR", dir / "run"};
  quorvix::test::ScopedEnv interfaces{"QUORVIX_INTERFACES", "lo"};
  quorvix::test::ScopedEnv service{"QUORVIX_BEACONRY", BesideMe("beaconry")};
  quorvix::test::FakeNas peer;
  Arrivals arrivals;
  quorvix::CNasKernel kernel;
  int iteration = 0;

  static std::string BesideMe(const std::string& name) {
    std::string dir;
    quorvix::platform::ExecutableDir(dir);
    return dir + "/" + name;
  }
  Rig() {
    kernel.SetNasInfoCallback(&Arrivals::OnNas, &arrivals);
    kernel.Initialize("kernelbench");
    peer.Start();
  }
  ~Rig() {
    const pid_t pid = kernel.GetServicePid();
    kernel.Uninitialize();
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

std::unique_ptr<Rig> g_rig;

Rig& TheRig() {
  if (!g_rig) g_rig = std::make_unique<Rig>();
  return *g_rig;
}

void Report(benchmark::State& state, std::vector<double>& latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p90_us"] = latencies[latencies.size() * 9 / 10];
  state.counters["max_us"] = latencies.back();
  state.counters["servers"] = static_cast<double>(latencies.size());
}

void AnnouncementToAdded(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.kernel.IsConnected()) {
    state.SkipWithError(("no service: " + rig.kernel.GetConnectError()).c_str());
    return;
  }
  const bool bBurst = state.range(0) != 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    const int it = ++rig.iteration;
    std::vector<T_NAS_INFO> fleet;
    for (int n = 0; n < kFleet; ++n) fleet.push_back(Server(it, n));
    std::vector<Clock::time_point> sent(kFleet);
    const std::size_t before = [&] {
      std::lock_guard g(rig.arrivals.lock);
      return rig.arrivals.added.size();
    }();
    const auto start = Clock::now();
    for (int n = 0; n < kFleet; ++n) {
      if (bBurst && n > 0) std::this_thread::sleep_until(start + n * kBurstPace);
      sent[static_cast<std::size_t>(n)] = Clock::now();
      rig.peer.Send(fleet[static_cast<std::size_t>(n)]);
      if (!bBurst && !rig.arrivals.WaitAdded(fleet[static_cast<std::size_t>(n)].szHostId)) {
        state.SkipWithError("an Added did not come");
        return;
      }
    }
    if (!rig.arrivals.WaitAddedCount(before + kFleet)) {
      state.SkipWithError("not every server was added");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    {
      std::lock_guard g(rig.arrivals.lock);
      for (int n = 0; n < kFleet; ++n) {
        const auto at = rig.arrivals.added.at(fleet[static_cast<std::size_t>(n)].szHostId);
        latencies.push_back(
            std::chrono::duration<double, std::micro>(at - sent[static_cast<std::size_t>(n)]).count());
      }
    }
    // Withdraw the fleet, so the next iteration's servers are new to a table of the same size.
    state.PauseTiming();
    std::size_t removed;
    {
      std::lock_guard g(rig.arrivals.lock);
      removed = rig.arrivals.removed;
    }
    for (T_NAS_INFO info : fleet) {
      info.byCommand = kNasCmdWithdraw;
      rig.peer.Send(info);
    }
    rig.arrivals.WaitRemoved(removed + kFleet);
    state.ResumeTiming();
  }
  Report(state, latencies);
}
BENCHMARK(AnnouncementToAdded)
    ->ArgName("burst")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  quorvix::test::RequireLab();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_rig.reset();
  return 0;
}
