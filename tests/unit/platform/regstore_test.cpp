// SPDX-License-Identifier: GPL-3.0-or-later
// The registry-like store: hostile names stay inside their key, values keep their type,
// and deleting a tree removes exactly that tree.
#include "platform/regstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

constexpr char kRuntimeEnvironment[] = "SOFTWARE\\QUORVIX\\Beaconry\\Runtime Environment";

class RegStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(base_.c_str(), 0700), 0);
    ASSERT_EQ(RegKey::OpenRoot(base_, root_), 0);
  }
  // Every entry below the scratch directory, as paths relative to it.
  std::vector<std::string> Everything() const {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.path()))
      all.push_back(fs::relative(e.path(), tmp_.path()));
    return all;
  }
  TempDir tmp_;
  std::string base_ = tmp_ / "run";
  RegKey root_;
};

// The service's use: reset the key at start, one subkey per console with "DisplayName".
TEST_F(RegStoreTest, ServiceKeyLifecycle) {
  RegKey env;
  ASSERT_EQ(root_.CreateSubkey(kRuntimeEnvironment, env), 0);
  for (const char* pid : {"4242", "977"}) {
    RegKey console;
    ASSERT_EQ(env.CreateSubkey(pid, console), 0);
    ASSERT_EQ(console.SetString("DisplayName", std::string("QUORVIX Vantorix ") + pid), 0);
  }
  std::vector<std::string> names;
  ASSERT_EQ(env.EnumSubkeys(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"4242", "977"}));

  RegKey reopened;
  ASSERT_EQ(root_.OpenSubkey(std::string(kRuntimeEnvironment) + "\\4242", reopened), 0);
  std::string display;
  ASSERT_EQ(reopened.GetString("DisplayName", display), 0);
  EXPECT_EQ(display, "QUORVIX Vantorix 4242");

  ASSERT_EQ(env.DeleteTree("977"), 0);
  ASSERT_EQ(env.EnumSubkeys(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"4242"});
  EXPECT_EQ(env.DeleteTree("977"), -ENOENT);

  // Reset at start: the whole key goes, then comes back empty.
  ASSERT_EQ(root_.DeleteTree(kRuntimeEnvironment), 0);
  EXPECT_EQ(root_.OpenSubkey(kRuntimeEnvironment, env), -ENOENT);
  ASSERT_EQ(root_.CreateSubkey(kRuntimeEnvironment, env), 0);
  ASSERT_EQ(env.EnumSubkeys(names), 0);
  EXPECT_TRUE(names.empty());
  RegKey parent;
  ASSERT_EQ(root_.OpenSubkey("SOFTWARE\\QUORVIX\\Beaconry", parent), 0);
  ASSERT_EQ(parent.EnumSubkeys(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"Runtime Environment"});
}

TEST_F(RegStoreTest, HostileNamesStayInsideTheirKey) {
  // A victim file beside the store that a name must never reach.
  std::string victim = tmp_ / "victim";
  { std::ofstream(victim) << "keep"; }
  const std::string hostile[] = {
      "..",          ".",      "../victim", "..\\..",
      "/etc/passwd", "a/b",    ".hidden",   std::string("nul\0byte", 8),
      "%2E%2E",      "=value", "%",         "caf\xC3\xA9",
      "\x01\x7F",    "~",      "*?",        "DisplayName",
  };
  RegKey key;
  ASSERT_EQ(root_.CreateSubkey("Key", key), 0);
  for (const std::string& name : hostile) {
    SCOPED_TRACE(RegKey::EscapeName(name));
    // '\' separates keys, so such a "name" is a path of keys; each level is escaped alike.
    RegKey sub;
    ASSERT_EQ(key.CreateSubkey(name, sub), 0);
    ASSERT_EQ(sub.SetDword("", 7), 0);
    ASSERT_EQ(key.SetString(name, "v:" + name), 0);
    std::string back;
    ASSERT_EQ(key.GetString(name, back), 0);
    EXPECT_EQ(back, "v:" + name);
  }
  std::vector<std::string> keys, values;
  ASSERT_EQ(key.EnumSubkeys(keys), 0);
  ASSERT_EQ(key.EnumValues(values), 0);
  std::vector<std::string> expectedKeys, expectedValues(std::begin(hostile), std::end(hostile));
  for (const auto& n : hostile)
    expectedKeys.push_back(n.find('\\') == std::string::npos ? n : n.substr(0, n.find('\\')));
  std::sort(expectedKeys.begin(), expectedKeys.end());
  expectedKeys.erase(std::unique(expectedKeys.begin(), expectedKeys.end()), expectedKeys.end());
  std::sort(expectedValues.begin(), expectedValues.end());
  EXPECT_EQ(keys, expectedKeys);
  EXPECT_EQ(values, expectedValues);

  // Nothing was made outside the key's directory, nothing in it is hidden, and the
  // victim is untouched.
  for (const auto& path : Everything()) {
    if (path == "victim" || path == "run" || path == "run/registry") continue;
    EXPECT_EQ(path.rfind("run/registry/Key", 0), 0u) << path;
    EXPECT_EQ(path.find("/."), std::string::npos) << path;
  }
  std::ifstream in(victim);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");

  ASSERT_EQ(root_.DeleteTree("Key"), 0);
  auto left = Everything();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"run", "run/registry", "victim"}));
}

TEST_F(RegStoreTest, EscapingIsOneToOne) {
  for (const std::string& name :
       {std::string("a.b"), std::string("a%2Eb"), std::string("A"), std::string(" x_-{}")}) {
    std::string back;
    ASSERT_TRUE(RegKey::UnescapeName(RegKey::EscapeName(name), back)) << name;
    EXPECT_EQ(back, name);
  }
  EXPECT_EQ(RegKey::EscapeName("Runtime Environment"), "Runtime Environment");
  EXPECT_EQ(RegKey::EscapeName(".."), "%2E%2E");
  std::string out;
  // Other spellings of a name are no names: they could otherwise alias a second file.
  for (const char* bad : {"%41", "%2e", "%2", "a.b", "%", "=x", "a/b"})
    EXPECT_FALSE(RegKey::UnescapeName(bad, out)) << bad;
  RegKey key;
  EXPECT_EQ(root_.CreateSubkey(std::string(200, '.'), key), -ENAMETOOLONG);
  EXPECT_EQ(root_.CreateSubkey("a\\\\b", key), -EINVAL);
  EXPECT_EQ(root_.CreateSubkey("\\a", key), -EINVAL);
  EXPECT_EQ(root_.DeleteTree(""), -EINVAL);
}

TEST_F(RegStoreTest, ValuesKeepTheirType) {
  ASSERT_EQ(root_.SetDword("Count", 4000000000u), 0);
  ASSERT_EQ(root_.SetString("Name", "line one\nline two"), 0);
  std::uint32_t number = 0;
  std::string text;
  EXPECT_EQ(root_.GetDword("Count", number), 0);
  EXPECT_EQ(number, 4000000000u);
  EXPECT_EQ(root_.GetString("Name", text), 0);
  EXPECT_EQ(text, "line one\nline two");
  EXPECT_EQ(root_.GetString("Count", text), -EINVAL);
  EXPECT_EQ(root_.GetDword("Name", number), -EINVAL);
  EXPECT_EQ(root_.GetString("Missing", text), -ENOENT);
  // Rewriting replaces the value whole.
  ASSERT_EQ(root_.SetString("Count", "now text"), 0);
  EXPECT_EQ(root_.GetString("Count", text), 0);
  EXPECT_EQ(text, "now text");
  EXPECT_EQ(root_.DeleteValue("Count"), 0);
  EXPECT_EQ(root_.DeleteValue("Count"), -ENOENT);
  // A corrupt file is reported, not misread.
  { std::ofstream(base_ + "/registry/=Bad") << "REG_DWORD\n12x\n"; }
  EXPECT_EQ(root_.GetDword("Bad", number), -EBADMSG);
}

TEST_F(RegStoreTest, DeleteTreeNeverFollowsLinks) {
  std::string outside = tmp_ / "outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  { std::ofstream(outside + "/precious") << "x"; }
  RegKey key;
  ASSERT_EQ(root_.CreateSubkey("A\\B", key), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (base_ + "/registry/A/B/link").c_str()), 0);
  RegKey through;
  EXPECT_EQ(root_.OpenSubkey("A\\B\\link", through), -ENOTDIR);
  ASSERT_EQ(root_.DeleteTree("A"), 0);
  EXPECT_TRUE(fs::exists(outside + "/precious"));
  EXPECT_FALSE(fs::exists(base_ + "/registry/A"));
}

}  // namespace
}  // namespace quorvix::platform
