// SPDX-License-Identifier: GPL-3.0-or-later
// ProbeUrl and CWebProber against real portals on the lab's loopback: plain http by status,
// and an https portal with a self-signed certificate (made here with the openssl tool), which
// counts as reachable.
#include "service/webprobe.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/integration/service/servicefixture.h"

namespace quorvix::test {
namespace {

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

class WebProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  static void TearDownTestSuite() { curl_global_cleanup(); }
  TempDir m_dir;
};

TEST_F(WebProbeTest, HttpStatusDecides) {
  for (int status : {200, 302, 301, 401, 404}) {
    TinyPortal portal(status);
    EXPECT_EQ(service::ProbeUrl("http://127.0.0.1:" + std::to_string(portal.port())),
              status == 200 || status == 302)
        << status;
  }
  // A probe cancelled by the service's stop ends as a failure, portal or not.
  TinyPortal portal(200);
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(service::ProbeUrl("http://127.0.0.1:" + std::to_string(portal.port()), &cancel));
}

TEST_F(WebProbeTest, RedirectsOnTheSameSchemeAndHostAreFollowed) {
  struct Case {
    int status;
    std::string location;
    bool reachable;
  };
  const std::vector<Case> cases = {
      {301, "/index.html", true},
      {303, "http://127.0.0.1:{port}/start", true},
      {307, "/index.html", true},
      {308, "/index.html", true},
      // Another host, or another scheme: not followed, the status itself decides.
      {301, "http://127.0.0.2:{port}/", false},
      {302, "http://127.0.0.2:{port}/", true},
      {301, "https://127.0.0.1:{port}/", false},
      // Always back to the root: a loop ends after a few hops with the last status.
      {301, "/", false},
  };
  for (const Case& c : cases) {
    TinyPortal portal(c.status, c.location);
    EXPECT_EQ(service::ProbeUrl("http://127.0.0.1:" + std::to_string(portal.port())), c.reachable)
        << c.status << " " << c.location;
  }
}

TEST_F(WebProbeTest, SelfSignedHttpsPortalIsReachable) {
  const std::string key = m_dir / "key.pem", cert = m_dir / "cert.pem";
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=nas.local -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const int port = 20000 + static_cast<int>(::getpid() % 20000);
  ChildProcess server;
  T_SPAWN_OPTIONS options;
  const std::string accept = "127.0.0.1:" + std::to_string(port);
  options.argv = {
      "/usr/bin/openssl", "s_server", "-accept", accept, "-cert", cert, "-key", key, "-www", "-quiet"};
  ASSERT_TRUE(server.Start(options)) << server.error();
  for (int i = 0; i < 200 && !Listening(port); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(Listening(port));
  const std::string https = "https://127.0.0.1:" + std::to_string(port);
  EXPECT_TRUE(service::ProbeUrl(https));
  // Speaking plain http to a TLS portal gets no status line.
  EXPECT_FALSE(service::ProbeUrl("http://127.0.0.1:" + std::to_string(port)));
  // A prober kept across probes, as each probe worker keeps one, decides every probe anew.
  service::CWebProber prober;
  TinyPortal missing(404);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(prober.Probe(https)) << round;
    EXPECT_FALSE(prober.Probe("http://127.0.0.1:" + std::to_string(missing.port()))) << round;
    EXPECT_FALSE(prober.Probe("http://127.0.0.1:" + std::to_string(port))) << round;
  }
  server.Kill(SIGTERM);
  server.Wait(5s);
  EXPECT_FALSE(service::ProbeUrl(https));
  EXPECT_FALSE(prober.Probe(https));
}

}  // namespace
}  // namespace quorvix::test
