// SPDX-License-Identifier: GPL-3.0-or-later
// One request of the HTTP client against a portal of the tests' own: what goes on the wire,
// which answers parse, and how long a hanging portal can hold the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/curlhttpclient/curlhttpclient.h"
#include "platform/trace.h"
#include "tests/support/portalserver.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

using test::PortalServer;

// PostFields sends an HTTP/1.0 form POST with the body exactly as given, so any encoding is up to
// the caller.
TEST(HttpClientWire, PostsFieldsAsAnHttp10FormAndParsesTheAnswer) {
  PortalServer portal;
  portal.AnswerJson(R"({"a":1,"b":"x"})");
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/portal/apis/x.cgi?act=y&sid=s1");
  ASSERT_EQ(client.PostFields("k=v w&z=%41"), CURLE_OK);
  EXPECT_TRUE(client.IsParsed());
  EXPECT_EQ(client.GetJsonRoot()["a"].asInt(), 1);
  EXPECT_EQ(client.GetResponseCode(), 200);

  const test::ReceivedRequest req = portal.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.version, "HTTP/1.0");
  EXPECT_EQ(req.target, "/portal/apis/x.cgi?act=y&sid=s1");
  EXPECT_EQ(req.body, "k=v w&z=%41");  // sent as given, nothing encoded on the way
  EXPECT_EQ(req.contentType, "application/x-www-form-urlencoded");
}

// An empty string still posts, declaring a Content-Length of 0.
TEST(HttpClientWire, AnEmptyTextPostsContentLengthZero) {
  PortalServer portal;
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/portal/apis/login.cgi?act=logout&sid=");
  ASSERT_EQ(client.PostFields(""), CURLE_OK);
  const test::ReceivedRequest req = portal.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.contentLength, "0");
  EXPECT_EQ(req.body, "");
}

// Only the body decides parsing: any status with JSON (an array too) parses, while an empty or
// HTML body does not; the raw body is kept either way.
TEST(HttpClientWire, AnyStatusWithAJsonBodyParsesAndNothingElseDoes) {
  const struct {
    int status;
    std::string body;
    bool parsed;
  } cases[] = {
      {500, R"({"success":false,"status":4})", true},
      {404, "[]", true},
      {200, "", false},
      {200, "<html><body>It works</body></html>", false},
      {500, "Internal Server Error", false},
  };
  PortalServer portal;
  for (const auto& c : cases) {
    // One server serves all cases with the answer changed each time; a new client per case carries
    // no parse state over.
    portal.AnswerJson(c.body, c.status);
    CCurlHttpClient client;
    client.SetUrl(portal.BaseUrl() + "/x");
    EXPECT_EQ(client.PostFields("a=1"), CURLE_OK);
    EXPECT_EQ(client.GetResponseCode(), c.status);
    EXPECT_EQ(client.IsParsed(), c.parsed) << c.status << " " << c.body;
    EXPECT_EQ(client.GetBody(), c.body);
  }
}

TEST(HttpClientWire, ABodyInManyBlocksIsCollectedWhole) {
  // Far more than one libcurl block (16 KiB), written in small pieces with pauses.
  std::string body = R"({"list":[)";
  // Builds {"list":["0",…,"19999"]}: 88890 digits, 40000 quotes, 19999 commas and 11 bytes of
  // frame, about 149 KB.
  for (int i = 0; i < 20000; ++i) body += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  body += "]}";
  PortalServer portal;
  portal.Answer([body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/json",
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Each call writes at most 3000 bytes, and the pieces below offset
                               // 12000 (four pieces) are delayed 20 ms, so the body arrives in
                               // separate reads.
                               const size_t piece = std::min<size_t>(length, 3000);
                               if (offset < 4 * piece)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               sink.write(body.data() + offset, piece);
                               return true;
                             });
  });
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/x");
  ASSERT_EQ(client.PostFields(""), CURLE_OK);
  EXPECT_EQ(client.GetBody(), body);
  ASSERT_TRUE(client.IsParsed());
  EXPECT_EQ(client.GetJsonRoot()["list"].size(), 20000u);
  EXPECT_EQ(client.GetJsonRoot()["list"][19999].asString(), "19999");
}

TEST(HttpClientWire, ABodyBeyondTheBoundIsNotKept) {
  PortalServer portal;
  // The body is kMaxBodyBytes x's plus two quotes, two bytes over the bound, so reading stops with
  // CURLE_WRITE_ERROR and no more than the bound is kept.
  portal.AnswerJson("\"" + std::string(kMaxBodyBytes, 'x') + "\"");
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/x");
  EXPECT_EQ(client.PostFields(""), CURLE_WRITE_ERROR);
  EXPECT_FALSE(client.IsParsed());
  EXPECT_LE(client.GetBody().size(), kMaxBodyBytes);
}

TEST(HttpClientWire, PostsOneFileAsAMultipartForm) {
  test::TempDir dir;
  std::string image;
  // 300000 bytes from i*7 wrapped to char, covering zero and high byte values, to show binary
  // content arrives unchanged.
  for (int i = 0; i < 300000; ++i) image.push_back(static_cast<char>(i * 7));
  // A space in the file name, which must arrive unchanged as both the part name and the filename.
  std::ofstream(dir / "fw 1.2.img", std::ios::binary) << image;

  PortalServer portal;
  portal.AnswerJson(R"({"success":true})");
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/portal/apis/settings/fwupload.cgi?act=upload&sid=s");
  ASSERT_EQ(client.PostFile(dir / "fw 1.2.img", "fw 1.2.img"), CURLE_OK);
  EXPECT_TRUE(client.IsParsed());

  const test::ReceivedRequest req = portal.LastRequest();
  EXPECT_EQ(req.version, "HTTP/1.0");
  // rfind at position 0 checks only that the content type starts with the multipart prefix.
  EXPECT_EQ(req.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << req.contentType;
  ASSERT_EQ(req.files.size(), 1u);
  const auto& part = req.files.begin()->second;
  EXPECT_EQ(part.name, "fw 1.2.img");
  EXPECT_EQ(part.filename, "fw 1.2.img");
  EXPECT_TRUE(part.content == image);
}

// A file that cannot be read fails before connecting, so the portal records no request.
TEST(HttpClientWire, AFileThatCannotBeReadIsNotSent) {
  test::TempDir dir;
  PortalServer portal;
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/x");
  EXPECT_NE(client.PostFile(dir / "missing.img", "missing.img"), CURLE_OK);
  EXPECT_FALSE(client.IsParsed());
  EXPECT_EQ(portal.RequestCount(), 0u);
}

// With nothing listening, the result is CURLE_COULDNT_CONNECT and no response code is set, so it
// stays 0.
TEST(HttpClientWire, ARefusedConnectionFails) {
  CCurlHttpClient client;
  client.SetUrl("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/x");
  EXPECT_EQ(client.PostFields("a=1"), CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(client.IsParsed());
  EXPECT_EQ(client.GetResponseCode(), 0);
}

TEST(HttpClientWire, AHangingPortalEndsTheCallAfterTheStallTime) {
  test::SilentPort silent;
  T_TRANSFER_LIMITS limits;
  limits.nFieldsStallSeconds = 2;
  limits.nFileStallSeconds = 2;
  test::TempDir dir;
  std::ofstream(dir / "fw.img") << "image";

  // Both post kinds run against the silent port, each bounded by its own stall time of 2 s.
  for (bool file : {false, true}) {
    CCurlHttpClient client;
    client.SetLimits(limits);
    client.SetUrl("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x");
    const auto start = std::chrono::steady_clock::now();
    const CURLcode rc = file ? client.PostFile(dir / "fw.img", "fw.img") : client.PostFields("a=1");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rc, CURLE_OPERATION_TIMEDOUT) << file;
    EXPECT_FALSE(client.IsParsed());
    // The bound is the stall time; the upper limit here only tells "bounded" from "for ever".
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(30));
  }
}

TEST(HttpClientWire, ASlowButSteadyAnswerIsNotCutOff) {
  // 3 s of answer at a few bytes per second, with a stall time of 2 s: it progresses, so it runs.
  const std::string body = R"({"success":true,"pad":"......"})";
  PortalServer portal;
  portal.Answer([body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/json",
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                               // 100 ms per byte of a 31-byte body is about 3.1 s in all, yet no 2
                               // s span passes without progress.
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               sink.write(body.data() + offset, 1);
                               return true;
                             });
  });
  T_TRANSFER_LIMITS limits;
  limits.nFieldsStallSeconds = 2;
  CCurlHttpClient client;
  client.SetLimits(limits);
  client.SetUrl(portal.BaseUrl() + "/x");
  EXPECT_EQ(client.PostFields(""), CURLE_OK);
  EXPECT_TRUE(client.IsParsed());
}

// QUORVIX_TRACE points the trace at a temporary file; the second reload runs after the variable's
// scope ends, before the file is read.
TEST(HttpClientWire, TheTraceHoldsNeitherPasswordsNorSessionIds) {
  test::TempDir dir;
  const std::string traceFile = dir / "trace.log";
  {
    test::ScopedEnv trace("QUORVIX_TRACE", traceFile);
    platform::TraceReload();
    PortalServer portal;
    portal.AnswerJson(R"({"success":true,"sid":"ANSWEREDSID"})");
    CCurlHttpClient client;
    client.SetUrl(portal.BaseUrl() + "/portal/apis/login.cgi?act=logout&sid=SENTSID");
    ASSERT_EQ(client.PostFields("account=admin&password=Open+Sesame%21"), CURLE_OK);
  }
  platform::TraceReload();
  std::ifstream in(traceFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The traced request line shows the path without its query, which is how the sid in the URL
  // stays out of the trace.
  EXPECT_NE(text.find("[CurlHttpClient] POST /portal/apis/login.cgi HTTP/1.0"), std::string::npos) << text;
  EXPECT_NE(text.find("[CurlHttpClient] HTTP/1.1 200 OK"), std::string::npos) << text;
  // The password value, the password field name, and both the sent and the answered sid must all
  // be absent from the trace.
  for (const char* secret : {"Sesame", "password=", "SENTSID", "ANSWEREDSID"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  }
}

}  // namespace
}  // namespace quorvix
