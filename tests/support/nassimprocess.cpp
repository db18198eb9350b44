// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/nassimprocess.h"

#include <sys/wait.h>

#include <fstream>

namespace quorvix::test {

std::string NasSimProcess::Binary() {
  return BinPath("nas-sim");
}

// Quit clears m_bRunning, so after a test has called Quit itself no second "quit" is sent here;
// Stop still runs in every case.
NasSimProcess::~NasSimProcess() {
  if (m_bRunning) Quit(std::chrono::seconds(10));
  m_child.Stop();
}

// Only one fleet source reaches the command line, in the order inline JSON, file, count; with none
// of them and nCount 0, no fleet option is passed. vecArgs come after the generated options.
bool NasSimProcess::Start(const T_NASSIM_OPTIONS& options) {
  T_SPAWN_OPTIONS spawn;
  spawn.argv = {Binary()};
  if (!options.strFleetJson.empty()) {
    // The JSON file lives in m_dir, which lasts until this object is destroyed, so nas-sim can
    // read it for its whole run.
    m_dir.emplace();
    const std::string path = *m_dir / "fleet.json";
    std::ofstream(path) << options.strFleetJson;
    spawn.argv.insert(spawn.argv.end(), {"--fleet", path});
  } else if (!options.strFleetFile.empty()) {
    spawn.argv.insert(spawn.argv.end(), {"--fleet", options.strFleetFile});
  } else if (options.nCount > 0) {
    spawn.argv.insert(spawn.argv.end(), {"--count", std::to_string(options.nCount)});
  }
  if (!options.strInterfaces.empty())
    spawn.argv.insert(spawn.argv.end(), {"--interfaces", options.strInterfaces});
  if (options.wolPort) spawn.argv.insert(spawn.argv.end(), {"--wol-port", std::to_string(*options.wolPort)});
  spawn.argv.insert(spawn.argv.end(), options.vecArgs.begin(), options.vecArgs.end());
  spawn.env = options.env;
  spawn.bCaptureStderr = options.bCaptureStderr;
  if (!m_child.Start(spawn)) {
    m_strError = m_child.error();
    return false;
  }
  const std::optional<std::string> ready =
      m_child.WaitForLine(LineStartsWith("ready "), options.readyTimeout);
  if (!ready) {
    // A short wait for an exit status tells an early exit apart from a hang: an exit with code 2
    // gives "nas-sim ended with exit code 2 before it was ready".
    const std::optional<int> status = m_child.Wait(std::chrono::milliseconds(100));
    m_strError =
        status && WIFEXITED(*status)
            ? "nas-sim ended with exit code " + std::to_string(WEXITSTATUS(*status)) + " before it was ready"
            : "nas-sim did not say it was ready";
    m_child.Stop();
    return false;
  }
  m_strReady = *ready;
  m_bRunning = true;
  return true;
}

std::vector<std::string> NasSimProcess::Command(const std::string& line, std::chrono::milliseconds timeout) {
  std::vector<std::string> answer;
  if (!m_child.Write(line + "\n")) return {"error: nas-sim does not read commands"};
  // One deadline covers every answer line, so a multi-line answer still ends within timeout; the
  // remaining wait is clamped at zero.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::optional<std::string> l = m_child.ReadLine(std::max(left, std::chrono::milliseconds(0)));
    if (!l) {
      answer.emplace_back("error: no answer");
      return answer;
    }
    answer.push_back(*l);
    // rfind at position 0 is a prefix test: "ok 1" or "error: bad index" ends the answer, and any
    // other line is kept while reading goes on.
    if (l->rfind("ok", 0) == 0 || l->rfind("error:", 0) == 0) return answer;
  }
}

std::string NasSimProcess::Ask(const std::string& line, std::chrono::milliseconds timeout) {
  // Command never returns an empty vector, so back() always has a line.
  return Command(line, timeout).back();
}

int NasSimProcess::Quit(std::chrono::milliseconds timeout) {
  m_bRunning = false;
  m_child.Write("quit\n");
  const std::optional<int> status = m_child.Wait(timeout);
  if (!status) {
    m_child.Stop();
    return -1;
  }
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace quorvix::test
