// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line console's parts that need no service.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdio>
#include <cstring>

#include "cli/hostlookup.h"
#include "cli/secretprompt.h"
#include "cli/serverview.h"
#include "tests/support/nassample.h"

namespace quorvix::cli {
namespace {

using test::Ipv4Word;

// Builds a discovered server for the lookup and view tests. Its current address is on interface 0,
// every server built here shares one address on interface 1, and its web state values are the ones
// StatusAndPortal expects to read as Ready.
T_NAS_CONF Server(const char* hostId, const char* name, const char* address) {
  T_NAS_CONF c{};
  c.tInfo.byInitialized = 1;
  c.tInfo.byNetifCount = 2;
  CopyTextField(c.tInfo.szHostId, hostId);
  CopyTextField(c.tInfo.szServerName, name);
  c.tInfo.tNetif[0].dwCurIpAddr = Ipv4Word(address);
  c.tInfo.tNetif[1].dwIpAddr = Ipv4Word("192.168.9.9");
  c.dwWebState[0] = 2;
  c.dwWebState[1] = 3;
  c.tInfo.dwWebPort = 8080;
  return c;
}

TEST(HostLookup, FindsByHostIdAddressOrName) {
  // The names are chosen to collide: two differ only in case, two are identical, and one equals
  // another server's address.
  const std::vector<T_NAS_CONF> servers = {
      Server("00:11:32:00:00:01", "Office", "10.0.0.1"),  Server("00:11:32:00:00:02", "office", "10.0.0.2"),
      Server("00:11:32:00:00:03", "Archive", "10.0.0.3"), Server("00:11:32:00:00:04", "Twin", "10.0.0.4"),
      Server("00:11:32:00:00:05", "Twin", "10.0.0.5"),    Server("00:11:32:00:00:06", "10.0.0.1", "10.0.0.6"),
  };
  // index is the result FindHost should give, with -1 for none. why must be a substring of the
  // reason FindHost writes.
  const struct {
    const char* host;
    int index;
    const char* why;  // part of the reason when not found
  } cases[] = {
      {"00:11:32:00:00:03", 2, ""},
      {"00-11-32-00-00-03", 2, ""},
      {"001132000003", 2, ""},
      {"00:11:32:00:00:0a", -1, "no server"},
      {"10.0.0.3", 2, ""},
      {"192.168.9.9", -1, "6 servers have the address"},
      {"10.0.0.1", 0, ""},  // an address before a name
      {"Office", 0, ""},    // the exact name before one that differs in case
      {"office", 1, ""},
      {"ARCHIVE", 2, ""},
      {"OFFICE", -1, "2 servers have the name"},
      {"Twin", -1, "00:11:32:00:00:04 00:11:32:00:00:05"},
      {"Nowhere", -1, "no server 'Nowhere'"},
  };
  for (const auto& c : cases) {
    std::string why;
    // An empty why matches any reason, since find("") returns 0.
    EXPECT_EQ(FindHost(servers, c.host, &why), c.index) << c.host;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.host << ": " << why;
  }
  std::string why;
  // An empty server list gets its own reason.
  EXPECT_EQ(FindHost({}, "x", &why), -1);
  EXPECT_NE(why.find("found no server at all"), std::string::npos);
}

TEST(HostLookup, NormalizesMacAddresses) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"00:11:32:ab:cd:ef", "00:11:32:AB:CD:EF"},
      {"00-11-32-AB-CD-EF", "00:11:32:AB:CD:EF"},
      {"001132abcdef", "00:11:32:AB:CD:EF"},
      {"00:11:32:AB:CD", ""},
      {"00:11:32:AB:CD:EF:00", ""},
      {"0011:32:AB:CD:EF:0", ""},
      {"00 11 32 AB CD EF", ""},
      {"00:11:32:AB:CD:EG", ""},
      {"", ""},
      {"00112233445", ""},
  };
  // The accepted forms are colon-separated, dash-separated, or twelve bare hex digits, and the
  // output is uppercase with colons. A wrong count, mixed grouping, spaces, a non-hex digit or
  // empty input gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(NormalizeMac(c.in), c.out) << c.in;
}

TEST(ServerView, ServerTextNeverControlsTheTerminal) {
  EXPECT_EQ(Printable("plain"), "plain");
  // Each control byte becomes one '?', while the printable rest of the escape sequence stays.
  EXPECT_EQ(Printable("a\x1b[31mred\x07"), "a?[31mred?");
  EXPECT_EQ(Printable("tab\there\nDEL\x7f"), "tab?here?DEL?");
  // A C1 control encoded as two UTF-8 bytes becomes a single '?'.
  EXPECT_EQ(Printable("c1:\xC2\x9B"
                      "2J"),
            "c1:?2J");
  // Valid multibyte UTF-8 passes through unchanged.
  EXPECT_EQ(Printable("caf\xC3\xA9 \xE7\xB5\x8C"), "caf\xC3\xA9 \xE7\xB5\x8C");
  // Invisible format characters: a right-to-left override would show "evil\u202Etxt.exe" as
  // "eviexe.txt"; isolates, zero-width characters and a byte order mark hide as well.
  struct Case {
    const char* in;
    const char* out;
  };
  // Each invalid byte counts on its own: the overlong pair gives two '?' and the cut sequence also
  // two.
  for (const Case& c :
       {Case{"evil\xE2\x80\xAEtxt.exe", "evil?txt.exe"},
        Case{"a\xE2\x80\xAA"
             "b\xE2\x80\xAC"
             "c",
             "a?b?c"},
        Case{"\xE2\x81\xA6x\xE2\x81\xA9", "?x?"}, Case{"zw\xE2\x80\x8Bj\xEF\xBB\xBF", "zw?j?"},
        Case{"soft\xC2\xAD"
             "hyphen",
             "soft?hyphen"},
        // Not UTF-8: a lone continuation byte, an overlong slash, a cut sequence.
        Case{"x\x80y", "x?y"}, Case{"\xC0\xAF", "??"}, Case{"end\xE7\xB5", "end??"}})
    EXPECT_EQ(Printable(c.in), c.out) << c.in;

  // The table and details views must filter names the same way Printable does.
  const T_NAS_CONF reversed = Server("00:11:32:00:00:02", "evil\xE2\x80\xAEtxt.exe", "10.0.0.2");
  EXPECT_NE(ServerTable({reversed}).find("evil?txt.exe"), std::string::npos);
  EXPECT_NE(ServerDetails(reversed).find("evil?txt.exe"), std::string::npos);

  T_NAS_CONF evil = Server("00:11:32:00:00:01", "\x1b]0;owned\x07", "10.0.0.1");
  const std::string table = ServerTable({evil});
  EXPECT_EQ(table.find('\x1b'), std::string::npos);
  EXPECT_EQ(ServerDetails(evil).find('\x1b'), std::string::npos);
}

TEST(ServerView, TableColumnsLineUpInTerminalCells) {
  // The second name is six bytes but four cells wide, so padding counts cells, not bytes.
  const std::string table =
      RenderTable({"NAME", "X"}, {{"ab", "1"}, {"\xE7\xB5\x8C\xE7\x90\x86", "2"}, {"caf\xC3\xA9", "3"}});
  // Every "X" column starts at cell 6: "NAME" + 2, the widest name being 4 cells wide.
  EXPECT_EQ(table,
            "NAME  X\n"
            "ab    1\n"
            "\xE7\xB5\x8C\xE7\x90\x86  2\n"
            "caf\xC3\xA9  3\n");
}

TEST(ServerView, StatusAndPortal) {
  T_NAS_CONF c = Server("00:11:32:00:00:01", "One", "10.0.0.1");
  EXPECT_EQ(StatusText(NasStatus(c)), "Ready");
  EXPECT_EQ(PortalUrl(c), "http://10.0.0.1:8080/");
  c.tInfo.byHttps = 1;
  c.tInfo.dwWebPort = 443;
  EXPECT_EQ(PortalUrl(c), "https://10.0.0.1:443/");
  // Changing only the first web state empties the portal URL and makes the status Not ready.
  c.dwWebState[0] = 1;
  EXPECT_EQ(PortalUrl(c), "");
  EXPECT_EQ(StatusText(NasStatus(c)), "Not ready");
  // An uninitialized server reports Uninitialized whatever its web state.
  c.tInfo.byInitialized = 0;
  EXPECT_EQ(StatusText(NasStatus(c)), "Uninitialized");
  EXPECT_NE(ServerTable({c}).find("Uninitialized"), std::string::npos);
}

TEST(ServerView, JsonKeepsTheExactTextButEscapesC1Controls) {
  T_NAS_CONF c = Server("00:11:32:00:00:01",
                        "evil\xE2\x80\xAEtxt\xC2\x9B"
                        "2J\x1b",
                        "10.0.0.1");
  const std::string text = JsonText(ServerJson(c));
  EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("\\u009b"), std::string::npos) << text;
  Json::Value parsed;
  std::string errors;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) << errors;
  EXPECT_EQ(parsed["name"].asString(),
            "evil\xE2\x80\xAEtxt\xC2\x9B"
            "2J\x1b");
}

TEST(ServerView, JsonCarriesTheWholeRecord) {
  T_NAS_CONF c{};
  for (auto& w : c.dwWebState) w = 2;
  // The expected values come from SampleNasInfo. The test checks that nested lists such as
  // interfaces and disks are carried in full and that the request-only password field is left out.
  c.tInfo = test::SampleNasInfo(kNasCmdAnnounce);
  Json::Value parsed;
  std::string errors;
  Json::CharReaderBuilder builder;
  const std::string text = JsonText(ServerJson(c));
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) << errors;
  EXPECT_EQ(parsed["name"].asString(), "Office-NAS");
  EXPECT_EQ(parsed["hostId"].asString(), "00:11:32:AB:CD:00");
  EXPECT_EQ(parsed["status"].asString(), "ready");
  EXPECT_EQ(parsed["portalUrl"].asString(), "https://10.1.0.21:5001/");
  EXPECT_EQ(parsed["memoryMB"].asUInt(), 8192u);
  EXPECT_EQ(parsed["dns"][1].asString(), "8.8.4.4");
  ASSERT_EQ(parsed["interfaces"].size(), 7u);
  EXPECT_EQ(parsed["interfaces"][5]["displayName"].asString(), "LAN 11 + LAN 12");
  EXPECT_EQ(parsed["interfaces"][5]["kind"].asInt(), 1);
  EXPECT_TRUE(parsed["interfaces"][5]["dhcp"].asBool());
  ASSERT_EQ(parsed["disks"].size(), 16u);
  EXPECT_EQ(parsed["disks"][3]["bay"].asInt(), 4);
  EXPECT_FALSE(parsed["disks"][3]["healthy"].asBool());
  EXPECT_FALSE(parsed.isMember("password")) << "request fields are not shown";
}

TEST(SecretPrompt, ReadsOneLineWithoutItsEnd) {
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  // The lines end in CRLF, in LF and in nothing. Each ending is dropped, the unterminated last
  // line is still returned, and the fourth call reports end of input.
  std::fputs("first secret\r\nsecond\nlast", in);
  std::rewind(in);
  std::string line;
  ASSERT_TRUE(ReadSecretLine(in, line));
  EXPECT_EQ(line, "first secret");
  ASSERT_TRUE(ReadSecretLine(in, line));
  EXPECT_EQ(line, "second");
  ASSERT_TRUE(ReadSecretLine(in, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadSecretLine(in, line));
  std::fclose(in);
  // WipeText must leave the string empty.
  WipeText(line);
  EXPECT_TRUE(line.empty());
}

}  // namespace
}  // namespace quorvix::cli
