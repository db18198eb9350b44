// SPDX-License-Identifier: GPL-3.0-or-later
// The console's pins in its settings file: they last, and a host id from a server cannot reach
// another server's pin or any other setting.
#include "common/settingspinstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

constexpr char kPinA[] = "sha256//JYI3YFaskuJumoBKdwxc0WghslSFq/wMYLeNHGf3NqQ=";
constexpr char kPinB[] = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

class SettingsPinStoreTest : public testing::Test {
 protected:
  QString Ini() const { return QString::fromStdString(m_dir / "Vantorix.conf"); }
  test::TempDir m_dir;
};

TEST_F(SettingsPinStoreTest, PinsLastAcrossStoreObjects) {
  {
    CSettingsPinStore store(Ini());
    EXPECT_FALSE(store.GetPin("00:11:22:33:44:55"));
    EXPECT_TRUE(store.SetPin("00:11:22:33:44:55", kPinA));
    EXPECT_TRUE(store.SetPin("00:11:22:33:44:66", kPinB));
  }
  CSettingsPinStore store(Ini());
  EXPECT_EQ(store.GetPin("00:11:22:33:44:55"), kPinA);
  EXPECT_EQ(store.GetPin("00:11:22:33:44:66"), kPinB);
  EXPECT_TRUE(store.SetPin("00:11:22:33:44:55", kPinB));
  EXPECT_EQ(store.GetPin("00:11:22:33:44:55"), kPinB);
  EXPECT_TRUE(store.ForgetPin("00:11:22:33:44:55"));
  EXPECT_FALSE(store.GetPin("00:11:22:33:44:55"));
  EXPECT_EQ(store.GetPin("00:11:22:33:44:66"), kPinB);

  QSettings raw(Ini(), QSettings::IniFormat);
  EXPECT_EQ(raw.value("PortalPins/00%3A11%3A22%3A33%3A44%3A66/PublicKey").toString(), kPinB);
}

TEST_F(SettingsPinStoreTest, HostIdsCannotReachOtherSettings) {
  {
    QSettings raw(Ini(), QSettings::IniFormat);
    raw.setValue("Language", "eng");
    raw.setValue("PortalPins/victim/PublicKey", kPinA);
  }
  CSettingsPinStore store(Ini());
  for (const char* hostile :
       {"../Language", "/Language", "x/../../Language", "victim/PublicKey", "%76ictim", "..", ""}) {
    EXPECT_FALSE(store.GetPin(hostile)) << hostile;
    EXPECT_TRUE(store.SetPin(hostile, kPinB)) << hostile;
    EXPECT_EQ(store.GetPin(hostile), kPinB) << hostile;
    EXPECT_TRUE(store.ForgetPin(hostile)) << hostile;
  }
  QSettings raw(Ini(), QSettings::IniFormat);
  EXPECT_EQ(raw.value("Language").toString(), "eng");
  EXPECT_EQ(store.GetPin("victim"), kPinA);
}

// A key that cannot be recorded is told once and kept for the rest of the run: later contacts in
// this run are checked against it; only the next run starts afresh.
TEST_F(SettingsPinStoreTest, AnUnwritableFileIsToldOnceAndTheKeyKeptForTheRun) {
  std::vector<T_PIN_NOT_RECORDED> told;
  CSettingsPinStore::SetNotRecordedHandler([&](const T_PIN_NOT_RECORDED& n) { told.push_back(n); });
  // The settings path is a directory; and a file's folder is a plain file: nothing can be
  // written, root or not.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir / "isadir.conf")));
  {
    QFile blocker(QString::fromStdString(m_dir / "blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  for (const std::string& path : {m_dir / "isadir.conf", m_dir / "blocker/Vantorix.conf"}) {
    SCOPED_TRACE(path);
    CSettingsPinStore store(QString::fromStdString(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.SetPin("00:11:22:33:44:55", kPinA));
    // Standard error hears of it whatever the trace setting.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write the settings file " + path), std::string::npos) << err;
    EXPECT_EQ(store.GetPin("00:11:22:33:44:55"), kPinA);
    EXPECT_FALSE(store.SetPin("00:11:22:33:44:66", kPinB));
    EXPECT_EQ(CSettingsPinStore(QString::fromStdString(path)).GetPin("00:11:22:33:44:66"), kPinB);
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].strHostId, "00:11:22:33:44:55");
  EXPECT_EQ(told[0].strWhere, m_dir / "isadir.conf");
  EXPECT_EQ(told[0].strWhy, "it cannot be written");
  // Forgetting forgets the run's copy too.
  CSettingsPinStore store(QString::fromStdString(m_dir / "isadir.conf"));
  store.ForgetPin("00:11:22:33:44:55");
  EXPECT_FALSE(store.GetPin("00:11:22:33:44:55"));
  CSettingsPinStore::SetNotRecordedHandler(nullptr);
}

}  // namespace
}  // namespace quorvix
