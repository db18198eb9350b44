// SPDX-License-Identifier: GPL-3.0-or-later
// Listing, mounting and the current connections against a real smbd, with GVfs mounting in the
// test's own D-Bus session. smbd and the bus start once for the whole program.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "common/shares/smbconnections.h"
#include "common/shares/smbmount.h"
#include "common/shares/smbshares.h"
#include "tests/support/smbserver.h"

namespace quorvix {
namespace {

using namespace test;

// smbd and the bus are kept in static pointers for the whole suite; SetUp skips every case when
// smbd did not start.
class SharesLab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_home = new TempDir;
    std::string error;
    // The session bus that GVfs mounts through is started under the suite's temporary directory.
    s_bus = StartSessionBus(s_home->path(), &error).release();
    ASSERT_NE(s_bus, nullptr) << error;
    s_smb = new SmbServer;
    ASSERT_TRUE(s_smb->Start()) << s_smb->error();
  }
  // Deleted in reverse order of creation; pointers still null after an early setup failure are
  // deleted without effect.
  static void TearDownTestSuite() {
    delete s_smb;
    delete s_bus;
    delete s_home;
  }
  void SetUp() override {
    if (!s_smb) GTEST_SKIP();
  }
  void TearDown() override {
    // Every case starts without mounts.
    std::vector<T_CONNECTION> list;
    EnumConnections(list);
    // Every connection found is unmounted, including any left behind by a case that failed
    // partway.
    for (const T_CONNECTION& c : list) UnmountShare(c.strUri);
  }

  // Every mount targets the same test server address; cases vary only the share, user and
  // password.
  static T_MOUNT_RESULT Mount(const std::string& share, const std::string& user = kSmbUser,
                              const std::string& password = kSmbPassword) {
    T_MOUNT_REQUEST request;
    request.account = T_SHARE_ACCOUNT(kSmbAddress, user, password);
    request.strShare = share;
    return MountShare(request);
  }

  // Reads through GIO, so a uri under the GVfs mount is read from the share; any failure leaves
  // the string empty.
  static std::string ReadFile(const std::string& uri) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    char* contents = nullptr;
    gsize length = 0;
    std::string text;
    if (g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr))
      text.assign(contents, length);
    g_free(contents);
    g_object_unref(file);
    return text;
  }

  static inline TempDir* s_home = nullptr;
  static inline ChildProcess* s_bus = nullptr;
  static inline SmbServer* s_smb = nullptr;
};

TEST_F(SharesLab, ListingShowsExactlyThePlainSharesInOrder) {
  std::vector<std::string> shares;
  ASSERT_EQ(ListShares(T_SHARE_ACCOUNT(kSmbAddress, kSmbUser, kSmbPassword), shares), 0);
  // Order matters because the comparison is against an ordered vector.
  EXPECT_EQ(shares, (std::vector<std::string>{"Public", "Media", "Secret"}));
}

TEST_F(SharesLab, ListingErrors) {
  std::vector<std::string> shares;
  // A refused account yields -EACCES and leaves the list empty.
  EXPECT_EQ(ListShares(T_SHARE_ACCOUNT(kSmbAddress, kSmbUser, "wrong"), shares), -EACCES);
  EXPECT_TRUE(shares.empty());
  // An address with no server fails with some other negative error, so callers can tell it apart
  // from a wrong password.
  const int unreachable = ListShares(T_SHARE_ACCOUNT("127.0.0.9", kSmbUser, kSmbPassword), shares);
  EXPECT_LT(unreachable, 0);
  EXPECT_NE(unreachable, -EACCES);
}

TEST_F(SharesLab, MountedShareIsAConnectionWithItsUserAndItsFilesRead) {
  const T_MOUNT_RESULT result = Mount("Public");
  ASSERT_EQ(result.eResult, EMountResult::kMounted) << result.strError;
  EXPECT_FALSE(result.bRemounted);
  // strUri ends with a slash, so the file name is appended directly.
  EXPECT_EQ(ReadFile(result.strUri + "readme.txt"), kSmbReadme);

  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].strUserName, kSmbUser);
  EXPECT_EQ(list[0].strUri, result.strUri);
  EXPECT_EQ(list[0].strLocalName, result.strName);
  EXPECT_TRUE(IsConnectionToServer(list[0], kSmbAddress));
  // Asking about another user returns the user already connected to this server; asking about that
  // same user returns empty.
  EXPECT_EQ(FindOtherUserConnection(list, kSmbAddress, kSmbOtherUser), kSmbUser);
  EXPECT_EQ(FindOtherUserConnection(list, kSmbAddress, kSmbUser), "");

  ASSERT_TRUE(UnmountShare(result.strUri));
  EnumConnections(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(SharesLab, AlreadyMountedShareIsMountedAgain) {
  ASSERT_EQ(Mount("Media").eResult, EMountResult::kMounted);
  // Mounting an already mounted share succeeds with bRemounted set and still leaves one
  // connection, not two.
  const T_MOUNT_RESULT again = Mount("Media");
  ASSERT_EQ(again.eResult, EMountResult::kMounted) << again.strError;
  EXPECT_TRUE(again.bRemounted);
  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(SharesLab, RefusedAccountAndForbiddenShareAreDeniedNotMounted) {
  // Both a share the account may not open and a wrong password map to kPermissionDenied; an
  // unknown share only has to fail somehow.
  EXPECT_EQ(Mount("Secret").eResult, EMountResult::kPermissionDenied);
  EXPECT_EQ(Mount("Public", kSmbUser, "wrong").eResult, EMountResult::kPermissionDenied);
  const T_MOUNT_RESULT missing = Mount("NoSuchShare");
  EXPECT_NE(missing.eResult, EMountResult::kMounted);
  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  // None of the failed mounts may leave a connection behind.
  EXPECT_TRUE(list.empty());
}

TEST_F(SharesLab, MountTakingAPlaceRemovesTheOldMountFirst) {
  // The old mount uses the other user, so the two mounts differ in user as well as share.
  const T_MOUNT_RESULT old = Mount("Public", kSmbOtherUser);
  ASSERT_EQ(old.eResult, EMountResult::kMounted);
  T_MOUNT_REQUEST request;
  request.account = T_SHARE_ACCOUNT(kSmbAddress, kSmbUser, kSmbPassword);
  request.strShare = "Media";
  // strReplaceUri names the mount to remove first; afterwards only the Media connection remains.
  request.strReplaceUri = old.strUri;
  ASSERT_EQ(MountShare(request).eResult, EMountResult::kMounted);
  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].strRemoteName, std::string("smb://") + kSmbAddress + "/media");
}

}  // namespace
}  // namespace quorvix
