// SPDX-License-Identifier: GPL-3.0-or-later
// Message sockets: one message per send and receive, wrong sizes refused, a dead peer
// reported (never SIGPIPE), waits bounded and cancellable, stale sockets replaced.
#include "platform/msgsocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using test::TempDir;

// Builds a payload of size bytes, each set to the low byte of fill, so a received buffer can be
// compared whole against the one sent.
std::vector<std::byte> Message(std::size_t size, int fill) {
  return std::vector<std::byte>(size, std::byte(fill));
}

// Each test starts with a listener, a client connected to it and the server end accepted from it;
// peer_ holds the credentials the accept reported for that client.
class MsgSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A backlog of 4 is enough for the single connection made here, and the 1000 ms bounds keep a
    // broken connect or accept from hanging the test.
    ASSERT_EQ(ListenMessageSocket(path_, 4, listener_), 0);
    ASSERT_EQ(ConnectMessageSocket(path_, 1000, client_), 0);
    ASSERT_EQ(AcceptMessageSocket(listener_.get(), 1000, server_, &peer_), 0);
  }
  TempDir tmp_;
  // Members are built in declaration order, so tmp_ exists before path_ is formed from it.
  std::string path_ = tmp_ / "sock";
  UniqueFd listener_, client_, server_;
  PeerCred peer_;
};

TEST_F(MsgSocketTest, PeerCredentialsAreTheConnectingProcess) {
  EXPECT_EQ(peer_.pid, ::getpid());
  EXPECT_EQ(peer_.uid, ::geteuid());
  PeerCred other;
  ASSERT_EQ(GetPeerCred(client_.get(), other), 0);
  EXPECT_EQ(other.pid, ::getpid());
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The socket file is left readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MsgSocketTest, WrongSizesAreRefusedAndTheNextMessageStillArrives) {
  // ReceiveMessage refuses any message whose length differs from the buffer's: here 1, 2231, 2233
  // and 4096 bytes each give -EMSGSIZE. Each refused message is consumed, so the 2232-byte one
  // queued after them is the next read.
  constexpr std::size_t kSize = 2232;
  const std::size_t sizes[] = {1, kSize - 1, kSize + 1, 4096};
  for (std::size_t size : sizes) ASSERT_EQ(SendMessage(client_.get(), Message(size, 1)), 0);
  ASSERT_EQ(SendMessage(client_.get(), Message(kSize, 7)), 0);
  std::vector<std::byte> buffer(kSize);
  for (std::size_t size : sizes) EXPECT_EQ(ReceiveMessage(server_.get(), buffer, 1000), -EMSGSIZE) << size;
  ASSERT_EQ(ReceiveMessage(server_.get(), buffer, 1000), static_cast<long>(kSize));
  EXPECT_EQ(buffer, Message(kSize, 7));
}

TEST_F(MsgSocketTest, DeadPeerIsReportedWithoutSigpipe) {
  // Closing the client makes the server's receive return 0, end of stream, rather than an error.
  client_.reset();
  std::array<std::byte, 16> buffer{};
  EXPECT_EQ(ReceiveMessage(server_.get(), buffer, 1000), 0);
  // Without MSG_NOSIGNAL this would end the test program.
  EXPECT_EQ(SendMessage(server_.get(), Message(16, 1)), -EPIPE);
  // With a 100 ms time-out, the send must still report the dead peer as -EPIPE.
  EXPECT_EQ(SendMessage(server_.get(), Message(16, 1), 100), -EPIPE);
}

TEST_F(MsgSocketTest, WaitsAreBoundedAndCancellable) {
  std::array<std::byte, 16> buffer{};
  // With nothing queued, a 20 ms wait ends in -ETIMEDOUT; the waits below pass -1, no limit, so
  // only the wake descriptor can end them.
  EXPECT_EQ(ReceiveMessage(server_.get(), buffer, 20), -ETIMEDOUT);
  UniqueFd none;
  EXPECT_EQ(AcceptMessageSocket(listener_.get(), 20, none), -ETIMEDOUT);

  WakeFd wake;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    wake.Signal();
  });
  EXPECT_EQ(ReceiveMessage(server_.get(), buffer, -1, wake.get()), -ECANCELED);
  canceller.join();
  // The wake stays signalled after the receive was cancelled, so this accept returns -ECANCELED at
  // once.
  EXPECT_EQ(AcceptMessageSocket(listener_.get(), -1, none, nullptr, wake.get()), -ECANCELED);

  // A peer that never reads makes a sender with a time-out give up instead of hanging.
  int sent = 0, rc = 0;
  while ((rc = SendMessage(client_.get(), Message(2108, 2), 50)) == 0) ++sent;
  // sent > 0 shows some 2108-byte messages fitted before the unread socket filled up.
  EXPECT_EQ(rc, -ETIMEDOUT);
  EXPECT_GT(sent, 0);
}

TEST(MsgSocket, StaleSocketIsReplacedLiveOneAndFilesAreNot) {
  TempDir tmp;
  std::string path = tmp / "sock";
  {
    UniqueFd first;
    ASSERT_EQ(ListenMessageSocket(path, 4, first), 0);
    UniqueFd second;
    // A second listener on a path a live listener holds must not take it over.
    EXPECT_EQ(ListenMessageSocket(path, 4, second), -EADDRINUSE);
  }
  // The first listener is gone but its file stays: the next one takes the place.
  UniqueFd again, client;
  ASSERT_EQ(ListenMessageSocket(path, 4, again), 0);
  EXPECT_EQ(ConnectMessageSocket(path, 1000, client), 0);

  std::string file = tmp / "file";
  { std::ofstream(file) << "data"; }
  UniqueFd onFile;
  // A regular file at the path is neither removed nor replaced.
  EXPECT_EQ(ListenMessageSocket(file, 4, onFile), -EEXIST);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));

  // MaxSocketPath() + 1 characters is the shortest path that must be refused.
  EXPECT_EQ(ListenMessageSocket(std::string(MaxSocketPath() + 1, 'x'), 4, onFile), -ENAMETOOLONG);
  EXPECT_EQ(ConnectMessageSocket(tmp / "nobody", 100, client), -ENOENT);
}

}  // namespace
}  // namespace quorvix::platform
