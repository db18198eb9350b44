// SPDX-License-Identifier: GPL-3.0-or-later
// https portals with self-signed certificates: accepted, their key pinned on first contact by
// host id, and refused with a distinct result once the key changes.
#include <gtest/gtest.h>

#include "common/commfunc.h"
#include "common/ctrlcgi.h"
#include "common/curlhttpclient/curlhttpclient.h"
#include "common/curlhttpclient/publickeypin.h"
#include "common/settingspinstore.h"
#include "tests/support/portalserver.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

using test::PortalServer;
using test::TestCertificate;

// Every pin in these tests is stored and looked up under this host id; one client given a
// different id (otherServer) gets a pin of its own even when it shares the store.
constexpr char kHostId[] = "00:11:32:0A:BC:DE";

// The first contact with an empty store records the presented key. A later call on the same object
// checks against that stored pin and reports kMatched.
TEST(Pinning, ASelfSignedPortalIsAcceptedAndItsKeyPinned) {
  TestCertificate cert;
  PortalServer portal(&cert);
  portal.AnswerJson(R"({"success":true,"sid":"tls"})");
  CMemoryPinStore pins;
  CCtrlCgi cgi(kHostId, &pins);

  ASSERT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kRecorded);
  // The pin we recorded is the one libcurl checks on the next contact, so the two agree.
  EXPECT_EQ(pins.GetPin(kHostId), PublicKeyPinFromPem(cert.Pem()));
  EXPECT_EQ(cgi.GetLastPeerPin(), PublicKeyPinFromPem(cert.Pem()));

  EXPECT_EQ(cgi.Logout(), 1);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kMatched);
  EXPECT_EQ(cgi.GetLastFailure(), CgiFailure::kNone);
}

// The first login runs in its own scope so its portal and client are gone before the impostor
// starts. Only the shared store carries the pin across.
TEST(Pinning, AChangedKeyIsRefusedBeforeAnythingIsSentUntilThePinIsForgotten) {
  TestCertificate original, replaced;
  CMemoryPinStore pins;
  {
    PortalServer portal(&original);
    CCtrlCgi cgi(kHostId, &pins);
    ASSERT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 1);
  }
  const std::string pinned = PublicKeyPinFromPem(original.Pem());
  ASSERT_EQ(pins.GetPin(kHostId), pinned);

  PortalServer impostor(&replaced);
  CCtrlCgi cgi(kHostId, &pins);
  // The impostor uses a different password. A RequestCount of zero shows that the refusal happened
  // during the handshake, so no credentials reached the server.
  EXPECT_EQ(cgi.Login(impostor.BaseUrl16(), u"admin", u"secret password"), 0);
  EXPECT_EQ(cgi.GetLastFailure(), CgiFailure::kKeyChanged);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kChanged);
  // The transfer result is libcurl's own code for a pinned public key that does not match. This
  // shows the pin is enforced by curl itself.
  EXPECT_EQ(cgi.GetLastTransferResult(), CURLE_SSL_PINNEDPUBKEYNOTMATCH);
  EXPECT_EQ(cgi.GetLastPeerPin(), PublicKeyPinFromPem(replaced.Pem()));  // to show the user
  EXPECT_EQ(impostor.RequestCount(), 0u);
  // A refused login leaves the stored pin untouched. The new key is only recorded after the old
  // pin has been forgotten.
  EXPECT_EQ(pins.GetPin(kHostId), pinned);

  // The user accepts the new key.
  ASSERT_TRUE(pins.ForgetPin(kHostId));
  EXPECT_EQ(cgi.Login(impostor.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kRecorded);
  EXPECT_EQ(pins.GetPin(kHostId), PublicKeyPinFromPem(replaced.Pem()));
}

// Two portals with the same certificate but different addresses both match the pin stored under
// one host id.
TEST(Pinning, ThePinFollowsTheHostIdNotTheAddress) {
  TestCertificate cert, other;
  PortalServer first(&cert), second(&cert), third(&other);
  CMemoryPinStore pins;
  CCtrlCgi cgi(kHostId, &pins);
  ASSERT_EQ(cgi.Login(first.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(cgi.Login(second.BaseUrl16(), u"admin", u"pw"), 1);  // another interface, same server
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kMatched);

  CCtrlCgi otherServer("00:11:32:0A:BC:DF", &pins);
  EXPECT_EQ(otherServer.Login(third.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(otherServer.GetLastPinCheck(), PinCheck::kRecorded);
}

// Each stored value is one that is not a usable pin: empty, a file path, a prefix with too short a
// digest, and free text. Every one is refused as kUnusable with the kKeyChanged failure.
TEST(Pinning, AStoredPinThatIsNotAPinRefusesWithoutContact) {
  TestCertificate cert;
  PortalServer portal(&cert);
  for (const char* stored : {"", "/etc/ssl/private/key.pem", "sha256//short", "garbage"}) {
    CMemoryPinStore pins;
    pins.SetPin(kHostId, stored);
    CCtrlCgi cgi(kHostId, &pins);
    EXPECT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 0) << stored;
    EXPECT_EQ(cgi.GetLastFailure(), CgiFailure::kKeyChanged) << stored;
    EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kUnusable) << stored;
  }
  // The count is checked after all four tries against the same portal. A total of zero means none
  // of the tries made contact.
  EXPECT_EQ(portal.RequestCount(), 0u);
}

TEST(Pinning, WithoutAStoreTheKeyIsHeldForTheConversation) {
  TestCertificate cert, other;
  PortalServer portal(&cert), impostor(&other);
  // Without a store the pin lives in this object only. The same object refuses a second key, while
  // a new object records it.
  CCtrlCgi cgi;
  ASSERT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kRecorded);
  EXPECT_EQ(cgi.Login(impostor.BaseUrl16(), u"admin", u"pw"), 0);
  EXPECT_EQ(cgi.GetLastFailure(), CgiFailure::kKeyChanged);
  EXPECT_EQ(impostor.RequestCount(), 0u);

  CCtrlCgi fresh;  // a new conversation starts afresh
  EXPECT_EQ(fresh.Login(impostor.BaseUrl16(), u"admin", u"pw"), 1);
}

// CSettingsPinStore keeps pins in the file in the temp folder. Closing the first store with its
// scope and opening a new one on the same file shows the pin survives.
TEST(Pinning, PinsInTheConsoleSettingsLastAcrossRuns) {
  test::TempDir dir;
  const QString ini = QString::fromStdString(dir / "Vantorix.conf");
  TestCertificate cert, other;
  PortalServer portal(&cert), impostor(&other);
  {
    CSettingsPinStore pins(ini);
    CCtrlCgi cgi(kHostId, &pins);
    ASSERT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 1);
    EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kRecorded);
  }
  CSettingsPinStore pins(ini);
  CCtrlCgi cgi(kHostId, &pins);
  EXPECT_EQ(cgi.Login(impostor.BaseUrl16(), u"admin", u"pw"), 0);
  EXPECT_EQ(cgi.GetLastFailure(), CgiFailure::kKeyChanged);
  // After the impostor is refused, the same client object still logs in to the original portal and
  // matches.
  EXPECT_EQ(cgi.Login(portal.BaseUrl16(), u"admin", u"pw"), 1);
  EXPECT_EQ(cgi.GetLastPinCheck(), PinCheck::kMatched);
}

TEST(Pinning, HttpsInCapitalsKeepsCertificateCheckingOn) {
  TestCertificate cert;
  PortalServer portal(&cert);
  CMemoryPinStore pins;
  CCurlHttpClient client;
  client.SetPinning(&pins, kHostId);
  // The scheme is written in capitals. Verification still rejects the self-signed certificate, so
  // no pin is checked, none is stored and nothing is sent.
  client.SetUrl("HTTPS://127.0.0.1:" + std::to_string(portal.Port()) + "/portal/apis/login.cgi?act=login");
  EXPECT_EQ(client.PostFields("account=admin&password=pw"), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_FALSE(client.IsParsed());
  EXPECT_EQ(client.GetPinCheck(), PinCheck::kNotChecked);
  EXPECT_FALSE(pins.GetPin(kHostId));
  EXPECT_EQ(portal.RequestCount(), 0u);
}

// With no pinning set, a self-signed key is accepted and no pin check happens. The presented key's
// pin is still available.
TEST(Pinning, AClientWithoutPinningAcceptsAnySelfSignedKey) {
  TestCertificate cert;
  PortalServer portal(&cert);
  CCurlHttpClient client;
  client.SetUrl(portal.BaseUrl() + "/x");
  EXPECT_EQ(client.PostFields(""), CURLE_OK);
  EXPECT_TRUE(client.IsParsed());
  EXPECT_EQ(client.GetPinCheck(), PinCheck::kNotChecked);
  EXPECT_EQ(client.GetPeerPin(), PublicKeyPinFromPem(cert.Pem()));
}

}  // namespace
}  // namespace quorvix
