// SPDX-License-Identifier: GPL-3.0-or-later
// fakefleet: N servers played by the test peer (FakeNas) until SIGTERM or SIGINT, or until
// the time is up; for benchmarks and demos when the simulator is not at hand. It answers on
// every interface, so it runs only inside the network lab.
//   fakefleet --count N [--seconds S]
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/fakenas.h"
#include "tests/support/labguard.h"
#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

namespace {

const char kUsage[] =
    "usage: fakefleet [--count N] [--seconds S]\n"
    "Plays N servers (1..65535, default 10) that answer discovery requests on UDP 8888, for S\n"
    "seconds (default 600) or until SIGTERM/SIGINT; prints \"ready N\" once it listens.\n"
    "A test program: it runs only inside the network lab (scripts/lab.sh -- fakefleet ...).\n";

}  // namespace

int main(int argc, char** argv) {
  int nCount = 10;
  double seconds = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--count" && i + 1 < argc) {
      nCount = std::atoi(argv[++i]);
      continue;
    }
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
      continue;
    }
    std::fprintf(stderr, "fakefleet: unknown argument '%s'\n%s", argv[i], kUsage);
    return 2;
  }
  if (nCount < 1 || nCount > 65535) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  quorvix::test::RequireLab();
  quorvix::test::FakeNas fleet;
  for (int n = 0; n < nCount; ++n) {
    T_NAS_INFO info = quorvix::test::SampleNasInfo(kNasCmdAnnounce);
    char text[33];
    std::snprintf(text, sizeof text, "00:11:32:%02X:%02X:%02X", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    quorvix::CopyTextField(info.szHostId, text);
    std::snprintf(text, sizeof text, "NAS-%05d", n);
    quorvix::CopyTextField(info.szServerName, text);
    // Portals on the loopback that nobody serves: the probes fail fast.
    info.byHttps = 0;
    info.dwWebPort = 9;
    for (int i = 0; i < kNasMaxNetifs; ++i) info.tNetif[i].dwCurIpAddr = quorvix::test::Ipv4Word("127.0.0.2");
    fleet.AddServer(info);
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!fleet.Start()) {
    std::fprintf(stderr, "fakefleet: cannot bind the discovery port\n");
    return 1;
  }
  std::printf("ready %d\n", nCount);
  std::fflush(stdout);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  siginfo_t info;
  while (::sigtimedwait(&signals, &info, &ts) < 0 && errno == EINTR) {
  }
  return 0;
}
