// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/smbserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;

constexpr char kUidWrapper[] = "/usr/lib/x86_64-linux-gnu/libuid_wrapper.so";

// smbd insists on root: a normal user's test runs it (and smbpasswd) under uid_wrapper, as
// Samba's own test suite does.
std::vector<std::string> AsRoot(std::vector<std::string> argv) {
  // Under euid 0, the first line of uid_map ("inner outer count") shows whether this root is the
  // host's root; outer 0 means it is, and argv is used as it stands. Root inside a user namespace,
  // an unreadable map or any other uid falls through to uid_wrapper.
  if (::geteuid() == 0 && ::access("/proc/self/uid_map", R_OK) == 0) {
    std::ifstream map("/proc/self/uid_map");
    unsigned inner = 0, outer = 0, count = 0;
    map >> inner >> outer >> count;
    if (outer == 0) return argv;  // real root
  }
  // For argv {"smbd", "-s", conf} this gives env LD_PRELOAD=<kUidWrapper> UID_WRAPPER=1
  // UID_WRAPPER_ROOT=1 smbd -s conf.
  std::vector<std::string> wrapped = {"env", std::string("LD_PRELOAD=") + kUidWrapper, "UID_WRAPPER=1",
                                      "UID_WRAPPER_ROOT=1"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Whether a socket listens on the address and port, read from /proc/net/tcp: a test connection
// that smbd sees while it is still starting makes it end.
bool Listens(const std::string& address, int port) {
  in_addr addr{};
  ::inet_pton(AF_INET, address.c_str(), &addr);
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", addr.s_addr, port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remote, state;
    fields >> slot >> localAddress >> remote >> state;
    // Only a local address in the listening state counts; the remote address is read and ignored.
    if (localAddress == local && state == "0A") return true;
  }
  return false;
}

}  // namespace

SmbServer::~SmbServer() {
  m_smbd.Stop(2s);
}

std::string SmbServer::SharePath(const std::string& share) const {
  return *m_dir / ("shares/" + share);
}

bool SmbServer::Start(const std::string& address) {
  m_dir = std::make_unique<TempDir>();
  ::chmod(m_dir->path().c_str(), 0755);
  const T_RUN_RESULT ip = RunProgram({"ip", "addr", "add", address + "/8", "dev", "lo"}, 5s);
  // An address already present on lo is not an error, so Start can run again on the same host.
  if (ip.nExitCode != 0 && ip.strErr.find("File exists") == std::string::npos) {
    m_strError = "ip addr add: " + ip.strErr + ip.strError;
    return false;
  }
  const std::string& d = m_dir->path();
  // mkdir's mode is narrowed by the umask, so the chmod that follows is what makes each directory
  // 0777; private is then closed to 0700.
  for (const char* sub : {"lock", "state", "cache", "private", "pid", "ncalrpc", "shares", "shares/Public",
                          "shares/Media", "shares/Secret", "shares/Admin", "shares/Printer"}) {
    ::mkdir((d + "/" + sub).c_str(), 0777);
    ::chmod((d + "/" + sub).c_str(), 0777);
  }
  ::chmod((d + "/private").c_str(), 0700);
  std::ofstream(SharePath("Public") + "/readme.txt") << kSmbReadme;
  const passwd* pw = ::getpwuid(::geteuid());
  // With no passwd entry for the effective uid, the name root is used.
  const std::string unixUser = pw ? pw->pw_name : "root";
  // The username map points both SMB account names at this one Unix user.
  std::ofstream(d + "/users.map") << unixUser << " = " << kSmbUser << " " << kSmbOtherUser << "\n";
  const std::string conf = d + "/smb.conf";
  std::ofstream(conf) << "[global]\n"
                      << "  netbios name = LABNAS\n  workgroup = WORKGROUP\n"
                      << "  server role = standalone server\n"
                      << "  interfaces = " << address << "\n  bind interfaces only = yes\n"
                      << "  smb ports = 445\n  disable netbios = yes\n"
                      << "  lock directory = " << d << "/lock\n  state directory = " << d << "/state\n"
                      << "  cache directory = " << d << "/cache\n  private dir = " << d << "/private\n"
                      << "  pid directory = " << d << "/pid\n  ncalrpc dir = " << d << "/ncalrpc\n"
                      << "  passdb backend = tdbsam:" << d << "/private/passdb.tdb\n"
                      << "  username map = " << d << "/users.map\n"
                      << "  map to guest = never\n  load printers = no\n  printing = bsd\n"
                      << "  printcap name = /dev/null\n  log level = 0\n"
                      << "[Public]\n  path = " << SharePath("Public") << "\n  read only = no\n"
                      << "[Media]\n  path = " << SharePath("Media") << "\n"
                      << "[Secret]\n  path = " << SharePath("Secret") << "\n  valid users = nobody\n"
                      << "[Admin$]\n  path = " << SharePath("Admin") << "\n"
                      << "[Printer]\n  path = " << SharePath("Printer") << "\n  printable = yes\n";
  // smbpasswd -s reads the password and its confirmation as two lines from standard input.
  const std::string pass = std::string(kSmbPassword) + "\n" + kSmbPassword + "\n";
  const T_RUN_RESULT add = RunProgram(AsRoot({"smbpasswd", "-c", conf, "-s", "-a", unixUser}), 20s, pass);
  if (add.nExitCode != 0) {
    m_strError = "smbpasswd: " + add.strOut + add.strErr + add.strError;
    return false;
  }
  // Inside sh -c, $0 is "setsid" and "$@" the smbd command line, so the shell replaces itself with
  // setsid /usr/sbin/smbd ... reading standard input from /dev/null.
  T_SPAWN_OPTIONS options;
  // Standard input from /dev/null: on a socket smbd would serve it as one inetd connection and
  // end. A session of its own: smbd signals its whole process group when it ends, which must
  // not be the test's.
  options.argv = AsRoot({"sh", "-c", "exec \"$0\" \"$@\" </dev/null", "setsid", "/usr/sbin/smbd",
                         "--foreground", "--no-process-group", "--debug-stdout", "-s", conf});
  // Standard output carries smbd's log (--debug-stdout), which is appended to the error message
  // below.
  options.bCaptureStdout = true;
  if (!m_smbd.Start(options)) {
    m_strError = "smbd: " + m_smbd.error();
    return false;
  }
  // At most 200 checks 50 ms apart, about ten seconds; the loop ends early once smbd has exited.
  for (int i = 0; i < 200; ++i) {
    if (Listens(address, 445)) return true;
    if (!m_smbd.Running()) break;
    std::this_thread::sleep_for(50ms);
  }
  // Each further log line is appended, each read waiting up to 100 ms.
  m_strError = "smbd does not accept connections on " + address + ":445";
  while (auto line = m_smbd.ReadLine(100ms)) m_strError += "\n  " + *line;
  return false;
}

std::unique_ptr<ChildProcess> StartSessionBus(const std::string& home, std::string* error) {
  // Each directory is created 0700 under home, and an existing one is kept. The variables are set
  // before the daemon starts, so it inherits them.
  const std::vector<std::pair<std::string, std::string>> dirs = {{"HOME", home},
                                                                 {"XDG_CONFIG_HOME", home + "/config"},
                                                                 {"XDG_DATA_HOME", home + "/data"},
                                                                 {"XDG_CACHE_HOME", home + "/cache"},
                                                                 {"XDG_RUNTIME_DIR", home + "/run"}};
  for (const auto& [name, value] : dirs) {
    ::mkdir(value.c_str(), 0700);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::setenv("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1", 1);
  ::setenv("GVFS_DISABLE_FUSE", "1", 1);
  auto bus = std::make_unique<ChildProcess>();
  T_SPAWN_OPTIONS options;
  // --print-address=1 writes the bus address to standard output, which is read as the first line
  // below.
  options.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
  if (!bus->Start(options)) {
    if (error) *error = "dbus-daemon: " + bus->error();
    return nullptr;
  }
  const auto address = bus->ReadLine(10s);
  // DBUS_SESSION_BUS_ADDRESS is set only once a non-empty address has been read, so a failed start
  // leaves this process's bus setting as it was.
  if (!address || address->empty()) {
    if (error) *error = "dbus-daemon gave no address";
    return nullptr;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  return bus;
}

}  // namespace quorvix::test
