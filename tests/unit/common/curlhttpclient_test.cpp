// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP client's decisions that need no server: which URLs are secure, what parses, what of
// libcurl's trace may be written, and what a key pin is.
#include "common/curlhttpclient/curlhttpclient.h"

#include <gtest/gtest.h>

#include "common/curlhttpclient/curltrace.h"
#include "common/curlhttpclient/pinstore.h"
#include "common/curlhttpclient/publickeypin.h"

namespace quorvix {
namespace {

// The cases show a case-sensitive prefix test: https:/ passes, while https:, https and any
// upper-case spelling fail.
TEST(CurlHttpClient, SecureIsCaseSensitiveHttpsOnALongerUrl) {
  const struct {
    const char* url;
    bool secure;
  } cases[] = {
      {"https://192.168.1.20:443", true},
      {"https:/", true},  // seven characters: the rule looks at nothing more
      {"https:", false},
      {"https", false},
      {"HTTPS://192.168.1.20:443", false},
      {"Https://a", false},
      {"http://192.168.1.20:80", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CCurlHttpClient::IsSecureUrl(c.url), c.secure) << c.url;
}

// ParseJson accepts any JSON value at the top level, including one wrapped in comments, and
// refuses empty or blank text, HTML, cut-off text, single-quoted strings and nesting too deep for
// the reader.
TEST(CurlHttpClient, ParsesJsonDocumentsOnly) {
  const struct {
    std::string body;
    bool parsed;
  } cases[] = {
      {R"({"success":true})", true},
      {"[1,2]", true},
      {"\"text\"", true},
      {"// a comment\n{\"a\":1} /* another */", true},
      {"", false},
      {"   \n", false},
      {"<html><body>500 Internal Server Error</body></html>", false},
      {"{\"a\":", false},
      {"{'a':1}", false},
      {std::string(2000, '[') + std::string(2000, ']'), false},  // nesting beyond the reader's bound
  };
  for (const auto& c : cases) {
    Json::Value root;
    // Only the first 60 characters are printed, which keeps the message short for the
    // 4000-character case.
    EXPECT_EQ(CCurlHttpClient::ParseJson(c.body, root), c.parsed) << c.body.substr(0, 60);
  }
}

// A fresh client holds no body, no parsed root, and has made no pin check.
TEST(CurlHttpClient, ANewClientHasNothingParsed) {
  CCurlHttpClient client;
  EXPECT_FALSE(client.IsParsed());
  EXPECT_TRUE(client.GetJsonRoot().isNull());
  EXPECT_EQ(client.GetBody(), "");
  EXPECT_EQ(client.GetPinCheck(), PinCheck::kNotChecked);
}

TEST(CurlHttpClient, OnlyHttpAndHttpsAreSpoken) {
  // Refused by libcurl before any file is opened or socket made.
  for (const char* url :
       {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    CCurlHttpClient client;
    client.SetUrl(url);
    // PostFields returns the libcurl result code, and a refused scheme leaves the body empty and
    // nothing parsed.
    EXPECT_EQ(client.PostFields("a=1"), CURLE_UNSUPPORTED_PROTOCOL) << url;
    EXPECT_EQ(client.GetBody(), "");
    EXPECT_FALSE(client.IsParsed());
  }
}

// Bodies of any kind are dropped; an outgoing header block keeps only its request line without the
// query, an incoming one only its status line, and text lines lose the trailing newline and have
// each sid value replaced by ***.
TEST(CurlTrace, NeverPassesBodiesOrSessionIds) {
  const std::string password = "account=admin&password=S3cret%21";
  const struct {
    curl_infotype type;
    std::string data;
    std::string traced;
  } cases[] = {
      {CURLINFO_DATA_OUT, password, ""},
      {CURLINFO_DATA_IN, R"({"success":true,"sid":"abc"})", ""},
      {CURLINFO_SSL_DATA_OUT, password, ""},
      {CURLINFO_SSL_DATA_IN, "x", ""},
      {CURLINFO_HEADER_OUT,
       "POST /portal/apis/register.cgi?act=sign-in&sid=abc HTTP/1.0\r\nHost: 10.0.0.2\r\nContent-Length: "
       "40\r\n\r\n",
       "POST /portal/apis/register.cgi HTTP/1.0"},
      {CURLINFO_HEADER_OUT, "POST /x HTTP/1.0\r\nHost: a\r\n\r\n", "POST /x HTTP/1.0"},
      {CURLINFO_HEADER_IN, "HTTP/1.0 200 OK\r\n", "HTTP/1.0 200 OK"},
      {CURLINFO_HEADER_IN, "Set-Cookie: session=abc\r\n", ""},
      {CURLINFO_TEXT, "Connected to 10.0.0.2 (10.0.0.2) port 80\n",
       "Connected to 10.0.0.2 (10.0.0.2) port 80"},
      {CURLINFO_TEXT, "Issue another request to this URL: 'http://a/b?act=x&sid=abc'\n",
       "Issue another request to this URL: 'http://a/b?act=x&sid=***'"},
      {CURLINFO_TEXT, "sid=abc&sid=def", "sid=***&sid=***"},
  };
  // An empty result means the piece is not traced at all.
  for (const auto& c : cases) EXPECT_EQ(FilterCurlTrace(c.type, c.data), c.traced) << c.data;
}

// A certificate made with the openssl tool; its pin computed there too:
//   openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64
constexpr char kFixturePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBfDCCASGgAwIBAgIUVA3Rkg69vtYl8qZbFXXzya4QCPcwCgYIKoZIzj0EAwIw
EjEQMA4GA1UEAwwHZml4dHVyZTAgFw0yNjEyMTIyMzQ1MjlaGA8yMTI2MTExODIz
NDUyOVowEjEQMA4GA1UEAwwHZml4dHVyZTBZMBMGByqGSM49AgEGCCqGSM49AwEH
A0IABLk0eizh9Eye4hz4JV3rJTEWE4C2HXfTuT9IsKJ4S7cbTlea0sJ4Y4KrAQvb
xZOh4SK70L4cEyx+wO2AaB+AA3GjUzBRMB0GA1UdDgQWBBSKKrcuOAXIEcWkh+de
32ci9gvGDjAfBgNVHSMEGDAWgBSKKrcuOAXIEcWkh+de32ci9gvGDjAPBgNVHRMB
Af8EBTADAQH/MAoGCCqGSM49BAMCA0kAMEYCIQDUSxdr1pkbw+vS+qrAofktxNBX
5B0aAcYaykJQzNMPyQIhANMJ3EcNFD4CPC1OcxXg/G7bmU9MJ5l6bEy4vVquraBT
-----END CERTIFICATE-----
)";
// The libcurl pin form: sha256// followed by the base64 of a 32-byte digest, 44 characters ending
// in =.
constexpr char kFixturePin[] = "sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQ=";

// Empty text or a certificate whose contents cannot be decoded gives an empty pin rather than an
// error.
TEST(PublicKeyPin, IsTheSha256OfTheSubjectPublicKeyInfo) {
  EXPECT_EQ(PublicKeyPinFromPem(kFixturePem), kFixturePin);
  EXPECT_TRUE(IsPublicKeyPin(PublicKeyPinFromPem(kFixturePem)));
  EXPECT_EQ(PublicKeyPinFromPem(""), "");
  EXPECT_EQ(PublicKeyPinFromPem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"), "");
}

// Exactly one sha256// pin of 44 base64 characters is accepted; a file path or a ;-separated list,
// which libcurl would also take, is refused, as are an upper-case prefix, a missing pad, a space
// and a wrong last character.
TEST(PublicKeyPin, AcceptsOnlyOneWellFormedPin) {
  const struct {
    std::string pin;
    bool ok;
  } cases[] = {
      {kFixturePin, true},
      {"sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", true},
      {"", false},
      {"/etc/ssl/certs/key.pem", false},                               // libcurl: a file path
      {std::string(kFixturePin) + ";" + kFixturePin, false},           // libcurl: a list
      {"sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQ", false},  // short
      {"SHA256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQ=", false},
      {"sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3N Q=", false},
      {"sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQA", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPublicKeyPin(c.pin), c.ok) << c.pin;
}

// Pins are keyed by the exact host id text, and GetPin tests false for an id that has no pin.
TEST(MemoryPinStore, RemembersAndForgetsByHostId) {
  CMemoryPinStore store;
  EXPECT_FALSE(store.GetPin("00:11:22:33:44:55"));
  EXPECT_TRUE(store.SetPin("00:11:22:33:44:55", kFixturePin));
  EXPECT_EQ(store.GetPin("00:11:22:33:44:55"), kFixturePin);
  EXPECT_FALSE(store.GetPin("00:11:22:33:44:56"));
  EXPECT_TRUE(store.ForgetPin("00:11:22:33:44:55"));
  EXPECT_FALSE(store.GetPin("00:11:22:33:44:55"));
  // Forgetting an id never stored still reports success, so a caller need not look it up first.
  EXPECT_TRUE(store.ForgetPin("never-seen"));
}

}  // namespace
}  // namespace quorvix
