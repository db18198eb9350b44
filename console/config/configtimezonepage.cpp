// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/configtimezonepage.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QHostInfo>
#include <QScopeGuard>

#include "common/commfunc.h"
#include "common/computerformats.h"
#include "common/langstring.h"
#include "console/config/confignetworkpage.h"
#include "console/config/configpropsheet.h"
#include "kernel/configstaging.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/accessible.h"

namespace quorvix {
namespace {
// Indent of the page's column from the top left; in wizard mode it is zero, because the wizard's
// header takes that room.
constexpr int kIndentXDlu = 29;
constexpr int kIndentYDlu = 14;
// This page's own minimum size, larger than the base page's 250 by 130 dialog units. In this file
// these names hide the base class's constants.
constexpr int kPageWidthDlu = 280;
constexpr int kPageHeightDlu = 215;
// An item's position in this list is the value of the server's date format field:
// LoadZoneAndFormats selects the item by that value, and Apply sends the current index.
constexpr const char* kDateFormats[CConfigTimeZonePage::kDateFormatCount] = {
    "YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD", "MM/DD/YYYY", "MM-DD-YYYY",
    "MM.DD.YYYY", "DD/MM/YYYY", "DD-MM-YYYY", "DD.MM.YYYY"};

// The system's resolver on Qt's lookup thread; the window keeps painting meanwhile but takes no
// input, so nothing else can start while the answer is awaited.
bool ResolveWithTimeout(QWidget* window, const QString& hostName) {
  QEventLoop loop;
  bool found = false;
  // Both callbacks quit the same loop. found is set only by a lookup answer that has no error and
  // at least one address.
  const int id = QHostInfo::lookupHost(hostName, &loop, [&](const QHostInfo& info) {
    found = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
    loop.quit();
  });
  // When the timeout comes first, the lookup is aborted and found stays false, which Validate
  // reports as an unreachable NTP server. Both callbacks take the loop as context, so neither runs
  // after this function returns.
  QTimer::singleShot(CConfigTimeZonePage::kResolveTimeoutMs, &loop, [&] {
    platform::Trace("[ConfigTimeZonePage] resolving the NTP server timed out");
    QHostInfo::abortHostLookup(id);
    loop.quit();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The window's earlier enabled state is restored rather than assumed to be true.
  const bool wasEnabled = window->isEnabled();
  window->setEnabled(false);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  window->setEnabled(wasEnabled);
  QApplication::restoreOverrideCursor();
  return found;
}
}  // namespace

// The NTP items hold these host names as their data; their shown texts are language strings set in
// SetTexts, in this order.
const char* const CConfigTimeZonePage::kNtpPools[6] = {"pool.ntp.org",         "asia.pool.ntp.org",
                                                       "europe.pool.ntp.org",  "north-america.pool.ntp.org",
                                                       "oceania.pool.ntp.org", "south-america.pool.ntp.org"};

CConfigTimeZonePage::CConfigTimeZonePage(CConfigPropSheet& sheet)
    : CConfigPage(sheet, kTemplateId, textid::kDateTimePage) {
  Build();
}

CConfigTimeZonePage::CConfigTimeZonePage(CNasKernel& kernel, const std::string& strHostId, int displayClass)
    : CConfigPage(kernel, strHostId, displayClass, kTemplateId, textid::kDateTimePage) {
  Build();
}

void CConfigTimeZonePage::Build() {
  m_pTimeZoneLabel = new QLabel(this);
  m_pTimeZone = new QComboBox(this);
  m_pDateFormatLabel = new QLabel(this);
  m_pDateFormat = new QComboBox(this);
  m_pDateFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pTimeFormatLabel = new QLabel(this);
  m_pTimeFormat = new QComboBox(this);
  m_pTimeFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pSameAsComputer = new QPushButton(this);
  m_pNtpRadio = new QRadioButton(this);
  m_pManualRadio = new QRadioButton(this);
  m_pNtpLabel = new QLabel(this);
  m_pNtp = new QComboBox(this);
  m_pFrequencyLabel = new QLabel(this);
  m_pFrequency = new QComboBox(this);
  m_pFrequency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pDateLabel = new QLabel(this);
  m_pDate = new QDateEdit(this);
  m_pTimeLabel = new QLabel(this);
  m_pTime = new QTimeEdit(this);
  const std::pair<QWidget*, int> ids[] = {{m_pTimeZone, kTimeZoneListId},
                                          {m_pDateFormat, kDateFormatListId},
                                          {m_pTimeZoneLabel, kTimeZoneLabelId},
                                          {m_pDateFormatLabel, kDateFormatLabelId},
                                          {m_pSameAsComputer, kSameAsComputerId},
                                          {m_pNtpRadio, kNtpRadioId},
                                          {m_pManualRadio, kManualRadioId},
                                          {m_pNtpLabel, kNtpLabelId},
                                          {m_pTimeLabel, kTimeLabelId},
                                          {m_pFrequency, kFrequencyListId},
                                          {m_pNtp, kNtpBoxId},
                                          {m_pDateLabel, kDateLabelId},
                                          {m_pFrequencyLabel, kFrequencyLabelId},
                                          {m_pDate, kDatePickerId},
                                          {m_pTime, kTimePickerId},
                                          {m_pTimeFormatLabel, kTimeFormatLabelId},
                                          {m_pTimeFormat, kTimeFormatListId}};
  for (const auto& [widget, id] : ids) SetDlgCtrlID(widget, id);
  for (QLabel* label : {m_pTimeZoneLabel, m_pDateFormatLabel, m_pTimeFormatLabel, m_pNtpLabel,
                        m_pFrequencyLabel, m_pDateLabel, m_pTimeLabel})
    label->setTextFormat(Qt::PlainText);
  m_pTimeZoneLabel->setBuddy(m_pTimeZone);
  m_pDateFormatLabel->setBuddy(m_pDateFormat);
  m_pTimeFormatLabel->setBuddy(m_pTimeFormat);
  m_pNtpLabel->setBuddy(m_pNtp);
  m_pFrequencyLabel->setBuddy(m_pFrequency);
  m_pDateLabel->setBuddy(m_pDate);
  m_pTimeLabel->setBuddy(m_pTime);
  // The box is editable so the user can type a server of their own; NoInsert keeps typed names out
  // of the item list.
  m_pNtp->setEditable(true);
  m_pNtp->setInsertPolicy(QComboBox::NoInsert);
  // A host name has at most 63 bytes in the server's field.
  m_pNtp->lineEdit()->setMaxLength(63);
  m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  m_pDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  m_pDate->setCalendarPopup(true);
  // The group's ids are 0 for NTP and 1 for manual. NTP stays checked until a server's mode is
  // loaded.
  m_pSource = new QButtonGroup(this);
  m_pSource->addButton(m_pNtpRadio, 0);
  m_pSource->addButton(m_pManualRadio, 1);
  m_pNtpRadio->setChecked(true);

  // The lists' items; their texts come with SetTexts.
  for (int i = 0; i < m_timeZones.GetCount(); ++i) m_pTimeZone->addItem(QString(), i);
  for (int i = 0; i < kDateFormatCount; ++i) m_pDateFormat->addItem(QString::fromLatin1(kDateFormats[i]), i);
  // Index 0 is the 12-hour and 1 the 24-hour format; these are the only values LoadZoneAndFormats
  // takes from the server.
  m_pTimeFormat->addItem(QStringLiteral("12"), 0);
  m_pTimeFormat->addItem(QStringLiteral("24"), 1);
  for (const char* pool : kNtpPools) m_pNtp->addItem(QString(), QString::fromLatin1(pool));
  // There are three frequency items, and an item's index is the NTP interval value exchanged with
  // the server.
  for (int i = 0; i < 3; ++i) m_pFrequency->addItem(QString(), i);
  m_pTimeZone->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_pTimeZone->setMinimumContentsLength(46);

  m_pColumn = new QVBoxLayout(this);
  m_pFormatGrid = new QGridLayout;
  m_pFormatGrid->addWidget(m_pTimeZoneLabel, 0, 0);
  m_pFormatGrid->addWidget(m_pTimeZone, 0, 1, 1, 2);
  m_pFormatGrid->addWidget(m_pDateFormatLabel, 1, 0);
  m_pFormatGrid->addWidget(m_pDateFormat, 1, 1, Qt::AlignLeft);
  m_pFormatGrid->addWidget(m_pTimeFormatLabel, 2, 0);
  m_pFormatGrid->addWidget(m_pTimeFormat, 2, 1, Qt::AlignLeft);
  m_pFormatGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pFormatGrid);
  m_pColumn->addWidget(m_pSameAsComputer, 0, Qt::AlignLeft);
  m_pColumn->addWidget(m_pNtpRadio);
  m_pNtpGrid = new QGridLayout;
  m_pNtpGrid->addWidget(m_pNtpLabel, 0, 0);
  m_pNtpGrid->addWidget(m_pNtp, 0, 1);
  m_pNtpGrid->addWidget(m_pFrequencyLabel, 1, 0);
  m_pNtpGrid->addWidget(m_pFrequency, 1, 1, Qt::AlignLeft);
  m_pNtpGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pNtpGrid);
  m_pColumn->addWidget(m_pManualRadio);
  m_pManualGrid = new QGridLayout;
  m_pManualGrid->addWidget(m_pDateLabel, 0, 0);
  m_pManualGrid->addWidget(m_pDate, 0, 1, Qt::AlignLeft);
  m_pManualGrid->addWidget(m_pTimeLabel, 1, 0);
  m_pManualGrid->addWidget(m_pTime, 1, 1, Qt::AlignLeft);
  m_pManualGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pManualGrid);
  m_pColumn->addStretch(1);

  // activated fires only when the user picks an item, so setCurrentIndex calls made while loading
  // do not reach Changed.
  for (QComboBox* list : {m_pTimeZone, m_pDateFormat, m_pTimeFormat, m_pNtp, m_pFrequency})
    connect(list, &QComboBox::activated, this, &CConfigTimeZonePage::Changed);
  // A typed NTP server is a change too: otherwise it would be sent only with another one.
  connect(m_pNtp->lineEdit(), &QLineEdit::textEdited, this, &CConfigTimeZonePage::Changed);
  // The pickers' signals also fire on changes made in code. ShowClock blocks them, and loading
  // sets m_bLoading, so only the user's edits mark the page.
  connect(m_pDate, &QDateEdit::dateChanged, this, &CConfigTimeZonePage::Changed);
  connect(m_pTime, &QTimeEdit::timeChanged, this, &CConfigTimeZonePage::Changed);
  // A radio click enables its own rows and disables the others before it marks the change.
  connect(m_pSource, &QButtonGroup::idClicked, this, [this] {
    EnableTimeSource();
    Changed();
  });
  connect(m_pSameAsComputer, &QPushButton::clicked, this, &CConfigTimeZonePage::OnSameAsComputer);
  m_clock.setInterval(kClockTickMs);
  connect(&m_clock, &QTimer::timeout, this, &CConfigTimeZonePage::OnClockTick);
  // The filter watches the pickers' focus so that it can stop the ticking clock while the user
  // edits.
  m_pDate->installEventFilter(this);
  m_pTime->installEventFilter(this);
  EnableTimeSource();
}

void CConfigTimeZonePage::SetTexts() {
  const CDialogUnits dlu = DialogUnits();
  // Zone texts follow the table's order. The NTP and frequency texts use consecutive string ids,
  // so the third pool takes kNtpWorldWide + 2.
  for (int i = 0; i < m_timeZones.GetCount(); ++i) {
    T_NAS_TZ entry;
    m_timeZones.GetEntry(i, entry);
    m_pTimeZone->setItemText(i, LoadLangString(entry.nTextId));
  }
  for (int i = 0; i < m_pNtp->count(); ++i) m_pNtp->setItemText(i, LoadLangString(textid::kNtpWorldWide + i));
  for (int i = 0; i < m_pFrequency->count(); ++i)
    m_pFrequency->setItemText(i, LoadLangString(textid::kDaily + i));
  m_pTimeZoneLabel->setText(LoadLangString(textid::kTimeZoneLabel));
  m_pDateFormatLabel->setText(LoadLangString(textid::kDateFormatLabel));
  m_pTimeFormatLabel->setText(LoadLangString(textid::kTimeFormatLabel));
  m_pSameAsComputer->setText(LoadLangString(textid::kSameAsComputer));
  // Room around the text, whatever its length in the language.
  m_pSameAsComputer->setMinimumWidth(
      m_pSameAsComputer->fontMetrics().horizontalAdvance(m_pSameAsComputer->text()) + dlu.ToPixelsX(16));
  m_pNtpRadio->setText(LoadLangString(textid::kSyncFromNtp));
  m_pManualRadio->setText(LoadLangString(textid::kManualSetting));
  m_pNtpLabel->setText(LoadLangString(textid::kNtpServerLabel));
  m_pFrequencyLabel->setText(LoadLangString(textid::kUpdateFrequencyLabel));
  m_pDateLabel->setText(LoadLangString(textid::kDateLabel));
  m_pTimeLabel->setText(LoadLangString(textid::kTimeLabel));
  const std::pair<QWidget*, QLabel*> named[] = {{m_pTimeZone, m_pTimeZoneLabel},
                                                {m_pDateFormat, m_pDateFormatLabel},
                                                {m_pTimeFormat, m_pTimeFormatLabel},
                                                {m_pNtp, m_pNtpLabel},
                                                {m_pFrequency, m_pFrequencyLabel},
                                                {m_pDate, m_pDateLabel},
                                                {m_pTime, m_pTimeLabel}};
  for (const auto& [widget, label] : named) widget->setAccessibleName(AccessibleNameFromLabel(label->text()));
  // In wizard mode the column starts at the page's edge.
  const int indentX = IsWizardMode() ? 0 : dlu.ToPixelsX(kIndentXDlu);
  const int indentY = IsWizardMode() ? 0 : dlu.ToPixelsY(kIndentYDlu);
  m_pColumn->setContentsMargins(indentX, indentY, dlu.ToPixelsX(7), dlu.ToPixelsY(7));
  m_pColumn->setSpacing(dlu.ToPixelsY(4));
  // The NTP and manual rows sit under their radio button's text.
  const int radioIndent = dlu.ToPixelsX(12);
  m_pNtpGrid->setContentsMargins(radioIndent, 0, 0, 0);
  m_pManualGrid->setContentsMargins(radioIndent, 0, 0, 0);
  m_pNtp->setMinimumWidth(dlu.ToPixelsX(140));
  setMinimumSize(dlu.ToPixels(kPageWidthDlu, kPageHeightDlu));
  // Each grid is aligned on its own labels, so the edits of the three groups may start at
  // different columns.
  AlignEditsToLabels(m_pFormatGrid, {m_pTimeZoneLabel, m_pDateFormatLabel, m_pTimeFormatLabel});
  AlignEditsToLabels(m_pNtpGrid, {m_pNtpLabel, m_pFrequencyLabel});
  AlignEditsToLabels(m_pManualGrid, {m_pDateLabel, m_pTimeLabel});
  // Tells OnInitDialog that the texts and layout are already in place.
  m_bTextsSet = true;
}

void CConfigTimeZonePage::OnSheetInitDialog() {
  SetTexts();
}

bool CConfigTimeZonePage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  // A page that the sheet never prepared sets its texts at its first display.
  if (!m_bTextsSet) SetTexts();
  T_NAS_CONF server;
  // With no server listed, the controls keep their defaults, the clock does not start and the page
  // stays unmodified.
  if (!GetServer(server)) return true;
  m_bLoading = true;
  // The guard clears m_bLoading on every way out, so Changed marks the page again once loading
  // ends.
  const auto done = qScopeGuard([this] { m_bLoading = false; });
  LoadZoneAndFormats(server);
  const QString ntp = QString::fromStdString(ShownText(NasString(server, kNasFieldNtpServer)));
  // The server's NTP name is matched against the items' host names: "europe.pool.ntp.org" selects
  // item 2 and shows its language text. Any other name gives -1, which clears the selection, and
  // the name is left in the edit.
  const int pool = m_pNtp->findData(ntp);
  m_pNtp->setCurrentIndex(pool);
  // A server that is none of the pools: its name, with no item chosen.
  if (pool < 0) m_pNtp->setEditText(ntp);
  const int frequency = NasValue(server, kNasFieldNtpInterval);
  // An interval outside the three items falls back to the first.
  m_pFrequency->setCurrentIndex(frequency >= 0 && frequency < m_pFrequency->count() ? frequency : 0);
  (NasValue(server, kNasFieldTimeMode) == 1 ? m_pNtpRadio : m_pManualRadio)->setChecked(true);
  LoadClock(server);
  m_clock.start();
  EnableTimeSource();
  // Loading is not a change made by the user.
  SetModified(false);
  return true;
}

void CConfigTimeZonePage::LoadZoneAndFormats(const T_NAS_CONF& server) {
  // A zone, date format or time format that the page does not know leaves that list as it was.
  const int zone = m_timeZones.IndexOfKey(QString::fromStdString(NasString(server, kNasFieldTimeZone)));
  if (zone >= 0) m_pTimeZone->setCurrentIndex(zone);
  const int date = NasValue(server, kNasFieldDateFormat);
  if (date >= 0 && date < kDateFormatCount) m_pDateFormat->setCurrentIndex(date);
  const int time = NasValue(server, kNasFieldTimeFormat);
  if (time == 0 || time == 1) m_pTimeFormat->setCurrentIndex(time);
}

void CConfigTimeZonePage::LoadClock(const T_NAS_CONF& server) {
  const QDateTime reported =
      ParseServerDateTime(QString::fromStdString(NasString(server, kNasFieldDateTime)));
  const QDateTime now = QDateTime::currentDateTime();
  if (!reported.isValid()) {
    // A server that reports no readable time: the clock starts from this computer's.
    m_tServerClock =
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
  } else {
    // The reported time moves on by the seconds since the record was read. Read at 09:00:00 and
    // shown at 09:00:40, a reported 12:00:00 becomes 12:00:40. A negative gap counts as 0, and
    // with no last update nothing is added.
    const qint64 passed = m_tLastUpdate.isValid() ? std::max<qint64>(0, m_tLastUpdate.secsTo(now)) : 0;
    m_tServerClock = reported.addSecs(passed);
  }
  ShowClock();
}

void CConfigTimeZonePage::ShowClock() {
  // The pickers follow the clock; that is no change of the user's.
  const QSignalBlocker blockDate(m_pDate);
  const QSignalBlocker blockTime(m_pTime);
  m_pDate->setDate(m_tServerClock.date());
  m_pTime->setTime(m_tServerClock.time());
}

void CConfigTimeZonePage::OnClockTick() {
  // The clock is counted locally, one second per tick, and is not read from the server again.
  m_tServerClock = m_tServerClock.addSecs(1);
  ShowClock();
}

bool CConfigTimeZonePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pDate || watched == m_pTime) {
    // Each picker has its own focus flag, so the clock stays stopped while either one of them is
    // being edited.
    bool& flag = watched == m_pDate ? m_bDateFocus : m_bTimeFocus;
    if (event->type() == QEvent::FocusIn) {
      // The user is editing: the value must not move under the cursor.
      m_clock.stop();
      flag = true;
    } else if (event->type() == QEvent::FocusOut) {
      flag = false;
      // The clock restarts only when neither picker has focus, and it starts from what the pickers
      // show, so a value the user typed becomes the running clock. Before initialization it stays
      // stopped.
      if (!m_bDateFocus && !m_bTimeFocus && IsInitialized()) {
        m_tServerClock = QDateTime(m_pDate->date(), m_pTime->time());
        m_clock.start(kClockTickMs);
      }
    }
  }
  // The event always goes on to the base filter: focus is observed here, never consumed.
  return CConfigPage::eventFilter(watched, event);
}

void CConfigTimeZonePage::EnableTimeSource() {
  // Exactly one of the two groups, NTP or manual, is left enabled.
  const bool ntp = m_pNtpRadio->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_pNtp, m_pNtpLabel, m_pFrequency, m_pFrequencyLabel})
    w->setEnabled(ntp);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pDate, m_pDateLabel, m_pTime, m_pTimeLabel})
    w->setEnabled(!ntp);
}

void CConfigTimeZonePage::Changed() {
  // Changes made during loading or a refresh do not mark the page.
  if (!m_bLoading) SetModified(true);
}

void CConfigTimeZonePage::Refresh() {
  T_NAS_CONF server;
  // Before initialization there is nothing to refresh. After it, the zone, formats and clock
  // follow the server, while the NTP settings and the time mode stay as the user left them.
  if (!IsInitialized() || !GetServer(server)) return;
  m_bLoading = true;
  LoadZoneAndFormats(server);
  // A clock the user is editing stays as it is.
  if (!m_bDateFocus && !m_bTimeFocus) LoadClock(server);
  m_bLoading = false;
}

void CConfigTimeZonePage::OnNasUpdated(const QString& hostId) {
  if (hostId.toStdString() != GetServerHostId()) return;
  // The record was read just now, so LoadClock adds no time to what the server reports.
  SetLastUpdate(QDateTime::currentDateTime());
  Refresh();
}

void CConfigTimeZonePage::OnSameAsComputer() {
  // The computer's zone is taken only when the table has it. Formats and time are always taken,
  // and the source becomes manual so that the computer's time is what Apply sends.
  const ComputerFormats formats = GetComputerFormats(m_timeZones);
  if (formats.bZoneFound) m_pTimeZone->setCurrentIndex(formats.nZoneIndex);
  m_pDateFormat->setCurrentIndex(formats.nDateFormat);
  m_pTimeFormat->setCurrentIndex(formats.nTimeFormat);
  m_tServerClock = formats.tLocalTime;
  ShowClock();
  m_pManualRadio->setChecked(true);
  SetModified(true);
  EnableTimeSource();
}

// Writes this computer's zone, formats and time straight into the kernel's request, bypassing the
// controls; a zone the table lacks is left out and traced.
void CConfigTimeZonePage::StageOneClickTime() {
  CNasKernel& kernel = Kernel();
  const ComputerFormats formats = GetComputerFormats(m_timeZones);
  if (formats.bZoneFound) {
    kernel.SetConfigField(kNasFieldTimeZone, formats.strZoneKey.toStdString(), 0);
  } else {
    platform::Trace("[ConfigTimeZonePage] Auto sync timezone failed!!!");
  }
  kernel.SetConfigField(kNasFieldDateFormat, {}, formats.nDateFormat);
  kernel.SetConfigField(kNasFieldTimeFormat, {}, formats.nTimeFormat);
  kernel.SetConfigField(
      kNasFieldDateTime,
      FormatServerDateTime(formats.tLocalTime.date(), formats.tLocalTime.time()).toStdString(), 0);
}

QString CConfigTimeZonePage::GetNtpServer() const {
  // Text equal to an item's language text maps to that pool's host name; anything else is returned
  // as typed, trimmed.
  const QString text = m_pNtp->currentText().trimmed();
  const int item = m_pNtp->findText(text, Qt::MatchExactly);
  return item >= 0 ? m_pNtp->itemData(item).toString() : text;
}

bool CConfigTimeZonePage::ResolveHost(const QString& hostName) {
  // A resolver set on the page replaces the system lookup.
  if (m_resolver) return m_resolver(hostName);
  return ResolveWithTimeout(window(), hostName);
}

bool CConfigTimeZonePage::Validate() {
  // Nothing needs checking for an unchanged page or a manual time, and a listed pool is accepted
  // without a lookup.
  if (!GetModified() || m_pManualRadio->isChecked()) return true;
  const QString text = m_pNtp->currentText().trimmed();
  if (m_pNtp->findText(text, Qt::MatchExactly) >= 0) return true;
  // An IPv4 address needs no name resolution, so only the network page's gateway check applies.
  if (!text.isEmpty() && IsValidIPv4(text.toStdString()))
    return m_pNetworkPage ? m_pNetworkPage->CheckGatewayForNtp() : true;
  if (text.isEmpty() || !ResolveHost(text)) {
    ShowMessage(textid::kNtpUnreachable);
    return false;
  }
  if (!m_pNetworkPage) return true;
  // A resolved name needs both the DNS and the gateway checks, and the gateway is checked only
  // after the DNS check passes.
  return m_pNetworkPage->CheckDnsForNtp() && m_pNetworkPage->CheckGatewayForNtp();
}

bool CConfigTimeZonePage::Apply() {
  // Before initialization the controls hold no server values, so nothing is staged.
  if (!IsInitialized()) return false;
  CNasKernel& kernel = Kernel();
  T_NAS_TZ zone;
  bool staged = false;
  // A zone is staged only when GetEntry finds the current index in the table.
  if (m_timeZones.GetEntry(m_pTimeZone->currentIndex(), zone))
    staged = StageTimeZone(kernel, zone.strKey.toStdString()) || staged;
  // Each Stage call comes before "|| staged", so every part is staged even after an earlier one
  // already was.
  staged =
      StageDateTimeFormats(kernel, m_pDateFormat->currentIndex(), m_pTimeFormat->currentIndex()) || staged;
  if (m_pManualRadio->isChecked()) {
    const QString clock = FormatServerDateTime(m_pDate->date(), m_pTime->time());
    staged = StageManualTime(kernel, clock.toStdString()) || staged;
  } else {
    // currentIndex is -1 when no item is chosen; it is sent as 0, the first frequency.
    staged =
        StageNtp(kernel, GetNtpServer().toStdString(), std::max(0, m_pFrequency->currentIndex())) || staged;
  }
  return staged;
}

}  // namespace quorvix
