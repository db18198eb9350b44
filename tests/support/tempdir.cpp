// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quorvix::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR is used only when it is an absolute path; otherwise /tmp is used.
  std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/quorvix-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX inside the buffer, so pattern holds the created path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests take permissions away on purpose; give them back so that everything goes.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Owner rwx is added to each directory so its entries can be listed and removed. Symlinks are
    // skipped so nothing outside the tree changes. The first error ends the walk, and remove_all
    // runs regardless.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // A variable that was unset before is unset again by the destructor, not set to an empty string.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (saved_)
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace quorvix::test
