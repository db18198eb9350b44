// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/controlchannel.h"

#include <json/reader.h>
#include <json/writer.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tools/nas-sim/accountstore.h"
#include "tools/nas-sim/fleetfile.h"
#include "tools/nas-sim/sendqueue.h"

namespace quorvix::nassim {
namespace {

// This is the longest partial line RunControlLoop keeps buffered. Longer input is reported once
// and skipped up to its next newline.
constexpr size_t kMaxLine = 64 * 1024;

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view* pRest) {
  // Blanks before and after the word are consumed, so *pRest starts at the next word. "  set 2 x"
  // yields "set" and leaves "2 x".
  std::string_view& rest = *pRest;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  const size_t end = rest.find_first_of(" \t");
  const std::string_view word = rest.substr(0, end);
  // When no blank follows the word, nothing is left.
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return word;
}

// JSON is written without indentation and with non-ASCII text as UTF-8 rather than escapes, so
// each answer fits on one output line.
std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, v);
}

// A value as JSON when it is JSON ("true", "8192", "[1,2]", "\"x\""), else as a text.
Json::Value ParseValue(std::string_view text) {
  // With failIfExtra, "8192 x" becomes the text "8192 x" rather than the number 8192. "true"
  // becomes a boolean and "hello" a text. An empty value skips parsing and becomes the empty text.
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["stackLimit"] = kMaxJsonDepth;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value v;
  std::string errors;
  try {
    if (!text.empty() && reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return v;
  } catch (const std::exception&) {
    // Too deep to be JSON for us (the depth limit is reported by throwing): a text then.
  }
  return Json::Value(std::string(text));
}

}  // namespace

CControlChannel::CControlChannel(CFleetState* pFleet, const CSendQueue* pSender,
                                 const CAccountStore* pAccounts)
    : m_pFleet(pFleet), m_pSender(pSender), m_pAccounts(pAccounts) {}

const char* CControlChannel::CommandHelp() {
  return "  status                       counts of servers by state, packets sent\n"
         "  list                         one line per server: index, host id, state, name\n"
         "  get SERVER [MEMBER]          the server (or one member) as JSON, with a \"runtime\" member\n"
         "  rename SERVER NAME           a new server name (the rest of the line)\n"
         "  set SERVER MEMBER VALUE      one member of the server's fleet-file form, e.g.\n"
         "                               set 2 memoryMB 8192, set 0 behaviour.silent true,\n"
         "                               set 1 interfaces.0.link false; VALUE is JSON or plain text\n"
         "  announce SERVER|all          announce now (a server that is away comes back)\n"
         "  withdraw SERVER|all          send a withdrawal and stay away until announced or woken\n"
         "  silent SERVER|all on|off     stop or resume all discovery traffic (the portal still serves)\n"
         "  accounts                     one JSON line per online account (no password)\n"
         "  resets                       the password-reset requests: e-mail and language\n"
         "  quit                         withdraw the servers and end\n"
         "SERVER is an index from 0 or a host id. rename and set do not announce by themselves.\n";
}

std::vector<std::string> CControlChannel::Execute(std::string_view line, bool* pQuit) {
  // Trailing CR, LF and blanks are dropped, so commands typed on a CRLF terminal still match.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
  std::string_view rest = line;
  const std::string_view command = NextWord(&rest);
  // A blank line or a # comment gets no answer at all, not even "ok".
  if (command.empty() || command.front() == '#') return {};
  const auto error = [](const std::string& text) { return std::vector<std::string>{"error: " + text}; };

  if (command == "quit") {
    *pQuit = true;
    return {"ok bye"};
  }
  if (command == "help") {
    std::vector<std::string> out;
    // The help text is split at its newlines. The final newline leaves an empty remainder, which
    // ends the loop without adding a blank line.
    std::string_view help = CommandHelp();
    while (!help.empty()) {
      const size_t nl = help.find('\n');
      out.emplace_back(help.substr(0, nl));
      help = nl == std::string_view::npos ? std::string_view() : help.substr(nl + 1);
    }
    out.emplace_back("ok");
    return out;
  }
  if (command == "status") {
    std::string text = "ok " + m_pFleet->StatusLine();
    // The sender is optional. Without one, the sent count is left out.
    if (m_pSender) text += " sent=" + std::to_string(m_pSender->PacketsSent());
    return {text};
  }
  if (command == "list") {
    std::vector<std::string> out;
    // Each line reads "server <index> <host id> <power>[,silent] <name>", followed by "ok
    // <count>".
    for (int n = 0; n < m_pFleet->Count(); ++n) {
      const Json::Value d = m_pFleet->Describe(n);
      out.push_back("server " + std::to_string(n) + " " + d["hostId"].asString() + " " +
                    d["runtime"]["power"].asString() +
                    (d["behaviour"]["silent"].asBool() ? ",silent " : " ") + d["name"].asString());
    }
    out.push_back("ok " + std::to_string(m_pFleet->Count()));
    return out;
  }

  // Without an account store, these two words fall through to the unknown-command error, since
  // they are not in kPerServer.
  if ((command == "accounts" || command == "resets") && m_pAccounts) {
    std::vector<std::string> out;
    if (command == "accounts") {
      for (const T_ONLINE_ACCOUNT& a : m_pAccounts->Accounts())
        out.push_back("account " + Compact(OnlineAccountToJson(a, false)));
    } else {
      for (const CAccountStore::T_RESET& r : m_pAccounts->Resets()) {
        Json::Value v(Json::objectValue);
        v["email"] = r.strEmail;
        v["language"] = r.strLanguage;
        out.push_back("reset " + Compact(v));
      }
    }
    // The count is taken before "ok" is appended, so it equals the number of listed lines.
    out.push_back("ok " + std::to_string(out.size()));
    return out;
  }

  // Only these commands take a server selector. Any other word is refused before a selector is
  // read.
  static constexpr std::string_view kPerServer[] = {"get", "rename", "set", "announce", "withdraw", "silent"};
  if (std::find(std::begin(kPerServer), std::end(kPerServer), command) == std::end(kPerServer))
    return error("unknown command '" + std::string(command) + "' (try help)");
  const std::string_view selector = NextWord(&rest);
  if (selector.empty())
    return error(std::string(command) + ": which server? (an index from 0, a host id or all)");
  std::vector<int> servers;
  // "all" expands only for announce, withdraw and silent. For get, rename and set it is passed to
  // FindServer like any other selector.
  const bool bAllowAll = command == "announce" || command == "withdraw" || command == "silent";
  if (selector == "all" && bAllowAll) {
    for (int n = 0; n < m_pFleet->Count(); ++n) servers.push_back(n);
  } else {
    const int n = m_pFleet->FindServer(selector);
    if (n < 0)
      return error("no server '" + std::string(selector) + "' (0.." + std::to_string(m_pFleet->Count() - 1) +
                   " or a host id)");
    servers.push_back(n);
  }
  // For a single selector, servers holds exactly one index, and that index is used by get, rename
  // and set.
  const int n = servers.front();
  std::string why;

  // The optional path is dot-separated. Digits index an array and other parts name object members,
  // so "interfaces.0.link" goes to member interfaces, then element 0, then member link.
  if (command == "get") {
    Json::Value v = m_pFleet->Describe(n);
    std::string_view path = NextWord(&rest);
    while (!path.empty()) {
      const size_t dot = path.find('.');
      const std::string part(path.substr(0, dot));
      path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
      if (v.isArray()) {
        char* end = nullptr;
        // An array step must be all decimal digits (the end pointer must reach the terminator) and
        // below the array's size.
        const unsigned long i = std::strtoul(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || i >= v.size()) return error("no element '" + part + "'");
        // The element is copied into a temporary before v is overwritten, because it lives inside
        // v.
        v = Json::Value(v[Json::ArrayIndex(i)]);
      } else if (v.isObject() && v.isMember(part)) {
        v = Json::Value(v[part]);
      } else {
        return error("no member '" + part + "'");
      }
    }
    return {"ok " + Compact(v)};
  }
  if (command == "rename") {
    // The name is the whole rest of the line, blanks included.
    if (rest.empty()) return error("rename: the new name is missing");
    if (!m_pFleet->Rename(n, std::string(rest), &why)) return error(why);
    return {"ok"};
  }
  if (command == "set") {
    const std::string_view member = NextWord(&rest);
    if (member.empty() || rest.empty()) return error("set: usage is set SERVER MEMBER VALUE");
    // VALUE is everything after the member name, interpreted by ParseValue.
    if (!m_pFleet->SetMember(n, std::string(member), ParseValue(rest), &why)) return error(why);
    return {"ok"};
  }
  // With "all", failures are only left out of the "ok N" count. With a single server, its reason
  // is returned as an error.
  if (command == "announce" || command == "withdraw") {
    int nDone = 0;
    for (int k : servers) {
      const bool ok = command == "announce" ? m_pFleet->Announce(k, &why) : m_pFleet->Withdraw(k, &why);
      if (ok) ++nDone;
      if (!ok && servers.size() == 1) return error(why);
    }
    return {"ok " + std::to_string(nDone)};
  }
  if (command == "silent") {
    const std::string_view onoff = NextWord(&rest);
    if (onoff != "on" && onoff != "off") return error("silent: say on or off");
    // The switch is applied to each selected server, and no per-server failure is reported.
    for (int k : servers) m_pFleet->SetSilent(k, onoff == "on");
    return {"ok"};
  }
  return error("unknown command '" + std::string(command) + "'");
}

// The loop waits on both descriptors, reads what is available, executes each complete line in
// order, and keeps the unfinished tail for the next read.
bool RunControlLoop(int fdIn, int fdStop, std::FILE* out, CControlChannel* pChannel) {
  std::string pending;
  bool bDiscarding = false;  // inside a line that was too long
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{fdIn, POLLIN, 0}, {fdStop, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The stop descriptor is tested before input, so a stop signal ends the loop even while
    // commands are waiting.
    if (fds[1].revents & POLLIN) return false;
    // POLLHUP and POLLERR are accepted too, so the following read() can report the end or the
    // error and the loop returns.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(fdIn, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A zero read means end of input. Any read error other than EINTR or EAGAIN also ends the
    // loop.
    if (n <= 0) return false;  // end of input: the simulator keeps running without commands
    pending.append(buf, size_t(n));
    size_t start = 0;
    // start moves past each newline, so every complete line in the buffer runs once.
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      // This newline ends a line that was already reported as too long, so its last part is
      // skipped instead of being executed.
      if (bDiscarding) {
        bDiscarding = false;
        continue;
      }
      bool bQuit = false;
      for (const std::string& answer :
           pChannel->Execute(std::string_view(pending).substr(start, nl - start), &bQuit))
        std::fprintf(out, "%s\n", answer.c_str());
      // Output is flushed after every command, so a process driving the channel sees each answer
      // at once.
      std::fflush(out);
      if (bQuit) return true;
    }
    // Only the incomplete tail after the last newline stays buffered.
    pending.erase(0, start);
    // An unfinished line over kMaxLine is reported and its bytes dropped. Bytes that arrive before
    // its newline are buffered and then skipped at that newline. If they again exceed kMaxLine,
    // the error is printed again.
    if (pending.size() > kMaxLine) {
      std::fprintf(out, "error: a command line is longer than %zu bytes\n", kMaxLine);
      std::fflush(out);
      pending.clear();
      bDiscarding = true;
    }
  }
}

}  // namespace quorvix::nassim
