// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/smbconnections.h"

#include <fstream>
#include <sstream>

#include "common/shares/giocontext.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

// Returns -1 for anything but a hexadecimal digit, in either letter case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%hh" becomes one byte ("%41" gives 'A'); a '%' without two hex digits after it is copied
// as it is.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// ASCII letters only: other bytes, including UTF-8 ones, must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The user part of "DOMAIN;user", "DOMAIN\user" or "user".
std::string WithoutDomain(std::string user) {
  // Cut at the first separator: "CORP;bob" gives "bob", and "a\b\c" gives "b\c".
  const std::size_t cut = user.find_first_of(";\\");
  return cut == std::string::npos ? user : user.substr(cut + 1);
}

// mountinfo escapes space, tab, line feed and backslash as \ooo.
std::string UnescapeMountField(std::string_view field) {
  // "\040" becomes a space: 0*64 + 4*8 + 0 = 32; the first digit limited to 0-3 keeps the value
  // below 256, and an incomplete escape is copied literally.
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Runs of spaces separate fields, so no field is empty.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

void AddGvfsMounts(std::vector<T_CONNECTION>& list) {
  // The lock is taken before the context and monitor exist, so both are released before it is
  // (reverse order of declaration).
  const std::lock_guard<std::mutex> lock(gio::GvfsLock());
  gio::CThreadContext context;
  gio::CGRef<GVolumeMonitor> monitor(g_volume_monitor_get());
  // Events already pending in the fresh context are dispatched before the mounts are listed.
  context.Drain();
  GList* mounts = g_volume_monitor_get_mounts(monitor.get());
  for (GList* item = mounts; item; item = item->next) {
    GMount* mount = G_MOUNT(item->data);
    gio::CGRef<GFile> root(g_mount_get_root(mount));
    char* uri = g_file_get_uri(root.get());
    T_SMB_LOCATION location;
    if (uri && ParseSmbUri(uri, location)) {
      T_CONNECTION c;
      char* name = g_mount_get_name(mount);
      char* path = g_file_get_path(root.get());
      c.strLocalName = name ? name : "";
      c.strRemoteName = "smb://" + location.strServer + "/" + location.strShare;
      c.strUserName = location.strUser;
      c.strUri = uri;
      c.strLocalPath = path ? path : "";
      g_free(name);
      g_free(path);
      list.push_back(std::move(c));
    }
    g_free(uri);
  }
  // The list holds a reference on each mount, released here with the list itself.
  g_list_free_full(mounts, g_object_unref);
}

void AddKernelMounts(std::vector<T_CONNECTION>& list) {
  // An unreadable or missing file adds nothing.
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  for (T_CONNECTION& c : ParseCifsMountInfo(text.str())) list.push_back(std::move(c));
}

}  // namespace

bool ParseSmbUri(std::string_view uri, T_SMB_LOCATION& out) {
  constexpr std::string_view kScheme = "smb://";
  if (uri.size() < kScheme.size() || !EqualNoCase(uri.substr(0, kScheme.size()), kScheme)) return false;
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  std::string user;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    userInfo = userInfo.substr(0, userInfo.find(':'));  // never a password
    user = WithoutDomain(PercentDecode(userInfo));
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // An unclosed '[' names no host.
    if (close == std::string_view::npos) return false;
    authority = authority.substr(0, close + 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  const std::string_view share = path.substr(0, path.find('/'));
  if (authority.empty() || share.empty()) return false;
  out.strServer = PercentDecode(authority);
  out.strShare = PercentDecode(share);
  out.strUser = std::move(user);
  return true;
}

std::vector<T_CONNECTION> ParseCifsMountInfo(std::string_view mountinfo) {
  std::vector<T_CONNECTION> list;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
    const std::vector<std::string_view> f = SplitSpaces(line);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // The six fixed fields come first, so the search for "-" starts at 6. f[4] is the mount point,
    // and the type and source must follow the dash.
    if (f.size() < 5 || dash + 2 >= f.size()) continue;
    const std::string_view type = f[dash + 1];
    if (type != "cifs" && type != "smb3") continue;
    const std::string source = UnescapeMountField(f[dash + 2]);
    // A source must start with "//", e.g. "//nas/pub/sub": server "nas", share "pub".
    if (source.size() < 3 || source[0] != '/' || source[1] != '/') continue;
    const std::string_view rest = std::string_view(source).substr(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) continue;
    const std::string_view server = rest.substr(0, slash);
    // With no later '/', the length is npos - slash - 1, and substr clamps it to the end of the
    // text.
    const std::string_view share = rest.substr(slash + 1, rest.find('/', slash + 1) - slash - 1);
    if (share.empty()) continue;
    T_CONNECTION c;
    c.bKernelMount = true;
    c.strLocalName = UnescapeMountField(f[4]);
    // The mount point serves as both the name shown and the local path.
    c.strLocalPath = c.strLocalName;
    c.strRemoteName = "smb://" + std::string(server) + "/" + std::string(share);
    // A source whose server part is no host ("//:445/x", "//[x/y") names nothing to list.
    if (T_SMB_LOCATION location; !ParseSmbUri(c.strRemoteName, location)) continue;
    if (dash + 3 < f.size()) {
      std::string_view options = f[dash + 3];
      while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        // When several username= options appear, the last one wins.
        if (option.starts_with("username="))
          c.strUserName = WithoutDomain(UnescapeMountField(option.substr(9)));
      }
    }
    list.push_back(std::move(c));
  }
  return list;
}

// The list is cleared first, then filled with GVfs mounts before kernel mounts; it always returns
// true.
bool EnumConnections(std::vector<T_CONNECTION>& list) {
  list.clear();
  AddGvfsMounts(list);
  AddKernelMounts(list);
  platform::Trace("[EnumConnections] %zu SMB connections", list.size());
  return true;
}

bool IsConnectionToServer(const T_CONNECTION& connection, std::string_view server) {
  T_SMB_LOCATION location;
  // Case-insensitive, against the server as parsed: an IPv6 server must be given with its
  // brackets.
  return ParseSmbUri(connection.strRemoteName, location) && EqualNoCase(location.strServer, server);
}

// Returns the first connection to the server whose non-empty user name differs exactly (case
// counts) from `user`; it is empty when there is none. Connections with no user name never count.
std::string FindOtherUserConnection(const std::vector<T_CONNECTION>& list, std::string_view server,
                                    std::string_view user) {
  for (const T_CONNECTION& c : list) {
    if (IsConnectionToServer(c, server) && !c.strUserName.empty() && c.strUserName != user)
      return c.strUserName;
  }
  return {};
}

}  // namespace quorvix
