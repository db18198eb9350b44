// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user runtime directory: where the service's sockets, lock file and registry-like
// store live. It stands for "the consoles of the same user session": only its owner may
// enter it, so only the owner's processes can reach what is inside.
//
//   QUORVIX_RUNTIME_DIR            if set (absolute path; tests use it)
//   $XDG_RUNTIME_DIR/quorvix       else, when XDG_RUNTIME_DIR is an absolute path
//   /tmp/quorvix-<uid>             else, when it is usable (below)
//   $XDG_CACHE_HOME/quorvix-runtime, or $HOME/.cache/quorvix-runtime without XDG_CACHE_HOME:
//                                  when /tmp/quorvix-<uid> is not, which another user can
//                                  cause by making it first; nobody else can make this one
//
// The directory is created with mode 0700 when missing. An existing one is used only when
// it is a real directory (not a symbolic link), owned by the effective uid, and grants
// nothing to group or others; otherwise it is refused with a message saying why. Every
// program of the user resolves the same way, so consoles and the service meet in the same
// directory; the fallback is traced with the reason.
#pragma once

#include <string>
#include <string_view>

namespace quorvix::platform {

inline constexpr char kRuntimeDirEnv[] = "QUORVIX_RUNTIME_DIR";
// The fallback's name inside the cache directory.
inline constexpr char kCacheRuntimeName[] = "quorvix-runtime";

// Where the runtime directory may come from: the environment, and the shared temporary
// directory ("/tmp"; tests give another).
struct T_RUNTIME_SOURCES {
  std::string strOverride;  // QUORVIX_RUNTIME_DIR
  std::string strXdgRuntime;
  std::string strXdgCache;
  std::string strHome;  // $HOME, else the account's home directory
  std::string strTmp = "/tmp";
};

// Resolves, creates and checks the runtime directory. Returns 0 and sets `path`, or a
// negative errno with a human-readable reason in `*error`. The environment is read on every
// call, so a test may point it elsewhere between calls.
int RuntimeDir(std::string& path, std::string* error = nullptr);
// The same from the sources given. `*note` (when given) says why the fallback was taken.
int RuntimeDirFrom(const T_RUNTIME_SOURCES& sources, std::string& path, std::string* error = nullptr,
                   std::string* note = nullptr);

// Path of the entry `name` inside the runtime directory. `name` must be a plain file name:
// not empty, no '/', no NUL, not starting with '.'. Returns 0 or a negative errno.
int RuntimePath(std::string_view name, std::string& path, std::string* error = nullptr);

// Creates `path` (one level, mode 0700) when missing, then applies the checks above.
// Returns 0 or a negative errno with the reason in `*error`.
int EnsurePrivateDir(const std::string& path, std::string* error = nullptr);

}  // namespace quorvix::platform
