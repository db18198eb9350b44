// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/integration/service/servicefixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/regstore.h"
#include "protocol/netif.h"
#include "tests/support/nassample.h"

namespace quorvix::test {

// Formats only the low 16 bits of n into the last two octets, so n = 300 (0x012C) gives
// "00:11:32:00:01:2C", and n and n + 65536 give the same host id; the 17 characters plus the
// terminator fit the 20-byte buffer.
std::string HostOf(int n) {
  char text[20];
  std::snprintf(text, sizeof text, "00:11:32:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

// The whole record is zeroed first, so every field not set below, and the tail of every text
// field, is zero.
T_NAS_INFO MakeServer(int n, int webPort) {
  T_NAS_INFO info;
  std::memset(&info, 0, sizeof info);
  info.byCommand = kNasCmdAnnounce;
  info.byNetifCount = 3;
  info.byInitialized = 1;
  info.byPowerAction = -1;
  info.byRaidLevel = -1;
  info.bySleepSupport = -1;
  info.dwWebPort = static_cast<std::uint32_t>(webPort);
  CopyTextField(info.szHostId, HostOf(n).c_str());
  CopyTextField(info.szModel, "TS-X64U");
  // The same buffer is reused in the loop for the interface names "LAN1" to "LAN3".
  char name[33];
  std::snprintf(name, sizeof name, "NAS-%d", n);
  CopyTextField(info.szServerName, name);
  const char* addrs[3] = {"127.0.0.1", "127.0.0.3", "127.0.0.4"};
  for (int i = 0; i < 3; ++i) {
    T_NAS_NETIF& nif = info.tNetif[i];
    // Puts the interface index in bits 4 and up and sets bit 12 only on the first two interfaces:
    // i = 1 gives 0x10 | 0x1000 = 0x1010, and i = 2 gives just 0x20.
    nif.dwFlags = static_cast<std::uint32_t>(i) << 4 | (i < 2 ? 1u << 12 : 0u);
    nif.dwCurIpAddr = Ipv4Word(addrs[i]);
    nif.dwIpAddr = nif.dwCurIpAddr;
    nif.dwNetmask = Ipv4Word("255.0.0.0");
    std::snprintf(name, sizeof name, "LAN%d", i + 1);
    CopyTextField(nif.szName, name);
  }
  return info;
}

// Binds to loopback with port 0 so the kernel picks a free port, which getsockname then reads back
// into m_port; that is why "{port}" can only be filled in after the bind.
TinyPortal::TinyPortal(int status, std::string location) : m_status(status), m_location(std::move(location)) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(m_fd, 16);
  socklen_t len = sizeof sa;
  ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
  m_port = ntohs(sa.sin_port);
  if (auto at = m_location.find("{port}"); at != std::string::npos)
    m_location.replace(at, 6, std::to_string(m_port));
  // The thread serves one connection at a time and closes it after a single reply, so each request
  // needs a new connection.
  m_thread = std::thread([this] {
    while (!m_bStop) {
      pollfd p{m_fd, POLLIN, 0};
      // The 50 ms poll bounds how long the destructor waits for the thread to notice m_bStop.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      char buf[4096];
      ssize_t got = 0;
      pollfd q{c, POLLIN, 0};
      // Waits at most 2 s for the request and reads it once. One byte is kept free for the
      // terminator so strncmp never runs past the data, and a silent or failed read leaves an
      // empty string, which is not the root.
      if (::poll(&q, 1, 2000) > 0) got = ::recv(c, buf, sizeof buf - 1, 0);
      buf[got > 0 ? got : 0] = '\0';
      // With a location, the root redirects there and every other path answers 200.
      const bool bRoot = std::strncmp(buf, "GET / ", 6) == 0;
      // Without a location, every request gets m_status; with one, "GET / " gets m_status plus the
      // Location header, and every other request gets 200.
      const int status = m_location.empty() || bRoot ? m_status : 200;
      const std::string where = m_location.empty() || !bRoot ? "" : "Location: " + m_location + "\r\n";
      char reply[512];
      const int n = std::snprintf(reply, sizeof reply,
                                  "HTTP/1.1 %d Status\r\n%sContent-Length: 0\r\nConnection: close\r\n\r\n",
                                  status, where.c_str());
      // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the test process.
      [[maybe_unused]] auto sent = ::send(c, reply, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      ::close(c);
    }
  });
}

// The stop flag is set and the thread joined before the socket is closed, so the thread never
// polls or accepts on a closed descriptor.
TinyPortal::~TinyPortal() {
  m_bStop = true;
  m_thread.join();
  ::close(m_fd);
}

void ServiceTest::SetUp() {
  // What this process sends stays on the loopback, like the service's.
  SetAllowedInterfaces(std::vector<std::string>{"lo"});
}

void ServiceTest::TearDown() {
  m_console.Abandon();
  m_service.Kill(SIGTERM);
  // A clean end: every thread joined, nothing leaked, no sanitizer report (which would
  // change the exit status).
  if (m_service.pid() > 0) {
    // Allows up to 30 s for shutdown; a timeout yields no status and fails the test here.
    auto status = m_service.Wait(30s);
    ASSERT_TRUE(status) << "beaconry did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "beaconry ended with status " << *status;
  }
}

void ServiceTest::StartService(const std::map<std::string, std::string>& extra) {
  // These defaults are laid over the test's own environment by ChildProcess::Start, and entries
  // from extra replace defaults with the same name.
  std::map<std::string, std::string> env = {
      {"QUORVIX_RUNTIME_DIR", RunDir()},
      {"QUORVIX_INTERFACES", "lo"},
      {"QUORVIX_TRACE", m_dir.path() + "/trace.log"},
      {"QUORVIX_WOL_PORT", std::to_string(WolPort())},
  };
  for (const auto& [k, v] : extra) env[k] = v;
  T_SPAWN_OPTIONS options;
  options.argv = {BinPath("beaconry")};
  // An empty value becomes nullopt, which removes the variable from the child's environment, so
  // {"QUORVIX_INTERFACES", ""} unsets it instead of setting it empty.
  for (const auto& [k, v] : env) options.env.emplace_back(k, v.empty() ? std::nullopt : std::optional(v));
  ASSERT_TRUE(m_service.Start(options)) << m_service.error();
}

void ServiceTest::ConnectConsole() {
  // Connect returns 0 on success; the test then waits until the service has registered this very
  // process.
  ASSERT_EQ(m_console.Connect(RunDir()), 0);
  ASSERT_TRUE(WaitRegistered(::getpid()));
}

bool ServiceTest::WaitRegistered(int pid) const {
  // The hello is handled once the console is registered.
  for (int i = 0; i < 200 && !DisplayName(pid); ++i) std::this_thread::sleep_for(25ms);
  return DisplayName(pid).has_value();
}

std::string ServiceTest::TraceText() const {
  // The whole file is reread on every call; while it does not exist yet, the text is empty.
  std::ifstream in(m_dir.path() + "/trace.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServiceTest::WaitTrace(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The trace is checked before the clock, so even a zero timeout makes one check; after that it
  // polls every 50 ms.
  for (;;) {
    if (TraceText().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

std::unique_ptr<ChildProcess> ServiceTest::StartConsoleProcess(const std::vector<std::string>& commands,
                                                               const std::string& title) {
  auto p = std::make_unique<ChildProcess>();
  T_SPAWN_OPTIONS options;
  options.argv = {BinPath("testconsole"), "--title", title};
  options.argv.insert(options.argv.end(), commands.begin(), commands.end());
  // Only the runtime directory is set; everything else comes from the test's environment.
  options.env = {{"QUORVIX_RUNTIME_DIR", RunDir()}};
  // EXPECT rather than ASSERT because the function returns a value; the process object is returned
  // even when Start failed.
  EXPECT_TRUE(p->Start(options)) << p->error();
  return p;
}

std::vector<std::string> ServiceTest::DrainConsole(ChildProcess& console) const {
  std::vector<std::string> lines;
  // The sleep command acts as a marker: its "ok sleep" answer comes after every line the console
  // printed for earlier commands.
  if (!console.Write("sleep 300\n")) return lines;
  // Each line may take up to 10 s; a timeout, or the end of output before the marker, throws away
  // what was collected and returns empty.
  while (auto line = console.ReadLine(10s)) {
    lines.push_back(*line);
    if (line->rfind("ok sleep", 0) == 0) return lines;
  }
  return {};
}

std::optional<std::string> ServiceTest::DisplayName(int pid) const {
  platform::RegKey root, key;
  // Each failing step (store root, the pid's key, the value) yields nothing, so a console without
  // a DisplayName reads as absent.
  if (platform::RegKey::OpenRoot(RunDir(), root) != 0) return std::nullopt;
  const std::string path =
      std::string("SOFTWARE\\QUORVIX\\Beaconry\\Runtime Environment\\") + std::to_string(pid);
  if (root.OpenSubkey(path, key) != 0) return std::nullopt;
  std::string value;
  if (key.GetString("DisplayName", value) != 0) return std::nullopt;
  return value;
}

std::vector<std::string> ServiceTest::RegisteredConsoles() const {
  std::vector<std::string> names;
  platform::RegKey root, key;
  if (platform::RegKey::OpenRoot(RunDir(), root) != 0) return names;
  if (root.OpenSubkey("SOFTWARE\\QUORVIX\\Beaconry\\Runtime Environment", key) != 0) return names;
  // Returns the names of the runtime key's subkeys, the same keys DisplayName looks up by pid; the
  // result is empty when the store or key cannot be opened.
  key.EnumSubkeys(names);
  return names;
}

}  // namespace quorvix::test
