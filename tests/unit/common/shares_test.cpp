// SPDX-License-Identifier: GPL-3.0-or-later
// The share library's rules without a server: reading SMB URIs and kernel mounts, the connection
// that warns of another account, which listed entries are plain shares, the remote folder's name
// and URI, and the bookmark files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsmbclient.h>
#include <unistd.h>

#include <QFile>
#include <fstream>
#include <sstream>

#include "common/shares/bookmarks.h"
#include "common/shares/netlocation.h"
#include "common/shares/smbconnections.h"
#include "common/shares/smbmount.h"
#include "common/shares/smbshares.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(SmbUri, ServerShareAndUserWithoutDomainOrPassword) {
  const struct {
    const char* uri;
    bool ok;
    const char* server;
    const char* share;
    const char* user;
  } cases[] = {
      {"smb://127.0.0.2/public/", true, "127.0.0.2", "public", ""},
      {"smb://admin@127.0.0.2/Public", true, "127.0.0.2", "Public", "admin"},
      {"SMB://WORKGROUP;bob@nas:445/My%20Files/sub/dir", true, "nas", "My Files", "bob"},
      {"smb://bob:secret@nas/docs", true, "nas", "docs", "bob"},
      {"smb://nas/", false, "", "", ""},  // a server, no share
      {"sftp://nas/docs", false, "", "", ""},
  };
  for (const auto& c : cases) {
    T_SMB_LOCATION location;
    ASSERT_EQ(ParseSmbUri(c.uri, location), c.ok) << c.uri;
    if (!c.ok) continue;
    EXPECT_EQ(location.strServer, c.server) << c.uri;
    EXPECT_EQ(location.strShare, c.share) << c.uri;
    EXPECT_EQ(location.strUser, c.user) << c.uri;
  }
}

TEST(SmbUri, ShareUriEscapesUserAndShare) {
  EXPECT_EQ(ShareUri("127.0.0.2", "Public", ""), "smb://127.0.0.2/Public");
  EXPECT_EQ(ShareUri("127.0.0.2", "My Files", "a@b"), "smb://a%40b@127.0.0.2/My%20Files");
  T_SMB_LOCATION back;
  ASSERT_TRUE(ParseSmbUri(ShareUri("nas", "My Files", "a@b"), back));
  EXPECT_EQ(back.strShare, "My Files");
  EXPECT_EQ(back.strUser, "a@b");
}

TEST(Connections, KernelCifsMountsFromMountInfo) {
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:40 / /mnt/nas\\040docs rw,relatime shared:20 - cifs //192.168.1.20/Docs "
      "rw,vers=3.1.1,cache=strict,username=OFFICE\\134bob,domain=OFFICE,uid=1000\n"
      "41 22 0:41 /sub /mnt/media rw - smb3 //nas/Media/sub rw,username=carol\n"
      "42 22 0:42 / /mnt/nfs rw - nfs4 server:/export rw\n"
      "43 22 0:43 / /mnt/guest rw - cifs //nas/Guest rw,vers=3.0\n"
      "44 22 0:44 / /mnt/odd rw - cifs //:405092.168.1.20/Docs rw,username=bob\n"
      "garbage line\n";
  const std::vector<T_CONNECTION> list = ParseCifsMountInfo(mountinfo);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].strLocalName, "/mnt/nas docs");
  EXPECT_EQ(list[0].strRemoteName, "smb://192.168.1.20/Docs");
  EXPECT_EQ(list[0].strUserName, "bob");  // the domain part goes
  EXPECT_TRUE(list[0].bKernelMount);
  EXPECT_EQ(list[1].strRemoteName, "smb://nas/Media");
  EXPECT_EQ(list[1].strUserName, "carol");
  EXPECT_EQ(list[2].strUserName, "");
}

TEST(Connections, OtherUserIsTheFirstKnownDifferentAccountOnThatServer) {
  std::vector<T_CONNECTION> list(4);
  list[0].strRemoteName = "smb://10.0.0.9/Public";
  list[0].strUserName = "eve";  // another server
  list[1].strRemoteName = "smb://192.168.1.20/Public";
  list[1].strUserName = "";  // account unknown: no warning
  list[2].strRemoteName = "smb://192.168.1.20/Media";
  list[2].strUserName = "admin";
  list[3].strRemoteName = "smb://192.168.1.20/Docs";
  list[3].strUserName = "bob";
  EXPECT_EQ(FindOtherUserConnection(list, "192.168.1.20", "admin"), "bob");
  EXPECT_EQ(FindOtherUserConnection(list, "192.168.1.20", "bob"), "admin");
  EXPECT_EQ(FindOtherUserConnection(list, "192.168.1.21", "admin"), "");
  EXPECT_TRUE(IsConnectionToServer(list[2], "192.168.1.20"));
  EXPECT_FALSE(IsConnectionToServer(list[2], "192.168.1.2"));
}

TEST(ShareListing, OnlyPlainFileSharesAndSafeServerNames) {
  EXPECT_TRUE(IsPlainFileShare(SMBC_FILE_SHARE, "Public"));
  EXPECT_FALSE(IsPlainFileShare(SMBC_FILE_SHARE, "Admin$"));
  EXPECT_FALSE(IsPlainFileShare(SMBC_PRINTER_SHARE, "Printer"));
  EXPECT_FALSE(IsPlainFileShare(SMBC_IPC_SHARE, "IPC$"));
  EXPECT_FALSE(IsPlainFileShare(SMBC_FILE_SHARE, "a/b"));
  EXPECT_FALSE(IsPlainFileShare(SMBC_FILE_SHARE, "bad\nname"));
  EXPECT_TRUE(IsShareServerName("192.168.1.20"));
  EXPECT_TRUE(IsShareServerName("nas-1.local"));
  EXPECT_FALSE(IsShareServerName(""));
  EXPECT_FALSE(IsShareServerName("nas/share"));
  EXPECT_FALSE(IsShareServerName("user@nas"));
  std::vector<std::string> shares{"stale"};
  EXPECT_EQ(ListShares(T_SHARE_ACCOUNT("bad host", "u", "p"), shares), -EINVAL);
  EXPECT_TRUE(shares.empty());
}

TEST(RemoteFolder, DefaultNameIsTheHostAsTyped) {
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"ftp://192.168.1.20/Public", "192.168.1.20"},
      {"ftp://nas.local:2121/Public/sub", "nas.local:2121"},
      {"ftp://192.168.1.20", "192.168.1.20"},
      {"https://nas/x", "nas"},
      {"ftp:///rooted", "/rooted"},  // a '/' first is kept
      {"FTP://nas/x", "FTP:"},       // the scheme's letter case counts
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultFolderName(c.address), c.name) << c.address;
}

TEST(RemoteFolder, UriCarriesTheUserBeforeTheHostAndNeverAPassword) {
  EXPECT_EQ(FtpLocationUri("ftp://192.168.1.20/Public", ""), "ftp://192.168.1.20/Public");
  EXPECT_EQ(FtpLocationUri("ftp://192.168.1.20:2121/Public", "bob"), "ftp://bob@192.168.1.20:2121/Public");
  EXPECT_EQ(FtpLocationUri("ftp://nas/My Files", "a b"), "ftp://a%20b@nas/My%20Files");
  EXPECT_EQ(FtpLocationUri("ftp://old:secret@nas/x", ""), "ftp://old@nas/x");
  EXPECT_EQ(FtpLocationUri("ftp://old:secret@nas/x", "bob"), "ftp://bob@nas/x");
  EXPECT_EQ(FtpLocationUri("http://nas/x", ""), "");
  EXPECT_EQ(FtpLocationUri("ftp://nas/x\ny", ""), "");
  EXPECT_EQ(FtpLocationUri("ftp://nas/x", "bo\tb"), "");
}

class BookmarkFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
  test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
  std::string gtk = dir / "config/gtk-3.0/bookmarks";
  std::string kde = dir / "data/user-places.xbel";
};

TEST_F(BookmarkFiles, GtkLineAddedOnceOtherLinesKept) {
  ASSERT_EQ(AddFileManagerBookmark("ftp://nas/Public", "Office files"), EBookmarkResult::kWritten);
  EXPECT_EQ(ReadAll(gtk), "ftp://nas/Public Office files\n");  // folder and file made
  WriteAll(gtk,
           "file:///home/u/Music\nsmb://nas/Media Media on nas\n\nftp://nas/Public Office files\nsftp://x y");
  ASSERT_EQ(AddFileManagerBookmark("ftp://nas/Public", "Renamed"), EBookmarkResult::kWritten);
  ASSERT_EQ(AddFileManagerBookmark("ftp://other/", "Other"), EBookmarkResult::kWritten);
  EXPECT_EQ(ReadAll(gtk),
            "file:///home/u/Music\nsmb://nas/Media Media on nas\n\nftp://nas/Public Renamed\nsftp://x y\n"
            "ftp://other/ Other\n");
}

TEST_F(BookmarkFiles, TextsThatBreakTheFormatAreRefusedAndNothingIsWritten) {
  for (const auto& [uri, name] : std::vector<std::pair<QString, QString>>{
           {"ftp://nas/x", "two\nlines"},
           {"ftp://nas/x", QString("tab\there")},
           {"ftp://nas/x", QString(QChar(0x2028)) + "sep"},
           {"ftp://nas/a b", "space in the URI"},
           {"ftp://nas/x", ""},
       }) {
    EXPECT_EQ(AddFileManagerBookmark(uri, name), EBookmarkResult::kBadText) << name.toStdString();
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(gtk)));
  EXPECT_EQ(CreateNetworkLocation("ftp://nas/x", "a\rb", ""), EBookmarkResult::kBadText);
  EXPECT_EQ(CreateNetworkLocation("FTP://nas/x", "name", ""), EBookmarkResult::kBadText);
}

TEST_F(BookmarkFiles, WrittenByRenamingANewFileOverTheOld) {
  ASSERT_EQ(AddFileManagerBookmark("ftp://nas/a", "A"), EBookmarkResult::kWritten);
  // A reader that has the old file open keeps reading the old file whole, never a half-written one.
  const int fd = ::open(gtk.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(AddFileManagerBookmark("ftp://nas/b", "B"), EBookmarkResult::kWritten);
  char buffer[64] = {};
  ASSERT_GT(::read(fd, buffer, sizeof buffer - 1), 0);
  ::close(fd);
  EXPECT_STREQ(buffer, "ftp://nas/a A\n");
  EXPECT_EQ(ReadAll(gtk), "ftp://nas/a A\nftp://nas/b B\n");
}

TEST_F(BookmarkFiles, KdePlacesKeptIntactTitleReplacedNoDuplicate) {
  ::mkdir((dir / "data").c_str(), 0700);
  const std::string original =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE xbel>\n"
      "<xbel xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
      "xmlns:kdepriv=\"http://www.kde.org/kdepriv\">\n"
      " <!-- the user's places -->\n"
      " <bookmark href=\"file:///home/u\">\n"
      "  <title>Home</title>\n"
      "  <info><metadata owner=\"http://freedesktop.org\"><bookmark:icon "
      "name=\"user-home\"/></metadata></info>\n"
      " </bookmark>\n"
      "</xbel>\n";
  WriteAll(kde, original);
  ASSERT_EQ(CreateNetworkLocation("ftp://192.168.1.20/Public", "NAS & co", "bob"), EBookmarkResult::kWritten);
  const std::string once = ReadAll(kde);
  // Everything that was there, byte for byte up to the root's end, then our place.
  const std::size_t rootEnd = original.find("</xbel>");
  EXPECT_EQ(once.substr(0, rootEnd), original.substr(0, rootEnd));
  EXPECT_NE(once.find("<bookmark href=\"ftp://bob@192.168.1.20/Public\"><title>NAS &amp; co</title>"
                      "<desc>ftp://192.168.1.20/Public</desc>"),
            std::string::npos)
      << once;
  EXPECT_TRUE(once.ends_with("</xbel>\n"));
  ASSERT_EQ(CreateNetworkLocation("ftp://192.168.1.20/Public", "Renamed", "bob"), EBookmarkResult::kWritten);
  const std::string twice = ReadAll(kde);
  EXPECT_EQ(twice.find("ftp://bob@192.168.1.20/Public"), twice.rfind("ftp://bob@192.168.1.20/Public"));
  EXPECT_NE(twice.find("<title>Renamed</title>"), std::string::npos);
  EXPECT_EQ(twice.find("NAS &amp; co"), std::string::npos);
  EXPECT_NE(twice.find("<bookmark:icon name=\"user-home\"/>"), std::string::npos);
  EXPECT_EQ(ReadAll(gtk), "ftp://bob@192.168.1.20/Public Renamed\n");
}

TEST(KdePlaces, TheUrisBookmarkGetsTheTitleWhateverShapeItHas) {
  const QString uri = "ftp://nas/x";
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // Written anew, with the id KDE tells places apart by.
      {"<xbel><bookmark href=\"ftp://nas/x\"/></xbel>",
       "<xbel><bookmark href=\"ftp://nas/x\"><title>New</title><info><metadata "
       "owner=\"http://www.kde.org\"><ID>*"},
      {"<xbel><bookmark href=\"ftp://nas/x\"><info/></bookmark></xbel>",
       "<xbel><bookmark href=\"ftp://nas/x\"><info/><title>New</title></bookmark></xbel>"},
      {"<xbel><bookmark href=\"ftp://nas/x\"><title>Old <b/>x</title></bookmark></xbel>",
       "<xbel><bookmark href=\"ftp://nas/x\"><title>New</title></bookmark></xbel>"},
      {"<xbel><folder><bookmark href=\"ftp://nas/x\"><title>Old</title></bookmark></folder></xbel>",
       "<xbel><folder><bookmark href=\"ftp://nas/x\"><title>New</title></bookmark></folder></xbel>"},
      // An empty root is opened to hold the new place.
      {"<xbel version=\"1.0\"/>",
       "<xbel version=\"1.0\">\n <bookmark href=\"ftp://nas/x\"><title>New</title><info>*"},
  };
  for (const auto& c : cases) {
    QString out;
    ASSERT_TRUE(SpliceKdePlace(c.in, uri, "New", {}, out)) << c.in;
    const std::string expected = c.out;
    if (expected.ends_with('*'))
      EXPECT_TRUE(out.toStdString().starts_with(expected.substr(0, expected.size() - 1)))
          << out.toStdString();
    else
      EXPECT_EQ(out.toStdString(), expected);
  }
  QString untouched = "kept";
  EXPECT_FALSE(SpliceKdePlace("<xbel><bookmark>", uri, "New", {}, untouched));
  EXPECT_FALSE(SpliceKdePlace("", uri, "New", {}, untouched));
  EXPECT_FALSE(
      SpliceKdePlace("<!DOCTYPE xbel [<!ENTITY t \"<title>Old</title>\">]>"
                     "<xbel><bookmark href=\"ftp://nas/x\">&t;</bookmark></xbel>",
                     uri, "New", {}, untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST_F(BookmarkFiles, BrokenKdeFileIsLeftAlone) {
  ::mkdir((dir / "data").c_str(), 0700);
  WriteAll(kde, "<xbel><bookmark href=\"x\">");
  EXPECT_EQ(AddFileManagerBookmark("ftp://nas/x", "X"), EBookmarkResult::kWriteFailed);
  EXPECT_EQ(ReadAll(kde), "<xbel><bookmark href=\"x\">");
  EXPECT_EQ(ReadAll(gtk), "ftp://nas/x X\n");  // the GTK file is independent
}

}  // namespace
}  // namespace quorvix
