// SPDX-License-Identifier: GPL-3.0-or-later
// testconsole: a console for tests, benchmarks and demos, driven by commands (arguments,
// or lines on standard input after "stdin"). It prints each record the service sends:
//   connected <service pid>
//   event <ms since start> <kind> <code> <host id or ->
//   ok <command> | timeout <command> | error <command>: <reason>
// Exit code 0, 1 when a wait timed out, 2 for bad usage or no service.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtimedir.h"
#include "protocol/nasinfo.h"
#include "protocol/textfield.h"
#include "tests/support/testconsole.h"

using namespace quorvix;
using Clock = std::chrono::steady_clock;

namespace {

// The help text printed for -h or --help; the command words listed here are the same ones main
// uses to split arguments into commands.
const char kUsage[] =
    "usage: testconsole [--title TEXT] [--patience SECONDS] [--pace RECORDS_PER_SECOND] COMMAND...\n"
    "  scan | goodbye | abandon | stdin\n"
    "  login HOST USER PASSWORD    a login check\n"
    "  wake MAC                    Wake-on-LAN\n"
    "  task KIND [HOST]            any task kind with an optional host id\n"
    "  wait-scan SECONDS           until the scan finished record\n"
    "  wait-added N SECONDS        until N distinct servers were added since the last scan\n"
    "  sleep MS\n"
    "  summary                     one JSON line about the last scan and the service\n"
    "--pace reads at most that many records a second, as a console busy with each one.\n"
    "The service is found in the runtime directory (QUORVIX_RUNTIME_DIR).\n";

// Turns commands into calls on the console and prints what the service sends. It keeps a cursor
// into the console's event list plus per-scan counters, which the scan command resets and summary
// reports.
class Driver {
 public:
  explicit Driver(test::TestConsole& console)
      : m_console(console), m_start(Clock::now()), m_scanAt(m_start) {}

  // Prints the records that arrived since the last call and counts them for the current scan
  // (only what is new is read: a flood brings hundreds of thousands).
  void PrintNew() {
    // EventsFrom copies only the events at index m_printed and later, so each record is printed
    // once. Advancing by the copy's size keeps the cursor in step even while more records arrive.
    const auto events = m_console.EventsFrom(m_printed);
    m_printed += events.size();
    for (const auto& e : events) {
      std::printf("event %lld %u %u %s\n",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(e.at - m_start).count()),
                  e.dwKind, e.dwCode, e.strHostId.empty() ? "-" : e.strHostId.c_str());
      // m_nAdded counts every added record, repeats included, while m_added keeps distinct host
      // ids: two added records for one server give added 2 and distinct_added 1.
      if (e.dwKind == ipc::kFeedbackNas && e.dwCode == ipc::kNasAdded) {
        ++m_nAdded;
        m_lastAdded = e.at;
        m_added.insert(e.strHostId);
      } else if (e.dwKind == ipc::kFeedbackScanFinished && !m_finished) {
        m_finished = e.at;
      }
    }
    std::fflush(stdout);
  }

  // Runs one command; false when it timed out or failed.
  bool Run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    // w[0] is the command itself, so n arguments need n + 1 words: login HOST USER PASSWORD has
    // four.
    auto need = [&](std::size_t n) {
      if (w.size() >= n + 1) return true;
      std::printf("error %s: needs %zu argument(s)\n", cmd.c_str(), n);
      return false;
    };
    // Send failures also land in ok, so a nonzero return from the console is printed as "timeout",
    // the same as an expired wait.
    bool ok = true;
    if (cmd == "scan") {
      PrintNew();  // what came before belongs to no scan
      m_scanAt = Clock::now();
      m_nAdded = 0;
      m_added.clear();
      m_finished.reset();
      ok = m_console.SendKind(ipc::kTaskScan) == 0;
    } else if (cmd == "goodbye") {
      ok = m_console.Goodbye() == 0;
    } else if (cmd == "abandon") {
      m_console.Abandon();
    } else if (cmd == "login") {
      if (!need(3)) return false;
      // The whole struct is zeroed first; then the three fields that take -1 and the login fields
      // are set. CopyTextField fills the fixed-size text fields.
      T_NAS_INFO info;
      std::memset(&info, 0, sizeof info);
      info.byCommand = kNasCmdRequest;
      info.dwUpdateMask = kNasUpdLogin;
      info.byPowerAction = -1;
      info.byRaidLevel = -1;
      info.bySleepSupport = -1;
      CopyTextField(info.szHostId, w[1]);
      CopyTextField(info.szUser, w[2]);
      CopyTextField(info.szPassword, w[3]);
      ok = m_console.SendInfo(ipc::kTaskLogin, info) == 0;
    } else if (cmd == "wake") {
      if (!need(1)) return false;
      ok = m_console.SendKind(ipc::kTaskWakeOnLan, w[1]) == 0;
    } else if (cmd == "task") {
      if (!need(1)) return false;
      // strtoul gives 0 for a kind that is not a number, so such a task is sent with kind 0.
      ok = m_console.SendKind(static_cast<std::uint32_t>(std::strtoul(w[1].c_str(), nullptr, 10)),
                              w.size() > 2 ? w[2] : "") == 0;
    } else if (cmd == "wait-scan") {
      if (!need(1)) return false;
      // m_finished is set by PrintNew, which WaitUntil calls before each check of this predicate.
      ok = WaitUntil(std::atof(w[1].c_str()), [&] { return m_finished.has_value(); });
    } else if (cmd == "wait-added") {
      if (!need(2)) return false;
      const std::size_t n = std::strtoul(w[1].c_str(), nullptr, 10);
      ok = WaitUntil(std::atof(w[2].c_str()), [&] { return m_added.size() >= n; });
    } else if (cmd == "sleep") {
      if (!need(1)) return false;
      // A predicate that never holds makes WaitUntil run until its deadline. Its false result is
      // ignored, so sleep always prints ok. The milliseconds are converted to the seconds
      // WaitUntil takes.
      WaitUntil(std::atof(w[1].c_str()) / 1000.0, [] { return false; });
    } else if (cmd == "summary") {
      // Printing first makes the counters include records that arrived before summary was asked
      // for.
      PrintNew();
      Summary();
    } else {
      std::printf("error %s: unknown command\n", cmd.c_str());
      return false;
    }
    // Records that came in during the command are printed before its result line, so the ok or
    // timeout line follows them.
    PrintNew();
    std::printf("%s %s\n", ok ? "ok" : "timeout", cmd.c_str());
    std::fflush(stdout);
    return ok;
  }

 private:
  template <typename Pred>
  bool WaitUntil(double seconds, Pred pred) {
    // Seconds are truncated to whole milliseconds: 2.5 gives 2500 ms, and 0.0004 gives 0, which
    // means a single check.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
      PrintNew();
      if (pred()) return true;
      if (Clock::now() >= deadline) return false;
      // Blocks until an event beyond the current count arrives or 100 ms pass. A new record wakes
      // the loop at once, and the deadline is still checked at least every 100 ms. The result is
      // ignored because the loop reads new events through PrintNew.
      m_console.WaitFor([](const test::FeedbackEvent&) { return true; }, std::chrono::milliseconds(100),
                        m_console.Size());
    }
  }

  // All times are reported in milliseconds since the last scan command.
  void Summary() const {
    auto ms = [&](Clock::time_point t) {
      return std::chrono::duration<double, std::milli>(t - m_scanAt).count();
    };
    const auto& finished = m_finished;
    // The service's own accounting, read while it still runs.
    const pid_t pid = m_console.servicePid();
    double cpuSeconds = -1;
    long peakKb = -1;
    {
      // In /proc/PID/stat the command name sits in parentheses and may contain spaces, so parsing
      // starts after the last ')' and its following space. The first word there is field 3, which
      // is why i starts at 3; fields 14 and 15 are user and system time in clock ticks.
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      if (close != std::string::npos) {
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
          if (i == 14) utime = std::stoull(field);
          if (i == 15) stime = std::stoull(field);
        }
        // Clock ticks become seconds through sysconf(_SC_CLK_TCK). cpuSeconds stays -1 only when
        // the stat text held no ')'.
        cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
      }
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      // VmHWM is the peak resident set size in kB. strtol parses the number after the
      // six-character prefix and skips the spaces before it.
      while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    // -1 marks a scan with no added record or no finished record. scan_at_ms is measured from
    // steady_clock's epoch, not from program start. connected is 1 while the notification
    // connection is open, checked without waiting.
    std::printf(
        "summary {\"added\": %zu, \"distinct_added\": %zu, \"ms_to_last_added\": %.1f, "
        "\"ms_to_scan_finished\": %.1f, "
        "\"scan_at_ms\": %.1f, \"service_pid\": %d, \"service_cpu_s\": %.2f, \"service_peak_kb\": %ld, "
        "\"connected\": %d}\n",
        m_nAdded, m_added.size(), m_nAdded ? ms(m_lastAdded) : -1.0, finished ? ms(*finished) : -1.0,
        std::chrono::duration<double, std::milli>(m_scanAt.time_since_epoch()).count(), static_cast<int>(pid),
        cpuSeconds, peakKb, m_console.WaitClosed(std::chrono::milliseconds(0)) ? 0 : 1);
  }

  test::TestConsole& m_console;
  Clock::time_point m_start;
  Clock::time_point m_scanAt;
  std::size_t m_printed = 0;
  // The current scan, from the records printed since it was asked for.
  std::size_t m_nAdded = 0;
  std::set<std::string> m_added;
  Clock::time_point m_lastAdded;
  std::optional<Clock::time_point> m_finished;
};

// Splits a line on whitespace. A blank line gives an empty vector, which the stdin loop skips.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "QUORVIX Vantorix test console";
  double patience = 15;
  double pace = 0;
  std::vector<std::vector<std::string>> commands;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option takes the next argument only when one exists; a trailing option word falls through
    // to the command branch.
    if (a == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (a == "--patience" && i + 1 < argc) {
      patience = std::atof(argv[++i]);
    } else if (a == "--pace" && i + 1 < argc) {
      pace = std::atof(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      // A command takes the arguments up to the next known command word.
      static const std::set<std::string> kWords = {"scan",       "goodbye", "abandon", "stdin",
                                                   "login",      "wake",    "task",    "wait-scan",
                                                   "wait-added", "sleep",   "summary"};
      // A known command word starts a new command and any other word joins the previous one, so
      // "wait-added 3 10 summary" becomes two commands. The first non-option word always starts a
      // command, even an unknown one, so Run can report it.
      if (kWords.count(a) != 0 || commands.empty()) {
        commands.push_back({a});
      } else {
        commands.back().push_back(a);
      }
    }
  }
  std::string dir, error;
  if (platform::RuntimeDir(dir, &error) != 0) {
    std::fprintf(stderr, "testconsole: %s\n", error.c_str());
    return 2;
  }
  test::TestConsole console;
  // Kind, code and host id are all this program prints: a long run keeps no record bytes.
  console.SetKeepRecords(false);
  console.SetPace(pace);
  // Patience in seconds is converted to milliseconds, truncated.
  const int rc =
      console.Connect(dir, title, std::chrono::milliseconds(static_cast<long long>(patience * 1000)));
  if (rc != 0) {
    // Connect returns a negative errno, so it is negated for strerror.
    std::fprintf(stderr, "testconsole: cannot connect to the service in %s: %s\n", dir.c_str(),
                 std::strerror(-rc));
    return 2;
  }
  std::printf("connected %d\n", static_cast<int>(console.servicePid()));
  std::fflush(stdout);
  Driver driver(console);
  int status = 0;
  for (const auto& c : commands) {
    // Commands run in order. Any one that fails or times out sets the exit status to 1, but the
    // later commands still run.
    if (c[0] != "stdin") {
      if (!driver.Run(c)) status = 1;
      continue;
    }
    // Interactive: print records as they come while waiting for the next line.
    std::string pending;
    for (;;) {
      driver.PrintNew();
      pollfd p{0, POLLIN, 0};
      // The 100 ms poll lets new records print while no input comes; a poll timeout or
      // interruption just loops.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[1024];
      const ssize_t n = ::read(0, buf, sizeof buf);
      // End of input or a read error ends stdin mode, and the next command, if there is one, runs.
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      // Each complete line is run; a partial line stays in pending until its newline arrives.
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        auto w = Words(pending.substr(0, nl));
        pending.erase(0, nl + 1);
        if (!w.empty() && !driver.Run(w)) status = 1;
      }
    }
  }
  // Prints the records that came after the last command.
  driver.PrintNew();
  return status;
}
