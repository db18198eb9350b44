// SPDX-License-Identifier: GPL-3.0-or-later
// Trace lines: one per event, to the sink QUORVIX_TRACE names, silent without one.
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// getline drops each newline; a missing file yields an empty list.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows the "<timestamp> <program>[<pid>]: " prefix of a file line.
std::string Message(const std::string& line) {
  // The bracketed pid anchors the prefix, so a line without it returns a marker string that fails
  // the comparison instead of matching later text.
  std::string marker = "[" + std::to_string(::getpid()) + "]: ";
  auto at = line.find(marker);
  return at == std::string::npos ? "<no prefix in: " + line + ">" : line.substr(at + marker.size());
}

// TearDown unsets the sink variable and reloads; ScopedEnv restores the variable when it leaves
// scope, but the reload has already turned tracing off, so no sink outlasts its test.
class TraceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ScopedEnv off(kTraceEnv, std::nullopt);
    TraceReload();
  }
  TempDir tmp_;
};

TEST_F(TraceTest, SilentWhenUnset) {
  ScopedEnv env(kTraceEnv, std::nullopt);
  // Each change of the variable is followed by TraceReload, which makes the trace state follow it.
  TraceReload();
  EXPECT_FALSE(TraceEnabled());
  // With tracing off, Trace must simply return.
  Trace("[Test] nothing %d", 1);
  // An empty value counts the same as an unset one.
  ScopedEnv empty(kTraceEnv, "");
  TraceReload();
  EXPECT_FALSE(TraceEnabled());
}

TEST_F(TraceTest, FileLinesAreAppendedWithTimestamp) {
  std::string path = tmp_ / "trace.log";
  { std::ofstream(path) << "earlier line\n"; }
  ScopedEnv env(kTraceEnv, path);
  TraceReload();
  ASSERT_TRUE(TraceEnabled());
  Trace("[PipeServer] Receive client pid = %d", 4242);
  Trace("[Garbage_Clear] remove garbage server. id = %s", "00:11:32:AA:BB:CC");
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(Message(lines[1]), "[PipeServer] Receive client pid = 4242");
  EXPECT_EQ(Message(lines[2]), "[Garbage_Clear] remove garbage server. id = 00:11:32:AA:BB:CC");
  // "YYYY-MM-DD HH:MM:SS.mmm "
  ASSERT_GE(lines[1].size(), 24u);
  // Offsets 4, 10 and 19 are the '-' after the year, the space after the date and the '.' before
  // the milliseconds.
  EXPECT_EQ(lines[1][4], '-');
  EXPECT_EQ(lines[1][10], ' ');
  EXPECT_EQ(lines[1][19], '.');
}

TEST_F(TraceTest, OneEventIsOneBoundedLine) {
  std::string path = tmp_ / "trace.log";
  ScopedEnv env(kTraceEnv, path);
  TraceReload();
  // Text from a server could carry line breaks: it must not forge further lines.
  Trace("[Test] name = %s", "evil\nforged line\r");
  std::string longText(3000, 'x');
  Trace("[Test] %s", longText.c_str());
  // A cut that falls inside a multibyte character drops the whole character.
  std::string wide = std::string(kTraceLineMax - 8, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  Trace("%s", wide.c_str());
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  // Both '\n' and '\r' became spaces, so the text stays one line that ends in a space.
  EXPECT_EQ(Message(lines[0]), "[Test] name = evil forged line ");
  // The 3000 x's are cut so the message is exactly kTraceLineMax bytes.
  EXPECT_EQ(Message(lines[1]).size(), kTraceLineMax);
  std::string cut = Message(lines[2]);
  // The input is kTraceLineMax - 8 a's plus three 3-byte UTF-8 characters; the 8 bytes of room
  // hold two whole characters and part of the third, which is dropped, leaving kTraceLineMax - 2
  // bytes.
  EXPECT_EQ(cut, std::string(kTraceLineMax - 8, 'a') + "\xE2\x82\xAC\xE2\x82\xAC");
}

TEST_F(TraceTest, ThreadsNeverInterleaveLines) {
  std::string path = tmp_ / "trace.log";
  ScopedEnv env(kTraceEnv, path);
  TraceReload();
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        Trace("[Thread %d] line %d %s", t, i, std::string(300, 'a' + t).c_str());
    });
  for (auto& t : threads) t.join();
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  for (const auto& line : lines) {
    std::string msg = Message(line);
    // Messages start "[Thread t]", so offset 8 holds the writer's digit; the last 300 bytes must
    // all be that thread's letter, which fails if another thread's bytes got into the line.
    int t = msg[8] - '0';
    EXPECT_EQ(msg.substr(msg.size() - 300), std::string(300, 'a' + t)) << msg;
  }
}

TEST_F(TraceTest, StderrSinkWritesThePlainLine) {
  ScopedEnv env(kTraceEnv, "stderr");
  TraceReload();
  testing::internal::CaptureStderr();
  Trace("[CBeaconry] Initialize");
  // The stderr sink writes only the message and a newline, with no timestamp or pid prefix.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[CBeaconry] Initialize\n");
}

TEST_F(TraceTest, UnwritableFileTurnsTracingOff) {
  ScopedEnv env(kTraceEnv, tmp_ / "missing-dir/trace.log");
  testing::internal::CaptureStderr();
  TraceReload();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(TraceEnabled());
  EXPECT_NE(said.find("cannot open trace file"), std::string::npos) << said;
}

// An error reaches the user whatever the trace setting: on standard error, once, and in the
// trace file as well when one is set.
TEST_F(TraceTest, ErrorsAlwaysReachStandardError) {
  const std::string file = tmp_ / "errors.log";
  struct Case {
    std::optional<std::string> sink;
    bool bInFile;
  } cases[] = {{std::nullopt, false}, {std::string("stderr"), false}, {file, true}};
  for (const Case& c : cases) {
    ScopedEnv env(kTraceEnv, c.sink);
    TraceReload();
    testing::internal::CaptureStderr();
    TraceError("[CBeaconry] Initialize failed, error = %d", -98);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[CBeaconry] Initialize failed, error = -98\n"), std::string::npos) << said;
    // Searching for "Initialize" again past the first hit catches the stderr sink writing the
    // error a second time.
    EXPECT_EQ(said.find("Initialize", said.find("Initialize") + 1), std::string::npos) << "twice: " << said;
    if (c.bInFile) {
      auto lines = Lines(file);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(Message(lines[0]), "[CBeaconry] Initialize failed, error = -98");
    }
  }
}

}  // namespace
}  // namespace quorvix::platform
