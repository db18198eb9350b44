// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtimedir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fd.h"
#include "platform/trace.h"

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

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void TrimSlashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// Creates a missing directory the user's own files live in (the cache directory), 0700 like the
// programs that make it. An existing one is left as it is.
int EnsureOwnDir(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  const int err = errno;
  return Fail(error, err, "cannot create '" + path + "': " + Describe(err));
}

// $XDG_CACHE_HOME/quorvix-runtime, or $HOME/.cache/quorvix-runtime; the cache directory is
// made when missing.
int CacheRuntimeDir(const T_RUNTIME_SOURCES& src, std::string& path, std::string* error) {
  std::string cache = src.strXdgCache;
  if (cache.empty() || cache.front() != '/') {
    // A relative XDG_CACHE_HOME is invalid by its own rules and is ignored.
    if (src.strHome.empty() || src.strHome.front() != '/')
      return Fail(error, ENOENT, "no home directory to keep the runtime directory in");
    std::string home = src.strHome;
    TrimSlashes(home);
    cache = home + "/.cache";
  }
  TrimSlashes(cache);
  if (int rc = EnsureOwnDir(cache, error); rc != 0) return rc;
  path = cache + "/" + kCacheRuntimeName;
  return EnsurePrivateDir(path, error);
}

}  // namespace

int RuntimeDirFrom(const T_RUNTIME_SOURCES& src, std::string& path, std::string* error, std::string* note) {
  std::string candidate;
  if (!src.strOverride.empty()) {
    candidate = src.strOverride;
    if (candidate.front() != '/')
      return Fail(error, EINVAL,
                  std::string(kRuntimeDirEnv) + " must be an absolute path, not '" + candidate + "'");
  } else if (!src.strXdgRuntime.empty() && src.strXdgRuntime.front() == '/') {
    // A relative XDG_RUNTIME_DIR is invalid by its own rules and is ignored.
    candidate = src.strXdgRuntime + "/quorvix";
  } else {
    std::string tmp = src.strTmp;
    TrimSlashes(tmp);
    candidate = tmp + "/quorvix-" + std::to_string(::geteuid());
    std::string why;
    if (EnsurePrivateDir(candidate, &why) == 0) {
      path = std::move(candidate);
      return 0;
    }
    // The shared directory is anyone's to take first; the cache directory is the user's own.
    std::string cacheError;
    if (int rc = CacheRuntimeDir(src, candidate, &cacheError); rc != 0)
      return Fail(error, -rc, why + "; and the fallback: " + cacheError);
    if (note) *note = why + "; using " + candidate + " instead";
    path = std::move(candidate);
    return 0;
  }
  TrimSlashes(candidate);
  int rc = EnsurePrivateDir(candidate, error);
  if (rc != 0) return rc;
  path = std::move(candidate);
  return 0;
}

int RuntimeDir(std::string& path, std::string* error) {
  T_RUNTIME_SOURCES src;
  src.strOverride = Env(kRuntimeDirEnv);
  src.strXdgRuntime = Env("XDG_RUNTIME_DIR");
  src.strXdgCache = Env("XDG_CACHE_HOME");
  src.strHome = Env("HOME");
  if (src.strHome.empty()) {
    // getpwuid_r: other threads may resolve their own at the same time.
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
        pw.pw_dir != nullptr)
      src.strHome = pw.pw_dir;
  }
  std::string note;
  const int rc = RuntimeDirFrom(src, path, error, &note);
  if (rc == 0 && !note.empty()) Trace("[RuntimeDir] %s", note.c_str());
  return rc;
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
