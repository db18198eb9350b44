// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/regstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace quorvix::platform {
namespace {

constexpr char kRootName[] = "registry";
constexpr char kTypeString[] = "REG_SZ";
constexpr char kTypeDword[] = "REG_DWORD";
constexpr std::size_t kMaxValueBytes = 1 << 20;
// Windows allows 512 levels of keys; the limit also bounds the descriptors a deletion holds.
constexpr int kMaxDepth = 512;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Bytes that EscapeName keeps as they are. '%' and '=' are not plain, so an escaped name never
// begins with the value prefix '=' and never holds a stray '%'. The explicit '\0' test matters
// because strchr would otherwise match the terminator of the set.
bool IsPlain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr(" _-{}(),+@#", c) != nullptr);
}

// Only upper-case digits are accepted, the same ones kHex writes, so each byte has a single
// escaped spelling.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is never produced, so it is not accepted either
}

// A key name may not be empty, and it may not contain '\', which separates path parts. Escaping
// triples each non-plain byte, for example "a.b" becomes "a%2Eb", so a short name can still exceed
// NAME_MAX.
int KeyFileName(std::string_view name, std::string& out) {
  if (name.empty() || name.find('\\') != std::string_view::npos) return -EINVAL;
  out = RegKey::EscapeName(name);
  return out.size() > NAME_MAX ? -ENAMETOOLONG : 0;
}

// An empty name is allowed here and yields the file "=", the default value.
int ValueFileName(std::string_view name, std::string& out) {
  out = "=" + RegKey::EscapeName(name);
  return out.size() > NAME_MAX ? -ENAMETOOLONG : 0;
}

// DT_UNKNOWN comes from file systems that do not fill d_type. fstatat with AT_SYMLINK_NOFOLLOW
// makes a symbolic link to a directory count as a non-directory.
bool IsDirectoryEntry(int dirFd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Entries of the directory open as `dirFd` (without "." and ".."), read through a
// descriptor of its own so that concurrent listings do not share a position.
int ReadEntries(int dirFd, std::vector<std::pair<std::string, bool>>& entries) {
  // On success fdopendir takes over `fd`, and closedir later closes it. It must not be closed
  // separately.
  int fd = ::openat(dirFd, ".", kDirFlags);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    return -err;
  }
  // readdir returns null both at the end and on error, and only errno tells the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.emplace_back(std::string(name), IsDirectoryEntry(fd, entry));
  }
  int err = errno;
  ::closedir(dir);
  return err != 0 ? -err : 0;
}

// Removes the entry `name` of `parentFd` and, for a directory, everything below it.
// Symbolic links are removed themselves, never followed.
int RemoveTree(int parentFd, const std::string& name, int depth) {
  // Each recursion level keeps one directory descriptor open until it returns, so the depth bound
  // caps how many are held at once.
  if (depth > kMaxDepth) return -ELOOP;
  UniqueFd dir(::openat(parentFd, name.c_str(), kDirFlags));
  if (!dir) {
    // ENOTDIR means the entry is a file, and ELOOP means O_NOFOLLOW hit a symbolic link. In both
    // cases the entry itself is unlinked.
    if (errno == ENOTDIR || errno == ELOOP) return ::unlinkat(parentFd, name.c_str(), 0) == 0 ? 0 : -errno;
    return -errno;
  }
  // Another thread may add a value while the tree goes; try again a few times.
  for (int attempt = 0;; ++attempt) {
    std::vector<std::pair<std::string, bool>> entries;
    if (int rc = ReadEntries(dir.get(), entries); rc != 0) return rc;
    for (const auto& [child, isDir] : entries) {
      int rc = isDir ? RemoveTree(dir.get(), child, depth + 1)
                     : (::unlinkat(dir.get(), child.c_str(), 0) == 0 ? 0 : -errno);
      // -ENOENT is tolerated because another thread may have removed the entry first.
      if (rc != 0 && rc != -ENOENT) return rc;
    }
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) return 0;
    // Attempts 0 to 2 retry on ENOTEMPTY, so rmdir is tried at most four times before its error is
    // returned.
    if (errno != ENOTEMPTY || attempt >= 3) return -errno;
  }
}

}  // namespace

// The result is one character per plain byte and %XX otherwise. For example "a/b" becomes "a%2Fb",
// and "" stays "".
std::string RegKey::EscapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (IsPlain(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool RegKey::UnescapeName(std::string_view escaped, std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    auto c = static_cast<unsigned char>(escaped[i]);
    if (IsPlain(c)) {
      out += escaped[i];
      continue;
    }
    // The check i + 2 >= size refuses a '%' that lacks two following characters. For example "%2"
    // has size 2, and 0 + 2 >= 2 fails the name.
    if (c != '%' || i + 2 >= escaped.size()) return false;
    int hi = HexValue(escaped[i + 1]);
    int lo = HexValue(escaped[i + 2]);
    if (hi < 0 || lo < 0) return false;
    auto byte = static_cast<unsigned char>(hi * 16 + lo);
    // "%41" would decode to 'A', which EscapeName writes as "A". Refusing it keeps file names and
    // names one-to-one. It also makes temporary files such as "%tmp-..." fail to decode, so List
    // skips them.
    if (IsPlain(byte)) return false;  // not how EscapeName writes it: a second spelling
    out += static_cast<char>(byte);
    i += 2;
  }
  name = std::move(out);
  return true;
}

int RegKey::OpenRoot(const std::string& baseDir, RegKey& out) {
  UniqueFd base(::open(baseDir.c_str(), kDirFlags));
  if (!base) return -errno;
  if (::mkdirat(base.get(), kRootName, 0700) != 0 && errno != EEXIST) return -errno;
  UniqueFd root(::openat(base.get(), kRootName, kDirFlags));
  if (!root) return -errno;
  struct stat st;
  if (::fstat(root.get(), &st) != 0) return -errno;
  // The directory is accepted only when it is owned by the effective uid and has no group or other
  // bits; otherwise the result is -EPERM.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return -EPERM;
  out = RegKey(std::move(root));
  return 0;
}

int RegKey::Walk(std::string_view path, bool create, RegKey& out) const {
  if (!dir_) return -EBADF;
  // "." is reopened so that `out` owns a descriptor of its own. An empty path therefore yields an
  // independent handle on this same key.
  UniqueFd current(::openat(dir_.get(), ".", kDirFlags));
  if (!current) return -errno;
  if (!path.empty()) {
    std::size_t start = 0;
    for (;;) {
      // "a\b" splits into "a" and "b". A leading, trailing or doubled '\' produces an empty part,
      // which KeyFileName rejects with -EINVAL.
      std::size_t end = path.find('\\', start);
      std::string_view part =
          path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      std::string file;
      if (int rc = KeyFileName(part, file); rc != 0) return rc;
      // EEXIST covers both an existing key and a concurrent creator. If a non-directory holds the
      // name, the openat below fails instead.
      if (create && ::mkdirat(current.get(), file.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
      UniqueFd next(::openat(current.get(), file.c_str(), kDirFlags));
      // O_NOFOLLOW reports a symbolic link as ELOOP, which is surfaced as -ENOTDIR.
      if (!next) return errno == ELOOP ? -ENOTDIR : -errno;
      current = std::move(next);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  out = RegKey(std::move(current));
  return 0;
}

int RegKey::CreateSubkey(std::string_view path, RegKey& out) const {
  return Walk(path, true, out);
}

int RegKey::OpenSubkey(std::string_view path, RegKey& out) const {
  return Walk(path, false, out);
}

int RegKey::DeleteTree(std::string_view path) const {
  // An empty path would mean this key itself, so DeleteTree never removes the key it is called on.
  if (path.empty()) return -EINVAL;
  std::size_t cut = path.rfind('\\');
  std::string_view parentPath = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // "\b" splits into an empty parent and "b". It is refused like any path with an empty part.
  if (cut != std::string_view::npos && parentPath.empty()) return -EINVAL;
  std::string file;
  if (int rc = KeyFileName(last, file); rc != 0) return rc;
  RegKey parent;
  if (int rc = Walk(parentPath, false, parent); rc != 0) return rc;
  struct stat st;
  // The check uses AT_SYMLINK_NOFOLLOW, so only a real directory is deleted; a value file or a
  // link gives -ENOTDIR.
  if (::fstatat(parent.dir_.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  return RemoveTree(parent.dir_.get(), file, 0);
}

int RegKey::List(bool keys, std::vector<std::string>& names) const {
  if (!dir_) return -EBADF;
  std::vector<std::pair<std::string, bool>> entries;
  if (int rc = ReadEntries(dir_.get(), entries); rc != 0) return rc;
  // `names` is cleared only after the directory was read, so a failed read leaves the caller's
  // vector untouched.
  names.clear();
  for (const auto& [file, isDir] : entries) {
    std::string name;
    bool isValue = !file.empty() && file.front() == '=';
    // A subkey is a directory whose name does not start with '=', and a value is a non-directory
    // whose name does. Entries that fail to unescape are skipped.
    if (keys && isDir && !isValue && UnescapeName(file, name)) names.push_back(std::move(name));
    if (!keys && !isDir && isValue && UnescapeName(std::string_view(file).substr(1), name))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return 0;
}

int RegKey::EnumSubkeys(std::vector<std::string>& names) const {
  return List(true, names);
}

int RegKey::EnumValues(std::vector<std::string>& names) const {
  return List(false, names);
}

int RegKey::WriteValue(std::string_view name, const std::string& content) const {
  if (!dir_) return -EBADF;
  std::string file;
  if (int rc = ValueFileName(name, file); rc != 0) return rc;
  // The counter is shared by every RegKey in the process. Together with the pid it gives distinct
  // names, and O_EXCL retries on any collision up to about a hundred times.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd fd;
  // "%t..." is no escaped name, so a half-written file is never taken for a value.
  for (int attempt = 0; !fd; ++attempt) {
    temp = "%tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd.reset(::openat(dir_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && (errno != EEXIST || attempt > 100)) return -errno;
  }
  const char* data = content.data();
  std::size_t left = content.size();
  // write may store fewer bytes than asked, so the loop continues from where it stopped. EINTR
  // retries the same chunk.
  while (left > 0) {
    ssize_t n = ::write(fd.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::unlinkat(dir_.get(), temp.c_str(), 0);
      return -err;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The descriptor is closed before the rename, so the finished file is what gets published.
  fd.reset();
  // The rename within one directory replaces any existing value file in a single step.
  if (::renameat(dir_.get(), temp.c_str(), dir_.get(), file.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dir_.get(), temp.c_str(), 0);
    return -err;
  }
  return 0;
}

int RegKey::ReadValue(std::string_view name, std::string& type, std::string& data) const {
  if (!dir_) return -EBADF;
  std::string file;
  if (int rc = ValueFileName(name, file); rc != 0) return rc;
  // O_NONBLOCK keeps the open from hanging on a FIFO under a value's name, which the S_ISREG test
  // then rejects.
  UniqueFd fd(::openat(dir_.get(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return errno == ELOOP ? -EINVAL : -errno;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return -EINVAL;
  // The size is bounded before anything is allocated. The extra 16 bytes leave room for the type
  // line over the 1 MiB data limit that SetString enforces.
  if (static_cast<std::size_t>(st.st_size) > kMaxValueBytes + 16) return -EFBIG;
  std::string content(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  // Only the first newline separates the type from the data, so string data may itself contain
  // newlines.
  std::size_t eol = content.find('\n');
  if (eol == std::string::npos) return -EBADMSG;
  type = content.substr(0, eol);
  data = content.substr(eol + 1);
  return 0;
}

int RegKey::SetString(std::string_view name, std::string_view value) const {
  if (value.size() > kMaxValueBytes) return -EFBIG;
  return WriteValue(name, std::string(kTypeString) + "\n" + std::string(value));
}

int RegKey::SetDword(std::string_view name, std::uint32_t value) const {
  // For example, 42 is stored as "REG_DWORD\n42\n".
  return WriteValue(name, std::string(kTypeDword) + "\n" + std::to_string(value) + "\n");
}

int RegKey::GetString(std::string_view name, std::string& value) const {
  std::string type, data;
  if (int rc = ReadValue(name, type, data); rc != 0) return rc;
  if (type != kTypeString) return -EINVAL;
  value = std::move(data);
  return 0;
}

int RegKey::GetDword(std::string_view name, std::uint32_t& value) const {
  std::string type, data;
  if (int rc = ReadValue(name, type, data); rc != 0) return rc;
  if (type != kTypeDword) return -EINVAL;
  // One trailing newline is dropped. At most 10 digits pass the check, so stoull cannot throw. A
  // value such as 9999999999 passes it but exceeds UINT32_MAX and gives -EBADMSG.
  if (!data.empty() && data.back() == '\n') data.pop_back();
  if (data.empty() || data.size() > 10 || data.find_first_not_of("0123456789") != std::string::npos)
    return -EBADMSG;
  unsigned long long number = std::stoull(data);
  if (number > UINT32_MAX) return -EBADMSG;
  value = static_cast<std::uint32_t>(number);
  return 0;
}

int RegKey::DeleteValue(std::string_view name) const {
  if (!dir_) return -EBADF;
  std::string file;
  if (int rc = ValueFileName(name, file); rc != 0) return rc;
  // A missing value gives -ENOENT. Subkey directories never start with '=', so they cannot be hit
  // here.
  return ::unlinkat(dir_.get(), file.c_str(), 0) == 0 ? 0 : -errno;
}

}  // namespace quorvix::platform
