// SPDX-License-Identifier: GPL-3.0-or-later
// A small registry-like store: keys are directories, values are files. The service keeps
// its "SOFTWARE\QUORVIX\Beaconry\Runtime Environment" key in it, one subkey per console.
//
// Key paths use '\' between names. Every name is escaped before it touches the file
// system: letters, digits and " _-{}(),+@#" stay as they are, every other byte ('.', '/',
// '\0', '%', '=', controls, non-ASCII...) becomes %XX. So no name can be ".", "..", hidden,
// or leave its key's directory, and two names never share a file. A value file is named
// "=" followed by the escaped value name ("=" alone for the unnamed default value), so a
// value and a subkey of the same name live side by side.
//
// A value file holds a type line ("REG_SZ" or "REG_DWORD") and the data; it is replaced
// atomically (written aside, then renamed), so a reader sees the old or the new value,
// never a part. Directories are created 0700, files 0600. Every step opens the next
// directory relative to the last one without following symbolic links.
//
// Results are 0 or a negative errno: -ENOENT for a missing key or value, -EINVAL for a bad
// name or a value of another type, -ENAMETOOLONG for a name whose escaped form exceeds a
// file name. A RegKey may be used from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"

namespace quorvix::platform {

class RegKey {
 public:
  RegKey() = default;

  // Opens the root of the store: the directory "registry" inside `baseDir` (normally the
  // runtime directory), created when missing.
  static int OpenRoot(const std::string& baseDir, RegKey& out);

  bool valid() const { return dir_.valid(); }

  // Opens the key at `path` (relative to this one), creating every missing level.
  int CreateSubkey(std::string_view path, RegKey& out) const;
  // Opens an existing key at `path`.
  int OpenSubkey(std::string_view path, RegKey& out) const;
  // Deletes the key at `path` with everything below it.
  int DeleteTree(std::string_view path) const;
  // Names of the direct subkeys, sorted.
  int EnumSubkeys(std::vector<std::string>& names) const;
  // Names of the values, sorted ("" is the default value).
  int EnumValues(std::vector<std::string>& names) const;

  int SetString(std::string_view name, std::string_view value) const;
  int SetDword(std::string_view name, std::uint32_t value) const;
  int GetString(std::string_view name, std::string& value) const;
  int GetDword(std::string_view name, std::uint32_t& value) const;
  int DeleteValue(std::string_view name) const;

  // The escaping of one name, and its inverse (false for text that no name escapes to).
  // Exposed for tests and tools.
  static std::string EscapeName(std::string_view name);
  static bool UnescapeName(std::string_view escaped, std::string& name);

 private:
  explicit RegKey(UniqueFd dir) : dir_(std::move(dir)) {}
  int Walk(std::string_view path, bool create, RegKey& out) const;
  int WriteValue(std::string_view name, const std::string& content) const;
  int ReadValue(std::string_view name, std::string& type, std::string& data) const;
  int List(bool keys, std::vector<std::string>& names) const;

  UniqueFd dir_;
};

}  // namespace quorvix::platform
