// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigTimeZonePage: the configuration sheet's "Date and Time" page: the server's time zone,
// date and time formats, and either NTP (a server from the six public pools or any typed name,
// and how often) or a manual time. The pickers show the server's clock, ticking once a second
// from the time the server last reported, except while the user has a picker in hand.
//
// "Set the time the same as my computer" copies this computer's zone, short date order, 12/24-
// hour clock and local time (common/computerformats.h) and switches to manual time.
//
// An NTP server typed by name is resolved before anything is sent, off the window's thread: the
// sheet shows a busy cursor and takes no input meanwhile, and a name that does not resolve within
// kResolveTimeoutMs counts as unreachable. The network page (SetNetworkPage; the sheet sets it)
// then checks that the server has a DNS server and a gateway to reach it.
//
// Used outside the sheet (by the initialisation wizard) the page is made with the kernel and the
// server's host id; in wizard mode its controls move up and left for the wizard's header, and
// SetLastUpdate must be called before it is shown.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "common/timezonetable.h"
#include "console/config/configpage.h"

namespace quorvix {

class CConfigNetworkPage;

class CConfigTimeZonePage : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 144;
  static constexpr int kTimeZoneListId = 1021;
  static constexpr int kDateFormatListId = 1022;
  static constexpr int kTimeZoneLabelId = 1023;
  static constexpr int kDateFormatLabelId = 1024;
  static constexpr int kSameAsComputerId = 1025;
  static constexpr int kNtpRadioId = 1026;
  static constexpr int kManualRadioId = 1027;
  static constexpr int kNtpLabelId = 1028;
  static constexpr int kTimeLabelId = 1029;
  static constexpr int kFrequencyListId = 1030;
  static constexpr int kNtpBoxId = 1031;
  static constexpr int kDateLabelId = 1032;
  static constexpr int kFrequencyLabelId = 1033;
  static constexpr int kDatePickerId = 1034;
  static constexpr int kTimePickerId = 1035;
  static constexpr int kTimeFormatLabelId = 1036;
  static constexpr int kTimeFormatListId = 1037;
  // Host-name resolution of a typed NTP server gives up after this long.
  static constexpr int kResolveTimeoutMs = 5000;
  static constexpr int kClockTickMs = 1000;
  // The date formats, index = the server's value.
  static constexpr int kDateFormatCount = 9;
  // The host names of the NTP list's six pools, in list order.
  static const char* const kNtpPools[6];

  explicit CConfigTimeZonePage(CConfigPropSheet& sheet);
  // Outside the sheet: the server with that host id.
  CConfigTimeZonePage(CNasKernel& kernel, const std::string& strHostId, int displayClass);

  bool Validate() override;
  bool Apply() override;
  void OnSheetInitDialog() override;
  void OnNasUpdated(const QString& hostId) override;

  // The page whose DNS and gateway checks Validate runs for an NTP server given by name; none
  // skips those checks.
  void SetNetworkPage(CConfigNetworkPage* page) { m_pNetworkPage = page; }
  // When the server's record was last received: the clock runs on from the time it reported.
  void SetLastUpdate(const QDateTime& when) { m_tLastUpdate = when; }
  // The server reported an update: the zone and formats it has now, and its clock.
  void Refresh();
  // "Set the time the same as my computer".
  void OnSameAsComputer();
  // The initialisation wizard's 1-click setup: stages this computer's zone (when the table has
  // it), date and time formats and local time, without showing the page.
  void StageOneClickTime();

  // The name to send for NTP: the chosen pool's host, else the typed text.
  QString GetNtpServer() const;
  QDateTime GetServerClock() const { return m_tServerClock; }
  bool IsClockRunning() const { return m_clock.isActive(); }
  QComboBox* GetTimeZoneList() const { return m_pTimeZone; }
  QComboBox* GetDateFormatList() const { return m_pDateFormat; }
  QComboBox* GetTimeFormatList() const { return m_pTimeFormat; }
  QComboBox* GetNtpBox() const { return m_pNtp; }
  QComboBox* GetFrequencyList() const { return m_pFrequency; }
  QRadioButton* GetNtpRadio() const { return m_pNtpRadio; }
  QRadioButton* GetManualRadio() const { return m_pManualRadio; }
  QDateEdit* GetDatePicker() const { return m_pDate; }
  QTimeEdit* GetTimePicker() const { return m_pTime; }
  QPushButton* GetSameAsComputerButton() const { return m_pSameAsComputer; }

  // For tests: how a host name is resolved (true when it has an address). The default asks the
  // system's resolver on its own thread and gives up after kResolveTimeoutMs.
  using HostResolver = std::function<bool(const QString& hostName)>;
  void SetHostResolver(HostResolver resolver) { m_resolver = std::move(resolver); }

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void SetTexts();
  // Selects the zone, the formats and builds the clock from the server's record.
  void LoadZoneAndFormats(const T_NAS_CONF& server);
  void LoadClock(const T_NAS_CONF& server);
  void ShowClock();
  void EnableTimeSource();
  void Changed();
  void OnClockTick();
  bool ResolveHost(const QString& hostName);

  CTimeZoneTable m_timeZones;
  QPointer<CConfigNetworkPage> m_pNetworkPage;
  QDateTime m_tLastUpdate;
  QDateTime m_tServerClock;
  QTimer m_clock;
  bool m_bDateFocus = false;
  bool m_bTimeFocus = false;
  bool m_bLoading = false;
  bool m_bTextsSet = false;
  HostResolver m_resolver;

  QLabel* m_pTimeZoneLabel;
  QComboBox* m_pTimeZone;
  QLabel* m_pDateFormatLabel;
  QComboBox* m_pDateFormat;
  QLabel* m_pTimeFormatLabel;
  QComboBox* m_pTimeFormat;
  QPushButton* m_pSameAsComputer;
  QButtonGroup* m_pSource;
  QRadioButton* m_pNtpRadio;
  QRadioButton* m_pManualRadio;
  QLabel* m_pNtpLabel;
  QComboBox* m_pNtp;
  QLabel* m_pFrequencyLabel;
  QComboBox* m_pFrequency;
  QLabel* m_pDateLabel;
  QDateEdit* m_pDate;
  QLabel* m_pTimeLabel;
  QTimeEdit* m_pTime;
  QVBoxLayout* m_pColumn;
  QGridLayout* m_pFormatGrid;
  QGridLayout* m_pNtpGrid;
  QGridLayout* m_pManualGrid;
};

}  // namespace quorvix
