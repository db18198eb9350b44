// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end scale run of nas-sim: a generated fleet answers one discovery request, and a raw
// receiver (a plain UDP socket on port 8888 that validates, unscrambles and parses every
// datagram, as the service's receive loop does) counts the distinct host ids it gets.
//
// Sends broadcast traffic, so it runs only in the network lab:
//   scripts/lab.sh -- build/release/bin/nassim_bench
//
// Per case: fleet size, the simulator's --pace (packets per second, 0 unpaced) and the
// receiver's SO_RCVBUF (0: the system default, as an ordinary client has it). Reported per
// request: the time from sending it to the last announcement (manual time), announcements
// received and lost, and the simulator's CPU time.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "protocol/nascodec.h"
#include "protocol/netif.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "protocol/textfield.h"
#include "protocol/transport.h"
#include "tests/support/labguard.h"
#include "tests/support/nassimprocess.h"

using namespace quorvix;  // the protocol library

namespace {

using Clock = std::chrono::steady_clock;

// utime + stime of a process, in milliseconds.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // fields 3..13
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class Receiver {
 public:
  explicit Receiver(int nRcvBuf) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (nRcvBuf > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &nRcvBuf, sizeof nRcvBuf);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kDiscoveryPort);
    m_bOk = ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    socklen_t len = sizeof m_nActualBuf;
    ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &m_nActualBuf, &len);
  }
  ~Receiver() { ::close(m_fd); }
  bool ok() const { return m_bOk; }
  int buffer() const { return m_nActualBuf; }

  void Drain() {
    uint8_t buf[2048];
    while (::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }

  // Announcements until nWanted distinct host ids came or nothing came for `quiet`; the time
  // of the last one.
  std::set<std::string> Collect(size_t nWanted, std::chrono::milliseconds quiet, Clock::time_point* pLast) {
    std::set<std::string> ids;
    alignas(8) uint8_t buf[kPacketMaxSize + 4];
    while (ids.size() < nWanted) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, int(quiet.count())) <= 0) break;
      const ssize_t n = ::recv(m_fd, buf, kPacketMaxSize, 0);
      int nLength = 0;
      if (n <= 0 || CheckDatagram(buf, size_t(n), &nLength) < 0 || UnscramblePacket(buf) < 0) continue;
      T_NAS_INFO info;
      if (ParsePacket(&info, buf) < 0 || info.byCommand != kNasCmdAnnounce) continue;
      ids.insert(std::string(ReadTextField(info.szHostId)));
      *pLast = Clock::now();
    }
    return ids;
  }

 private:
  int m_fd = -1;
  bool m_bOk = false;
  int m_nActualBuf = 0;
};

void BM_OneDiscoveryRequest(benchmark::State& state) {
  const int nCount = int(state.range(0));
  const int nPace = int(state.range(1));
  const int nRcvBuf = int(state.range(2));
  SetAllowedInterfaces(std::vector<std::string>{"lo"});
  Receiver receiver(nRcvBuf);
  if (!receiver.ok()) {
    state.SkipWithError("cannot bind UDP 8888");
    return;
  }
  quorvix::test::NasSimProcess sim;
  quorvix::test::T_NASSIM_OPTIONS options;
  options.nCount = nCount;
  options.wolPort = 0;
  options.vecArgs = {"--no-portals", "--pace", std::to_string(nPace)};
  if (!sim.Start(options)) {
    state.SkipWithError(sim.error().c_str());
    return;
  }
  double received = 0, lost = 0, cpu = 0;
  for (auto _ : state) {
    receiver.Drain();
    const double cpuBefore = CpuMs(sim.process().pid());
    const auto start = Clock::now();
    auto last = start;
    SendDiscovery(1);
    const auto ids = receiver.Collect(size_t(nCount), std::chrono::milliseconds(1500), &last);
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    // The simulator's CPU for this request, once it has sent everything.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cpu += CpuMs(sim.process().pid()) - cpuBefore;
    received += double(ids.size());
    lost += double(nCount) - double(ids.size());
  }
  const double n = double(state.iterations());
  state.counters["received"] = received / n;
  state.counters["lost"] = lost / n;
  state.counters["sim_cpu_ms"] = cpu / n;
  state.counters["rcvbuf"] = receiver.buffer();
}

// 0 as buffer: the system default (net.core.rmem_default), what a client gets unless it asks.
BENCHMARK(BM_OneDiscoveryRequest)
    ->ArgNames({"servers", "pace", "rcvbuf"})
    ->Args({1000, 0, 8 << 20})
    ->Args({1000, 0, 0})
    ->Args({1000, 5000, 0})
    ->Args({1000, 5000, 8 << 20})
    ->Args({1000, 10000, 0})
    ->Args({5000, 5000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  quorvix::test::RequireLab();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
