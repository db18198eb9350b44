// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update's rules that both consoles share: what an upload status means, and what is
// refused before the server is asked.
#include "common/fwupdateflow.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(FwUpdateFlowTest, UploadStatusesMapToTheDialogsResults) {
  const struct {
    int status;
    int result;
    bool follow;
  } cases[] = {
      {0, kFwUploaded, true},        {10, kFwOtherAccount, true},   {4, kFwNotValidImage, false},
      {12, kFwNotValidImage, false}, {13, kFwSameVersion, false},   {-1, kFwUploadFailed, false},
      {7, kFwUploadFailed, false},   {100, kFwUploadFailed, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FwUploadResult(c.status), c.result) << c.status;
    EXPECT_EQ(FwUploadFollowsUpdate(FwUploadResult(c.status)), c.follow) << c.status;
  }
}

TEST(FwUpdateFlowTest, AFileThatCannotBeReadIsNotSent) {
  CFwUpdateFlow flow("02:51:56:00:00:01", nullptr);
  EXPECT_EQ(flow.Upload(u"/nonexistent/firmware.img"), kFwUploadFailed);
  EXPECT_EQ(flow.GetUploadFailure(), EFwFailure::kFileUnreadable);
  EXPECT_EQ(flow.GetUploadStatus(), -1);
  // A directory is no image either.
  EXPECT_EQ(flow.Upload(u"/tmp"), kFwUploadFailed);
  EXPECT_EQ(flow.GetUploadFailure(), EFwFailure::kFileUnreadable);
  // Nothing was sent: the portal client made no call.
  EXPECT_EQ(flow.Cgi().GetLastFailure(), CgiFailure::kNone);
  EXPECT_FALSE(flow.IsLoggedOut());
}

}  // namespace
}  // namespace quorvix
