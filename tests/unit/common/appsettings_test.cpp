// SPDX-License-Identifier: GPL-3.0-or-later
// Console settings: what a load gives, what a save writes, and that the Wake-on-LAN list
// survives everything a server's host name or a crash can do to it.
#include "common/appsettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace quorvix {
namespace {

// Builds an entry from host name, host id and a fixed array of kWolMacSlots MAC texts; slots left
// out of the braced list stay empty strings, so {"AA"} means one MAC followed by empty slots.
T_WOL_INFO Wol(const QString& host, const QString& id, std::array<QString, kWolMacSlots> macs) {
  return T_WOL_INFO{host, id, std::move(macs)};
}

// Each test gets its own temporary folder and a settings path inside it, so no test sees another
// test's file or the user's real settings.
class AppSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // If the temporary folder could not be made, the test stops here rather than going on with a
    // path that points nowhere usable.
    ASSERT_TRUE(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("Vantorix.conf"));
  }
  // The file as another program (or the next start) sees it.
  std::unique_ptr<QSettings> Raw() const { return std::make_unique<QSettings>(m_path, QSettings::IniFormat); }

  // Removed together with its contents when the fixture is destroyed after each test.
  QTemporaryDir m_dir;
  QString m_path;
};

// A path whose file does not exist yet must give the defaults below, and the index-based calls
// must refuse every index on the empty list.
TEST_F(AppSettingsTest, FreshStartHasDefaults) {
  CAppSettings settings(m_path);
  EXPECT_EQ(settings.GetPosition(), QPoint(CAppSettings::kPosUnset, CAppSettings::kPosUnset));
  EXPECT_EQ(settings.GetLanguage(), QString());
  EXPECT_EQ(settings.GetWolCount(), 0);
  EXPECT_EQ(settings.GetUIFontSize(), 10);
  EXPECT_EQ(settings.GetUIFontFace(), QStringLiteral("Microsoft Sans Serif"));
  EXPECT_TRUE(settings.GetPromptFlag());
  // The flag clears in memory at once; this test does not check what reaches the disk.
  settings.ClearPromptFlag();
  EXPECT_FALSE(settings.GetPromptFlag());
  // The entry is filled first so the next two checks can show that a failed GetWolInfo resets its
  // out argument to a default entry instead of leaving it as it was.
  T_WOL_INFO info = Wol("x", "y", {});
  EXPECT_FALSE(settings.GetWolInfo(0, info));
  EXPECT_EQ(info, T_WOL_INFO());
  // Index 0 is out of range on an empty list and -1 is out of range on any list, so both calls
  // report false.
  EXPECT_FALSE(settings.RemoveWolInfo(0));
  EXPECT_FALSE(settings.SetWolInfo(-1, info));
}

// The key Factory Password is read from the same file, both through an instance and through the
// static ReadFactoryPassword, which takes only a path.
TEST_F(AppSettingsTest, FactoryPasswordIsASettingWithTheBuiltInDefault) {
  EXPECT_EQ(CAppSettings(m_path).GetFactoryPassword(), QStringLiteral("tepok"));
  Raw()->setValue("Factory Password", "other5");
  EXPECT_EQ(CAppSettings(m_path).GetFactoryPassword(), QStringLiteral("other5"));
  EXPECT_EQ(CAppSettings::ReadFactoryPassword(m_path), QStringLiteral("other5"));
}

// The inner scopes set the order: the raw QSettings writes its values out when destroyed, and the
// CAppSettings is destroyed before the final reads, so each reader sees what the previous writer
// left.
TEST_F(AppSettingsTest, StoredPositionIsNotAppliedButTheNewOneIsSaved) {
  {
    auto raw = Raw();
    raw->setValue("App_Pos_X", 100);
    raw->setValue("App_Pos_Y", 100);
    raw->setValue("Language", "eng");
  }
  {
    CAppSettings settings(m_path);
    // Even with 100,100 on disk, the loaded position stays kPosUnset on both axes.
    EXPECT_EQ(settings.GetPosition(), QPoint(CAppSettings::kPosUnset, CAppSettings::kPosUnset));
    EXPECT_EQ(settings.GetLanguage(), QStringLiteral("eng"));
    // A negative X must survive the round trip, so the save may not clamp coordinates to zero.
    settings.SetPosition(QPoint(-40, 230));  // a window on a monitor left of the primary one
  }
  auto raw = Raw();
  EXPECT_EQ(raw->value("App_Pos_X").toInt(), -40);
  EXPECT_EQ(raw->value("App_Pos_Y").toInt(), 230);
  EXPECT_EQ(raw->value("Language").toString(), QStringLiteral("eng")) << "the console never writes Language";
}

// A 300-character value reads as absent; the test shows only that the limit lies below 300.
TEST_F(AppSettingsTest, OverlongLanguageValueReadsAsMissing) {
  Raw()->setValue("Language", QString(300, u'X'));
  EXPECT_EQ(CAppSettings(m_path).GetLanguage(), QString());
}

TEST_F(AppSettingsTest, MacSlotsAreStoredWithoutGaps) {
  {
    CAppSettings settings(m_path);
    // Five slots with empty ones at 0, 2 and 4; the save packs the two non-empty ones into Mac
    // Address 0 and 1.
    settings.AppendWolInfo(
        Wol("nas1", "00:11:22:33:44:55", {"", "00:11:22:33:44:55", "", "00:11:22:33:44:56", ""}));
  }
  auto raw = Raw();
  raw->beginGroup("WOL/nas1");
  // childKeys comes back sorted, and no key at all is written for an empty slot.
  EXPECT_EQ(raw->childKeys(), (QStringList{"Host ID", "Host Name", "Mac Address 0", "Mac Address 1"}));
  EXPECT_EQ(raw->value("Mac Address 0").toString(), QStringLiteral("00:11:22:33:44:55"));
  EXPECT_EQ(raw->value("Mac Address 1").toString(), QStringLiteral("00:11:22:33:44:56"));
  raw->endGroup();

  CAppSettings settings(m_path);
  ASSERT_EQ(settings.GetWolCount(), 1);
  // The reloaded entry holds the packed order, not the slot positions given when appending.
  EXPECT_EQ(settings.GetWolList()[0],
            Wol("nas1", "00:11:22:33:44:55", {"00:11:22:33:44:55", "00:11:22:33:44:56"}));
}

// The keys are written by hand here to show how the loader treats gaps and missing fields.
TEST_F(AppSettingsTest, LoadedEntryStopsAtTheFirstMissingMac) {
  {
    auto raw = Raw();
    raw->setValue("WOL/nas1/Host Name", "nas1");
    raw->setValue("WOL/nas1/Host ID", "id1");
    raw->setValue("WOL/nas1/Mac Address 0", "AA");
    // Slot 1 is missing, so slot 2 is never read: with AA at 0 and CC at 2, the entry ends up
    // holding only AA.
    raw->setValue("WOL/nas1/Mac Address 2", "CC");
    // A group with neither Host Name nor Host ID still loads as an entry, with both fields empty.
    raw->setValue("WOL/nas2/Mac Address 0", "DD");  // neither Host Name nor Host ID
  }
  CAppSettings settings(m_path);
  ASSERT_EQ(settings.GetWolCount(), 2);
  EXPECT_EQ(settings.GetWolList()[0], Wol("nas1", "id1", {"AA"}));
  EXPECT_EQ(settings.GetWolList()[1], Wol("", "", {"DD"}));
}

// Three instances in turn: the first saves two entries, the second reloads, searches and removes
// both, and the third sees zero entries.
TEST_F(AppSettingsTest, ListRoundTripsAndEmptyListStaysEmpty) {
  const std::vector<T_WOL_INFO> list = {
      Wol("alpha", "id-a", {"A0", "A1"}),
      Wol("beta", "id-b", {"B0", "B1"}),
  };
  {
    CAppSettings settings(m_path);
    for (const T_WOL_INFO& info : list) settings.AppendWolInfo(info);
  }
  {
    CAppSettings settings(m_path);
    EXPECT_EQ(settings.GetWolList(), list);
    // FindWolInfo gives the index of the entry whose host id matches, or -1 when none does.
    EXPECT_EQ(settings.FindWolInfo("id-b"), 1);
    EXPECT_EQ(settings.FindWolInfo("ID-B"), -1) << "host ids compare exactly";
    EXPECT_TRUE(settings.RemoveWolInfo(0));
    // After the first removal the second entry moves down to index 0, so removing 0 twice empties
    // the list.
    EXPECT_TRUE(settings.RemoveWolInfo(0));
  }
  EXPECT_EQ(CAppSettings(m_path).GetWolCount(), 0);
}

// The file keys entries by host name, so both entries named nas land in one group; the second
// write must replace Host ID and also drop the first entry's Mac Address 1 and 2.
TEST_F(AppSettingsTest, EntriesWithOneHostNameShareAGroupAndTheLaterWins) {
  {
    CAppSettings settings(m_path);
    settings.AppendWolInfo(Wol("nas", "id-1", {"A0", "A1", "A2"}));
    settings.AppendWolInfo(Wol("nas", "id-2", {"B0"}));
  }
  CAppSettings settings(m_path);
  ASSERT_EQ(settings.GetWolCount(), 1);
  // Only the later entry's MAC: the earlier entry's other addresses would wake another server.
  EXPECT_EQ(settings.GetWolList()[0], Wol("nas", "id-2", {"B0"}));
}

// running is never destroyed before the other instances read, so each change has to reach the file
// when it is made, not when the object goes away.
TEST_F(AppSettingsTest, EveryChangeIsOnDiskAtOnce) {
  // No destructor runs for the first object before the second reads: as after a crash.
  auto running = std::make_unique<CAppSettings>(m_path);
  running->AppendWolInfo(Wol("nas1", "id1", {"M1"}));
  running->AppendWolInfo(Wol("nas2", "id2", {"M2"}));
  // LastSaveSucceeded reports the most recent write, which succeeds here because the temporary
  // folder is writable.
  EXPECT_TRUE(running->LastSaveSucceeded());
  EXPECT_EQ(CAppSettings(m_path).GetWolCount(), 2);

  // Renaming changes the group as well: had the old nas1 group stayed in the file, the reload
  // below would count two entries instead of one.
  ASSERT_TRUE(running->SetWolInfo(0, Wol("renamed", "id1", {"M1"})));
  ASSERT_TRUE(running->RemoveWolInfo(1));
  CAppSettings after(m_path);
  ASSERT_EQ(after.GetWolCount(), 1);
  EXPECT_EQ(after.GetWolList()[0].strHostName, QStringLiteral("renamed"));
}

TEST_F(AppSettingsTest, AChangeThatCannotBeWrittenIsReportedOnStandardError) {
  // The settings file's folder is a plain file: nothing can be written, root or not.
  const std::string blocker = m_path.toStdString() + ".blocker";
  { QFile(QString::fromStdString(blocker)).open(QIODevice::WriteOnly); }
  // The path's parent is a regular file, so neither the folder nor the file can be created.
  CAppSettings settings(QString::fromStdString(blocker + "/Vantorix.conf"));
  // gtest's capture redirects standard error until GetCapturedStderr, which returns everything
  // written in between.
  testing::internal::CaptureStderr();
  settings.AppendWolInfo(Wol("nas1", "id1", {"M1"}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(settings.LastSaveSucceeded());
  // The message has to name the full path that could not be written.
  EXPECT_NE(err.find("cannot write the settings file " + blocker + "/Vantorix.conf"), std::string::npos)
      << err;
}

// A damaged file may hold many entries of one host id: a rename rewrites the file once.
TEST_F(AppSettingsTest, RenameAppliesToEveryEntryOfTheHostAndSavesOnce) {
  {
    // Written through QSettings directly, so 299 groups carry one host id under 299 different
    // names.
    QSettings file(m_path, QSettings::IniFormat);
    // Entry 7 gets another host id, so the rename can be shown to leave other hosts' entries
    // alone.
    for (int i = 0; i < 300; ++i) {
      const QString group = QStringLiteral("WOL/old%1/").arg(i);
      file.setValue(group + QStringLiteral("Host Name"), QStringLiteral("old%1").arg(i));
      file.setValue(group + QStringLiteral("Host ID"),
                    i == 7 ? QStringLiteral("other") : QStringLiteral("id1"));
      file.setValue(group + QStringLiteral("Mac Address 0"), QStringLiteral("M1"));
    }
  }
  CAppSettings settings(m_path);
  ASSERT_EQ(settings.GetWolCount(), 300);
  // SaveCount counts writes to the file; its difference across a call shows how many writes that
  // call made.
  const int nBefore = settings.SaveCount();
  // 299 of the 300 entries carry id1, so 299 entries change and the file is written once.
  EXPECT_EQ(settings.RenameWolHost(QStringLiteral("id1"), QStringLiteral("renamed")), 299);
  EXPECT_EQ(settings.SaveCount(), nBefore + 1);
  // Repeating the rename finds every id1 entry already named renamed, so it changes nothing,
  // returns 0 and does not write.
  EXPECT_EQ(settings.RenameWolHost(QStringLiteral("id1"), QStringLiteral("renamed")), 0);
  EXPECT_EQ(settings.SaveCount(), nBefore + 1);
  // Entries that now share a host name share one group in the file, as always.
  CAppSettings after(m_path);
  // The 299 entries now named renamed collapse into one group, and old7 keeps its own, which makes
  // two.
  ASSERT_EQ(after.GetWolCount(), 2);
  EXPECT_EQ(after.GetWolList()[after.FindWolInfo(QStringLiteral("id1"))].strHostName,
            QStringLiteral("renamed"));
  EXPECT_EQ(after.GetWolList()[after.FindWolInfo(QStringLiteral("other"))].strHostName,
            QStringLiteral("old7"));
}

// Each name would break a naive path or INI key: separators, parent references, percent signs,
// empty or blank text, names of existing keys and groups, INI syntax and a line break.
TEST_F(AppSettingsTest, HostileHostNamesStayInTheirOwnGroup) {
  const QString names[] = {
      "a/b",
      "a\\b",
      "..",
      "../..",
      "%",
      "%2F",
      "",
      " ",
      "a, b",
      "WOL",
      "Host Name",
      "../Language",
      "/General/Language",
      "a=b;c",
      QStringLiteral("\u540D\u524D\u00E4"),
      "[General]",
      "a\nb",
  };
  // Set first, so that a host name which escaped its group and overwrote Language would show up as
  // a changed value.
  Raw()->setValue("Language", "GER");
  std::vector<T_WOL_INFO> list;
  int i = 0;
  // Host ids id0, id1 and so on are unique, so each entry can be found by id even if two names
  // ended up alike.
  for (const QString& name : names) list.push_back(Wol(name, QStringLiteral("id%1").arg(i++), {"M0"}));
  {
    CAppSettings settings(m_path);
    for (const T_WOL_INFO& info : list) settings.AppendWolInfo(info);
  }
  CAppSettings settings(m_path);
  EXPECT_EQ(settings.GetLanguage(), QStringLiteral("GER"));
  // One entry per name means no two names were mapped to the same group.
  ASSERT_EQ(settings.GetWolCount(), static_cast<int>(list.size()));
  for (const T_WOL_INFO& info : list) {
    const int at = settings.FindWolInfo(info.strHostId);
    ASSERT_GE(at, 0) << info.strHostName.toStdString();
    EXPECT_EQ(settings.GetWolList()[static_cast<std::size_t>(at)], info) << info.strHostName.toStdString();
  }
  auto raw = Raw();
  // Only the WOL group may exist at the top level and none of its groups may have subgroups, so no
  // name was split into a path.
  EXPECT_EQ(raw->childGroups(), QStringList{"WOL"});
  raw->beginGroup("WOL");
  for (const QString& group : raw->childGroups()) {
    raw->beginGroup(group);
    EXPECT_TRUE(raw->childGroups().isEmpty()) << group.toStdString();
    raw->endGroup();
  }
}

// EscapeGroupName must give a non-empty name with no slash or backslash, and UnescapeGroupName
// must restore the original exactly, even for an empty name.
TEST_F(AppSettingsTest, GroupNameEscapeIsReversible) {
  for (const QString& name :
       {QString(), QStringLiteral("nas-01_x"), QStringLiteral("a/b\\c%"), QStringLiteral("\u540D\u524D")}) {
    const QString group = CAppSettings::EscapeGroupName(name);
    EXPECT_FALSE(group.contains(u'/') || group.contains(u'\\') || group.isEmpty()) << group.toStdString();
    QString back;
    ASSERT_TRUE(CAppSettings::UnescapeGroupName(group, &back)) << group.toStdString();
    EXPECT_EQ(back, name);
  }
  // A plain name like nas-01 is stored as it is, so readable host names stay readable in the file.
  EXPECT_EQ(CAppSettings::EscapeGroupName(QStringLiteral("nas-01")), QStringLiteral("nas-01"));
  QString ignored;
  // Unescape refuses text that Escape never produces: empty text, a cut-off or non-hex percent
  // sequence, a space or a slash.
  for (const char* bad : {"", "%2", "%ZZ", "a b", "a/b"}) {
    EXPECT_FALSE(CAppSettings::UnescapeGroupName(QString::fromLatin1(bad), &ignored)) << bad;
  }
}

// setPath redirects user-scope native settings into the temporary folder, so the default
// constructor writes there and not into the real home folder.
TEST_F(AppSettingsTest, DefaultLocationIsTheUsersNativeSettings) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
  {
    CAppSettings settings;
    settings.AppendWolInfo(Wol("nas", "id", {"M"}));
    settings.SetPosition(QPoint(5, 6));
  }
  // The default file lies in a subfolder of that path and is read here in INI form.
  QSettings raw(m_dir.filePath(QStringLiteral("QUORVIX/Vantorix.conf")), QSettings::IniFormat);
  EXPECT_EQ(raw.value("App_Pos_X").toInt(), 5);
  EXPECT_EQ(raw.value("WOL/nas/Host ID").toString(), QStringLiteral("id"));
}

// The demo keeps its consoles away from the user's own settings through QUORVIX_SETTINGS; the
// pinned keys of the portals live in the same file.
TEST_F(AppSettingsTest, QuorvixSettingsNamesAnotherFile) {
  // The native location points at a separate subfolder, so a file written there would show up in
  // the last check.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("native")));
  // qputenv sets the variable for this process only; it is removed before the checks so tests that
  // run later use the default location again.
  qputenv("QUORVIX_SETTINGS", m_path.toUtf8());
  {
    CAppSettings settings;
    settings.SetPosition(QPoint(7, 8));
  }
  qunsetenv("QUORVIX_SETTINGS");
  EXPECT_EQ(Raw()->value("App_Pos_X").toInt(), 7);
  EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("native/QUORVIX/Vantorix.conf"))));
}

}  // namespace
}  // namespace quorvix
