// SPDX-License-Identifier: GPL-3.0-or-later
// barereceiver: the floor for the service's scale run. It only receives discovery
// datagrams, checks, unscrambles and parses them, exactly as the service's receive path
// does before any table work, and makes one plain HTTP GET to each announced portal (one
// reused libcurl handle, no certificate check), the work of the service's probes; and
// reports what that cost.
//   barereceiver [--seconds S] [--quiet-ms MS]
// Ends S seconds after it started, or MS milliseconds after the last announcement once one
// came; prints one JSON line.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "protocol/transport.h"

using namespace quorvix;  // the protocol library

int main(int argc, char** argv) {
  double seconds = 60;
  int quietMs = 3000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--quiet-ms") == 0) quietMs = std::atoi(argv[i + 1]);
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // The same receive buffer the service asks for.
  const int size = 8 * 1024 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kDiscoveryPort);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::perror("barereceiver: bind");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  Clock::time_point first{}, last{};
  std::size_t nDatagrams = 0, nAnnouncements = 0, nBad = 0;
  std::set<std::string> hosts;
  std::vector<std::string> portals;
  alignas(8) std::uint8_t buf[kPacketMaxSize + 4];
  for (;;) {
    const auto now = Clock::now();
    if (now >= end) break;
    if (nAnnouncements > 0 && now - last >= std::chrono::milliseconds(quietMs)) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, kPacketMaxSize, 0);
    if (n <= 0) continue;
    ++nDatagrams;
    int nLength = 0;
    T_NAS_INFO info;
    if (CheckDatagram(buf, static_cast<std::size_t>(n), &nLength) != 0 || UnscramblePacket(buf) != 0 ||
        ParsePacket(&info, buf) < 0) {
      ++nBad;
      continue;
    }
    if (info.byCommand != kNasCmdAnnounce) continue;
    if (nAnnouncements++ == 0) first = Clock::now();
    last = Clock::now();
    if (!hosts.insert(info.szHostId).second) continue;
    for (int i = 0; i < info.byNetifCount && i < kNasMaxNetifs; ++i) {
      if ((info.tNetif[i].dwFlags & 0x3000) == 0 || info.tNetif[i].dwCurIpAddr == 0) continue;
      char dotted[INET_ADDRSTRLEN];
      in_addr a{};
      a.s_addr = info.tNetif[i].dwCurIpAddr;
      inet_ntop(AF_INET, &a, dotted, sizeof dotted);
      portals.push_back(std::string(info.byHttps ? "https" : "http") + "://" + dotted + ":" +
                        std::to_string(info.dwWebPort));
    }
  }
  // The probes' work, after the burst so that it does not slow the receiving.
  std::size_t nAnswered = 0;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (CURL* c = curl_easy_init()) {
    for (const std::string& url : portals) {
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
      curl_easy_setopt(
          c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
      if (curl_easy_perform(c) == CURLE_OK) ++nAnswered;
    }
    curl_easy_cleanup(c);
  }
  curl_global_cleanup();
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::printf(
      "bare {\"datagrams\": %zu, \"announcements\": %zu, \"distinct\": %zu, \"bad\": %zu, "
      "\"ms_first_to_last\": %.1f, \"last_at_ms\": %.1f, \"cpu_s\": %.3f, \"peak_kb\": %ld, \"portals\": "
      "%zu, "
      "\"answered\": %zu}\n",
      nDatagrams, nAnnouncements, hosts.size(), nBad,
      nAnnouncements ? std::chrono::duration<double, std::milli>(last - first).count() : -1.0,
      std::chrono::duration<double, std::milli>(last.time_since_epoch()).count(), cpu, ru.ru_maxrss,
      portals.size(), nAnswered);
  return 0;
}
