// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/appsettings.h"

#include <QVariant>

#include "platform/trace.h"

namespace quorvix {

namespace {

const QString kPosX = QStringLiteral("App_Pos_X");
const QString kPosY = QStringLiteral("App_Pos_Y");
const QString kLanguage = QStringLiteral("Language");
const QString kWol = QStringLiteral("WOL");
const QString kHostName = QStringLiteral("Host Name");
const QString kHostId = QStringLiteral("Host ID");
const QString kFactoryPassword = QStringLiteral("Factory Password");

// The stored language code was read into a buffer of 260 characters with its terminator; a
// longer value did not read at all.
constexpr qsizetype kMaxLanguageLength = 259;

QString MacValueName(int n) {
  return QStringLiteral("Mac Address %1").arg(n);
}

// A stored text. A hand-edited INI value with bare commas reads back as a list; keep its text.
QString TextOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

bool IsPlain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

}  // namespace

CAppSettings::CAppSettings() {
  Load();
}

CAppSettings::CAppSettings(const QString& iniPath) : m_strIniPath(iniPath) {
  Load();
}

CAppSettings::~CAppSettings() {
  Save(true);
}

std::unique_ptr<QSettings> CAppSettings::OpenStore(const QString& iniPath) {
  QString path = iniPath;
  if (path.isEmpty()) path = qEnvironmentVariable("QUORVIX_SETTINGS");
  if (path.isEmpty()) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("QUORVIX"), QStringLiteral("Vantorix"));
  }
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::unique_ptr<QSettings> CAppSettings::Open() const {
  return OpenStore(m_strIniPath);
}

void CAppSettings::Load() {
  std::unique_ptr<QSettings> settings = Open();

  // The stored position is read but not applied: the main window opens centred at every start.
  (void)settings->value(kPosX).toInt();
  (void)settings->value(kPosY).toInt();
  m_ptPosition = QPoint(kPosUnset, kPosUnset);

  m_strLanguage = TextOf(settings->value(kLanguage));
  if (m_strLanguage.size() > kMaxLanguageLength) m_strLanguage.clear();

  m_vecWol.clear();
  settings->beginGroup(kWol);
  for (const QString& group : settings->childGroups()) {
    settings->beginGroup(group);
    T_WOL_INFO info;
    info.strHostName = TextOf(settings->value(kHostName));
    info.strHostId = TextOf(settings->value(kHostId));
    // MAC values are numbered without gaps; the entry ends at the first missing number.
    for (int n = 0; n < kWolMacSlots; ++n) {
      const QString name = MacValueName(n);
      if (!settings->contains(name)) break;
      info.strMacAddress[n] = TextOf(settings->value(name));
    }
    settings->endGroup();
    m_vecWol.push_back(std::move(info));
  }
  settings->endGroup();

  m_bPrompt = true;
  m_nFontSize = kDefaultFontSize;
  m_strFontFace = QString::fromUtf16(kDefaultFontFace);
}

QString CAppSettings::ReadFactoryPassword(const QString& iniPath) {
  const std::unique_ptr<QSettings> settings = OpenStore(iniPath);
  const QString stored = TextOf(settings->value(kFactoryPassword));
  return stored.isEmpty() ? QString::fromUtf16(kDefaultFactoryPassword) : stored;
}

bool CAppSettings::CheckSaved(const QSettings& settings) {
  const QSettings::Status status = settings.status();
  if (status == QSettings::NoError) return true;
  // The user's changes (a Wake-on-LAN entry, a pinned key) would be lost without a word.
  const QByteArray file = settings.fileName().toUtf8();
  platform::TraceError("cannot write the settings file %s: %s", file.constData(),
                       status == QSettings::AccessError
                           ? "it cannot be written or replaced"
                           : "it is not a valid INI file, so it is left as it is");
  return false;
}

void CAppSettings::Save(bool withPosition) {
  ++m_nSaves;
  std::unique_ptr<QSettings> settings = Open();
  if (withPosition) {
    settings->setValue(kPosX, m_ptPosition.x());
    settings->setValue(kPosY, m_ptPosition.y());
  }
  // The list is written whole: the old WOL group goes, every entry is written again.
  settings->remove(kWol);
  settings->beginGroup(kWol);
  for (const T_WOL_INFO& info : m_vecWol) {
    const QString group = EscapeGroupName(info.strHostName);
    // Two entries with one host name share a group and the later one wins; it is cleared
    // first so that the earlier entry's surplus MAC values cannot end up in the later one.
    settings->remove(group);
    settings->beginGroup(group);
    settings->setValue(kHostName, info.strHostName);
    settings->setValue(kHostId, info.strHostId);
    int n = 0;
    for (const QString& mac : info.strMacAddress) {
      if (!mac.isEmpty()) settings->setValue(MacValueName(n++), mac);
    }
    settings->endGroup();
  }
  settings->endGroup();
  // One sync writes the whole file through a temporary file and a rename, so a crash leaves
  // either the old or the new settings, never a mix.
  settings->sync();
  m_bLastSaveOk = CheckSaved(*settings);
}

bool CAppSettings::GetWolInfo(int index, T_WOL_INFO& info) const {
  if (index < 0 || index >= GetWolCount()) {
    info = T_WOL_INFO();
    return false;
  }
  info = m_vecWol[static_cast<std::size_t>(index)];
  return true;
}

void CAppSettings::AppendWolInfo(const T_WOL_INFO& info) {
  m_vecWol.push_back(info);
  Save(false);
}

bool CAppSettings::SetWolInfo(int index, const T_WOL_INFO& info) {
  if (index < 0 || index >= GetWolCount()) return false;
  m_vecWol[static_cast<std::size_t>(index)] = info;
  Save(false);
  return true;
}

bool CAppSettings::RemoveWolInfo(int index) {
  if (index < 0 || index >= GetWolCount()) return false;
  m_vecWol.erase(m_vecWol.begin() + index);
  Save(false);
  return true;
}

int CAppSettings::RenameWolHost(const QString& hostId, const QString& hostName) {
  int nChanged = 0;
  for (T_WOL_INFO& info : m_vecWol) {
    if (info.strHostId != hostId || info.strHostName == hostName) continue;
    info.strHostName = hostName;
    ++nChanged;
  }
  if (nChanged > 0) Save(false);
  return nChanged;
}

int CAppSettings::FindWolInfo(const QString& hostId) const {
  for (std::size_t i = 0; i < m_vecWol.size(); ++i) {
    if (m_vecWol[i].strHostId == hostId) return static_cast<int>(i);
  }
  return -1;
}

QString CAppSettings::EscapeGroupName(const QString& hostName) {
  if (hostName.isEmpty()) return QStringLiteral("%");
  static const char kHex[] = "0123456789ABCDEF";
  QString group;
  for (char c : hostName.toUtf8()) {
    if (IsPlain(c)) {
      group.append(QLatin1Char(c));
    } else {
      const auto byte = static_cast<unsigned char>(c);
      group.append(u'%');
      group.append(QLatin1Char(kHex[byte >> 4]));
      group.append(QLatin1Char(kHex[byte & 0xF]));
    }
  }
  return group;
}

bool CAppSettings::UnescapeGroupName(const QString& group, QString* hostName) {
  if (group == QStringLiteral("%")) {
    hostName->clear();
    return true;
  }
  QByteArray utf8;
  for (qsizetype i = 0; i < group.size(); ++i) {
    const QChar c = group[i];
    if (c == u'%') {
      if (i + 2 >= group.size()) return false;
      const int hi = HexValue(group[i + 1]);
      const int lo = HexValue(group[i + 2]);
      if (hi < 0 || lo < 0) return false;
      utf8.append(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c.unicode() < 0x80 && IsPlain(static_cast<char>(c.unicode()))) {
      utf8.append(static_cast<char>(c.unicode()));
    } else {
      return false;
    }
  }
  *hostName = QString::fromUtf8(utf8);
  return !group.isEmpty();
}

}  // namespace quorvix
