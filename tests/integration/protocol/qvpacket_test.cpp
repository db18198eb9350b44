// SPDX-License-Identifier: GPL-3.0-or-later
// qvpacket as its users run it: the real program, its standard streams and exit codes.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// nExit stays -1 when the shell did not exit normally, for example when it was killed by a signal.
struct Result {
  int nExit = -1;
  std::string strOut;
  std::string strErr;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a shell pipeline in which $QV names the program, with the given standard input.
Result RunQv(const std::string& pipeline, const std::string& input = "") {
  // If the variable is unset, the expectation fails but the run goes on with "." as the folder, so
  // the command then fails on its own.
  const char* bin = std::getenv("QUORVIX_BIN_DIR");
  EXPECT_NE(bin, nullptr) << "QUORVIX_BIN_DIR is not set: run through ctest";
  // A private folder per run: test programs of several build trees may run at once.
  const quorvix::test::TempDir dir;
  const std::string in = dir / "in", out = dir / "out", err = dir / "err";
  std::ofstream(in) << input;
  // For the pipeline "$QV decode" this builds QV='<bin>/qvpacket'; ($QV decode) <in >out 2>err.
  // The parentheses make the redirections apply to the whole pipeline, not to its last command.
  const std::string cmd = "QV='" + std::string(bin ? bin : ".") + "/qvpacket'; (" + pipeline + ") <" + in +
                          " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  Result r;
  r.nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.strOut = Slurp(out);
  r.strErr = Slurp(err);
  return r;
}

// On a parse failure the expectation reports the errors and the text, and whatever was parsed is
// still returned.
Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  std::string errs;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, &errs)) << errs << text;
  return v;
}

// Every member as decode writes it: the set fields of an announcement with disks and interfaces.
const char* kAnnouncement = R"({
  "byCommand": 2, "byDiskCount": 2, "byNetifCount": 2, "byLinkAggr": 1, "byHttps": 1,
  "byDateFormat": 2, "byTimeFormat": 1, "byTimeMode": 1, "byNtpInterval": 2,
  "byPowerAction": 0, "byRaidLevel": 5, "bySelDiskCount": 2, "bySelDisk": [0, 1],
  "byInitialized": 1, "bySleepSupport": 1, "dwWebPort": 5001, "dwMemoryMB": 8192,
  "szModel": "TS-X64U", "szHostId": "00:11:32:AB:CD:EF", "szFwVersion": "5.1.3",
  "szText3": "t3", "szServerName": "Office NAS \u00e9t\u00e9", "szText6": "t6", "szTimeZone": "GMT+01:00",
  "szDateTime": "031514302024.26", "szNtpServer": "pool.ntp.org", "szGwNetif": "LAN1",
  "szGateway": "10.1.0.1", "szCpu": "Celeron N5105", "szUptime": "3 days", "szSerial": "Q21XB1",
  "dwDns": ["192.168.1.2", "8.8.4.4"],
  "tDisk": [
    {"byHealth": 1, "dwSizeMB": 3815447, "szModel": "WDC WD40EFRX"},
    {"bySlot": 1, "byHealth": 2, "dwSizeMB": 953869, "szModel": "ST1000"}
  ],
  "tNetif": [
    {"dwFlags": 4369, "dwIpAddr": "10.1.0.20", "dwNetmask": "255.255.255.0", "dwGateway": "10.1.0.1",
     "dwCurIpAddr": "10.1.0.21", "dwAddr5": "10.9.9.9", "szText13": "x", "szName": "LAGG1", "szMac": "00:11:32:AB:CD:EF"},
    {"dwFlags": 17, "szName": "LAN2", "szMac": "00:11:32:AB:CD:F0"}
  ]
})";

TEST(Qvpacket, EncodeScrambleUnscrambleDecodeGivesTheFieldsBack) {
  const Result r = RunQv("$QV encode | $QV scramble | $QV unscramble | $QV decode", kAnnouncement);
  ASSERT_EQ(r.nExit, 0) << r.strErr;
  const Json::Value doc = ParseJson(r.strOut);
  // The input lists every member as decode writes it. Equal JSON values therefore mean no field
  // was lost, added or changed on the way.
  EXPECT_EQ(doc["info"], ParseJson(kAnnouncement)) << r.strOut;
  EXPECT_EQ(doc["header"]["mode"].asInt(), 1);

  // The scrambled form decodes directly too, and says so in its header.
  const Result s = RunQv("$QV encode | $QV scramble | $QV decode", kAnnouncement);
  ASSERT_EQ(s.nExit, 0) << s.strErr;
  const Json::Value sdoc = ParseJson(s.strOut);
  EXPECT_EQ(sdoc["header"]["mode"].asInt(), 2);
  EXPECT_EQ(sdoc["info"], doc["info"]);

  // decode's whole output encodes to the same plain packet.
  const Result a = RunQv("$QV encode", kAnnouncement);
  // The input here is decode's whole output, header included. encode must produce the same plain
  // packet from it as from the bare announcement.
  const Result b = RunQv("$QV encode", r.strOut);
  ASSERT_EQ(b.nExit, 0) << b.strErr;
  EXPECT_EQ(a.strOut, b.strOut);
}

TEST(Qvpacket, BadInputGivesOneLineAndExitCode2) {
  const std::string plain = RunQv("$QV encode '{\"byCommand\": 1}'").strOut;
  ASSERT_FALSE(plain.empty());
  std::string badMagic = plain;
  // Changing the first hex digit alters the first byte of the packet, so its magic no longer
  // matches.
  badMagic[0] = '5';
  struct Case {
    const char* what;
    std::string pipeline;
    std::string input;
  };
  // Each case must fail with exit code 2 and no standard output. The cases cover bad hex, packets
  // that are short or lie about their length, JSON that is broken or out of range, and bad command
  // lines.
  const std::vector<Case> cases = {
      {"bad hex digit", "$QV decode 40zz", ""},
      {"odd hex", "$QV decode", "405"},
      {"short packet", "$QV scramble 4051756f", ""},
      {"wrong magic", "$QV decode", badMagic},
      {"lying length", "$QV decode", plain.substr(0, 60)},
      {"bad JSON", "$QV encode", "{\"byCommand\": 2,"},
      {"unknown member", "$QV encode", "{\"byCommnd\": 2}"},
      {"text too long", "$QV encode", "{\"szHostId\": \"0123456789012345678901\"}"},
      {"number out of range", "$QV encode", "{\"byDiskCount\": 256}"},
      {"request without mask", "$QV encode", "{\"byCommand\": 3}"},
      {"unknown command", "$QV frobnicate", ""},
      {"no command", "$QV", ""},
  };
  for (const Case& c : cases) {
    const Result r = RunQv(c.pipeline, c.input);
    EXPECT_EQ(r.nExit, 2) << c.what;
    EXPECT_TRUE(r.strOut.empty()) << c.what;
    // Run with no command, the program is only held to the exit code and empty output. Its message
    // may span several lines.
    if (c.what != std::string("no command")) {
      // rfind with position 0 only matches at the start, so this checks for a prefix.
      EXPECT_EQ(r.strErr.rfind("qvpacket: ", 0), 0u) << c.what << ": " << r.strErr;
      EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n'), 1) << c.what << ": " << r.strErr;
    }
  }
}

TEST(Qvpacket, StepTableAndHelp) {
  const Result t = RunQv("$QV steptable");
  ASSERT_EQ(t.nExit, 0);
  // The step table prints 64 lines, one entry each, and starts with 3, 5 and 7.
  EXPECT_EQ(std::count(t.strOut.begin(), t.strOut.end(), '\n'), 64);
  EXPECT_EQ(t.strOut.rfind("3\n5\n7\n", 0), 0u);
  const Result h = RunQv("$QV --help");
  EXPECT_EQ(h.nExit, 0);
  // Help goes to standard output and exits 0, unlike the errors above, which exit 2.
  EXPECT_NE(h.strOut.find("usage: qvpacket"), std::string::npos);
}

}  // namespace
