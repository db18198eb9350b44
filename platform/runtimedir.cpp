// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtimedir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fd.h"

namespace quorvix::platform {
namespace {

int Fail(std::string* error, int err, std::string message) {
  if (error) *error = std::move(message);
  return -err;
}

std::string Describe(int err) {
  return std::strerror(err);
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

int EnsurePrivateDir(const std::string& path, std::string* error) {
  if (path.empty() || path.front() != '/')
    return Fail(error, EINVAL, "runtime directory '" + path + "' is not an absolute path");
  if (path.find('\0') != std::string::npos)
    return Fail(error, EINVAL, "runtime directory path contains a NUL byte");

  if (::mkdir(path.c_str(), 0700) == 0) {
    // The new directory may have lost bits to the umask, even the owner's own, and then it
    // could not even be opened: make it 0700 at once. Nobody else can have swapped it: its
    // parent is sticky (/tmp) or private (XDG_RUNTIME_DIR), and the checks below see the
    // directory actually opened.
    if (::chmod(path.c_str(), 0700) != 0) {
      int err = errno;
      return Fail(error, err, "cannot set mode 0700 on '" + path + "': " + Describe(err));
    }
  } else if (errno != EEXIST) {
    int err = errno;
    return Fail(error, err, "cannot create runtime directory '" + path + "': " + Describe(err));
  }

  // Open without following a link and check what was opened, not the name: the name
  // could be swapped between a check and its use.
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    int err = errno;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Fail(error, ELOOP, "runtime directory '" + path + "' is a symbolic link: refusing to use it");
    if (err == ENOTDIR) return Fail(error, ENOTDIR, "runtime directory '" + path + "' is not a directory");
    return Fail(error, err, "cannot open runtime directory '" + path + "': " + Describe(err));
  }
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) {
    int err = errno;
    return Fail(error, err, "cannot inspect runtime directory '" + path + "': " + Describe(err));
  }
  if (!S_ISDIR(st.st_mode))
    return Fail(error, ENOTDIR, "runtime directory '" + path + "' is not a directory");
  if (st.st_uid != ::geteuid())
    return Fail(error, EPERM,
                "runtime directory '" + path + "' belongs to uid " + std::to_string(st.st_uid) +
                    ", not to uid " + std::to_string(::geteuid()) + ": refusing to use it");
  if ((st.st_mode & 077) != 0)
    return Fail(error, EPERM,
                "runtime directory '" + path + "' has mode " + OctalMode(st.st_mode) +
                    " and is open to other users: refusing to use it (it must be 0700)");
  return 0;
}

int RuntimeDir(std::string& path, std::string* error) {
  std::string candidate;
  const char* override = std::getenv(kRuntimeDirEnv);
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (override != nullptr && *override != '\0') {
    candidate = override;
    if (candidate.front() != '/')
      return Fail(error, EINVAL,
                  std::string(kRuntimeDirEnv) + " must be an absolute path, not '" + candidate + "'");
  } else if (xdg != nullptr && xdg[0] == '/') {
    // A relative XDG_RUNTIME_DIR is invalid by its own rules and is ignored.
    candidate = std::string(xdg) + "/quorvix";
  } else {
    candidate = "/tmp/quorvix-" + std::to_string(::geteuid());
  }
  while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
  int rc = EnsurePrivateDir(candidate, error);
  if (rc != 0) return rc;
  path = std::move(candidate);
  return 0;
}

int RuntimePath(std::string_view name, std::string& path, std::string* error) {
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return Fail(error, EINVAL, "'" + std::string(name) + "' is not a plain file name");
  std::string dir;
  int rc = RuntimeDir(dir, error);
  if (rc != 0) return rc;
  path = dir + "/" + std::string(name);
  return 0;
}

}  // namespace quorvix::platform
