// fakefleet: N servers played by the test peer (FakeNas) until SIGTERM or SIGINT, or until
// the time is up; for benchmarks and demos when the simulator is not at hand.
//   fakefleet --count N [--seconds S]
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/fakenas.h"
#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

int main(int argc, char** argv) {
  int nCount = 10;
  double seconds = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) nCount = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  }
  if (nCount < 1 || nCount > 65535) {
    std::fprintf(stderr, "usage: fakefleet --count N (1..65535) [--seconds S]\n");
    return 2;
  }
  quorvix::test::FakeNas fleet;
  for (int n = 0; n < nCount; ++n) {
    T_NAS_INFO info = quorvix::test::SampleNasInfo(NAS_CMD_ANNOUNCE);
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
