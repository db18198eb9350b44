// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/mainview.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "common/settingspinstore.h"
#include "console/dialogs/firmwareflow.h"
#include "console/dialogs/logindlg.h"
#include "console/dialogs/loginwaitdlg.h"
#include "console/dialogs/nasinitdlg.h"
#include "console/dialogs/waitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/dialogs/wolselinterfacedlg.h"
#include "console/naslistbox.h"
#include "console/naspropsheet.h"
#include "console/vantorixapp.h"
#include "console/wizards/nasinitwizard.h"
#include "console/wizards/netdrivewizard.h"
#include "console/wizards/registerwizard.h"
#include "console/wizards/webfolderwizard.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

const QColor kViewBackground(0xC4, 0xC6, 0xC6);

// Menu items that cannot be chosen keep their normal look: disabled, not greyed, as the
// console's menus have always shown them.
void KeepDisabledItemsUngreyed(QMenu* menu) {
  QPalette pal = menu->palette();
  for (QPalette::ColorRole role :
       {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::Light})
    pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
  menu->setPalette(pal);
}

}  // namespace

CMainView::CMainView(CVantorixApp& app, CNasKernel& kernel, QWidget* parent)
    : QWidget(parent), m_app(app), m_kernel(kernel) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(LoadLangString(textid::kAppTitle));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kViewBackground);
  setPalette(pal);
  setFont(app.GetUIFont());
}

CMainView::~CMainView() {
  // The sheet goes first, while the buttons it would have the view update still exist.
  if (m_pSheet) {
    disconnect(m_pSheet, nullptr, this, nullptr);
    delete m_pSheet;
    m_pSheet = nullptr;
  }
}

void CMainView::OnInitialUpdate() {
  if (m_bLaidOut) return;
  CreateButtons();
  CreateMenus();

  m_pSheet = new CNasPropSheet(m_kernel, this);
  m_pSheet->setFont(m_app.GetUIFont());
  connect(m_pSheet, &CNasPropSheet::serverPageActivated, this, &CMainView::UpdateCommandUI);
  connect(m_pSheet, &CNasPropSheet::openRequested, this, &CMainView::OnBtnOpen);
  connect(m_pSheet, &CNasPropSheet::initializeRequested, this, [this] { RunInitWizard(); });
  m_pSheet->resize(m_app.ScaleSize(910), CNasPropSheet::kVisibleRows * m_app.ScaleSize(46) + 4);
  m_pSheet->Create(this, QPoint(m_app.ScaleSize(25), m_app.ScaleSize(70)), m_app.GetUIFontSize(),
                   m_app.GetUIFontFace());

  LoadResourceImage(m_background, m_app.GetSkinImageId(kSlotMainBackground), width(), height());
  LoadResourceImage(m_logo, m_app.GetSkinImageId(kSlotLogo), 0, 0);

  UpdateWakeItem();
  UpdateCommandUI();
  m_bLaidOut = true;
  MaybeStartScan();
}

void CMainView::CreateButtons() {
  m_pScan = new CBaseButton(this);
  m_pOpen = new CBaseButton(this);
  m_pConnect = new CMenuButton(this);
  m_pConfiguration = new CBaseButton(this);
  m_pAction = new CMenuButton(this);
  const struct {
    CBaseButton* button;
    int id;
    int textId;
    int firstSlot;
  } kButtons[] = {
      {m_pScan, IDC_SCAN, textid::kScan, kSlotScanButton},
      {m_pOpen, IDC_OPEN, textid::kOpen, kSlotOpenButton},
      {m_pConnect, IDC_CONNECT, textid::kConnect, kSlotConnectButton},
      {m_pConfiguration, IDC_CONFIGURATION, textid::kConfiguration, kSlotConfigButton},
      {m_pAction, IDC_ACTION, textid::kAction, kSlotActionButton},
  };
  const int w = m_app.ScaleSize(59);
  const int y = m_app.ScaleSize(488);
  const int h = m_app.ScaleSize(35);
  int x = m_app.ScaleSize(599);
  for (const auto& b : kButtons) {
    CBaseButton* button = b.button;
    SetDlgCtrlID(button, b.id);
    button->setFont(m_app.GetUIFont());
    button->SetButtonImages(m_app.GetSkinImageId(b.firstSlot), m_app.GetSkinImageId(b.firstSlot + 1),
                            m_app.GetSkinImageId(b.firstSlot + 2), m_app.GetSkinImageId(b.firstSlot + 3));
    button->SetDrawBorder(false);
    button->SetFitImage(true);
    // The pictures are the buttons' faces; the text is what the pointer and assistive tools get.
    const QString text = LoadLangString(b.textId);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::TabFocus);
    // One row; neighbours overlap by a pixel. Action is a little wider.
    const int width = b.id == IDC_ACTION ? m_app.ScaleSize(61) : w;
    button->setGeometry(x, y, width, h);
    x += w - 1;
  }
  connect(m_pScan, &QPushButton::clicked, this, &CMainView::OnBtnScan);
  connect(m_pOpen, &QPushButton::clicked, this, &CMainView::OnBtnOpen);
  connect(m_pConfiguration, &QPushButton::clicked, this, &CMainView::OnConfiguration);
  connect(m_pConnect, &CMenuButton::commandChosen, this, &CMainView::OnMenuCommand);
  connect(m_pAction, &CMenuButton::commandChosen, this, &CMainView::OnMenuCommand);
}

void CMainView::CreateMenus() {
  const auto addItem = [](QMenu* menu, int command, int textId) {
    QAction* action = menu->addAction(LoadLangString(textId));
    action->setData(command);
    return action;
  };
  // Each menu is its button's child: assistive tools find it (and its items) under the button.
  m_pConnectMenu = new QMenu(m_pConnect);
  m_pConnectMenu->setTitle(LoadLangString(textid::kConnect));
  m_pConnectMenu->setAccessibleName(LoadLangString(textid::kConnect));
  addItem(m_pConnectMenu, ID_MAP_NETWORK_DRIVE, textid::kMapNetworkDrive);
  addItem(m_pConnectMenu, ID_REMOTE_FOLDER, textid::kCreateRemoteFolder);
  addItem(m_pConnectMenu, ID_CONNECT_FTP, textid::kConnectViaFtp);

  m_pActionMenu = new QMenu(m_pAction);
  m_pActionMenu->setTitle(LoadLangString(textid::kAction));
  m_pActionMenu->setAccessibleName(LoadLangString(textid::kAction));
  addItem(m_pActionMenu, ID_SOFTWARE_UPDATE, textid::kSoftwareUpdate);
  m_pActionMenu->addSeparator();
  addItem(m_pActionMenu, ID_RESTART, textid::kRestart);
  addItem(m_pActionMenu, ID_SLEEP, textid::kSleep);
  addItem(m_pActionMenu, ID_SHUT_DOWN, textid::kShutDown);
  // The Wake-on-LAN submenu is item 5 of the menu.
  m_pWolMenu = m_pActionMenu->addMenu(LoadLangString(textid::kWakeOnLan));
  m_pWolMenu->setAccessibleName(LoadLangString(textid::kWakeOnLan));
  addItem(m_pWolMenu, ID_WOL_SETTING, textid::kWolSetting);
  addItem(m_pWolMenu, ID_WAKE, textid::kWake);
  for (QMenu* menu : {m_pConnectMenu, m_pActionMenu, m_pWolMenu}) {
    menu->setFont(m_app.GetUIFont());
    KeepDisabledItemsUngreyed(menu);
  }
  // States are evaluated again whenever a menu is about to show.
  connect(m_pConnectMenu, &QMenu::aboutToShow, this, &CMainView::UpdateCommandUI);
  connect(m_pActionMenu, &QMenu::aboutToShow, this, &CMainView::UpdateCommandUI);
  m_pConnect->SetMenu(m_pConnectMenu);
  m_pAction->SetMenu(m_pActionMenu);
}

QAction* CMainView::GetMenuAction(int command) const {
  for (QMenu* menu : {m_pConnectMenu, m_pActionMenu, m_pWolMenu}) {
    if (!menu) continue;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == command && !action->menu()) return action;
    }
  }
  return nullptr;
}

CBaseButton* CMainView::GetButton(int id) const {
  return qobject_cast<CBaseButton*>(FindDlgItem(this, id));
}

CNasListBox* CMainView::GetListBox() const {
  return m_pSheet ? m_pSheet->GetListBox() : nullptr;
}

bool CMainView::IsListFrozen() const {
  const CNasListBox* list = GetListBox();
  return list && list->IsRedrawSuspended();
}

// --- The service connection --------------------------------------------------------------------

void CMainView::OnServiceConnecting() {
  m_bConnecting = true;
  UpdateCommandUI();
}

void CMainView::OnServiceConnected(bool connected) {
  if (m_bClosing) return;
  m_bConnecting = false;
  m_bConnected = connected;
  UpdateCommandUI();
  if (!connected) {
    m_bScanRequested = false;
    DeferMessageBox(textid::kServiceNotStarted);
    return;
  }
  if (m_bStartScanPending) {
    MaybeStartScan();
  } else if (m_bScanRequested) {
    m_bScanRequested = false;
    PostMessage(UM_START_SCAN);
  }
}

void CMainView::MaybeStartScan() {
  if (!m_bLaidOut || !m_bConnected || !m_bStartScanPending) return;
  m_bStartScanPending = false;
  PostMessage(UM_START_SCAN);
}

// --- Messages ---------------------------------------------------------------------------------

long CMainView::SendMessage(int message, const QString& hostId) {
  if (message == UM_IDENTIFY_INSTANCE) return UM_IDENTIFY_INSTANCE;
  if (m_bClosing) return 0;
  QElapsedTimer timer;
  timer.start();
  // During a scan an added server changes no command's state: the batch that activates a page
  // updates them (OnNasAdded).
  const bool bScanAdd = message == UM_NAS_ADDED && m_bScanning;
  bool bAdded = false;
  switch (message) {
    case UM_START_SCAN:
      OnStartScan();
      break;
    case UM_NAS_ADDED:
      bAdded = OnNasAdded(hostId);
      break;
    case UM_NAS_UPDATED:
      OnNasUpdated(hostId);
      break;
    case UM_NAS_REMOVED:
      OnNasRemoved(hostId);
      break;
    case UM_NAS_STATUS_UPDATED:
      OnNasStatusUpdated(hostId);
      break;
    case UM_SCAN_DONE:
      OnScanDone();
      break;
    case UM_NAS_UPDATE_FAIL:
      OnNasUpdateFail(hostId);
      break;
    case UM_SERVICE_LOST:
      OnServiceLost();
      break;
    default:
      return 0;
  }
  if (m_bLaidOut && !bScanAdd) UpdateCommandUI();
  if (bScanAdd) {
    m_nsScanAdd += timer.nsecsElapsed();
    m_nScanAddCount += bAdded;
  }
  return 0;
}

void CMainView::PostMessage(int message, const QString& hostId) {
  // Checked again when it runs: a message posted before closing began does not run after it.
  if (m_bClosing) return;
  QMetaObject::invokeMethod(
      this, [this, message, hostId] { SendMessage(message, hostId); }, Qt::QueuedConnection);
}

void CMainView::DeferMessageBox(int textId) {
  DeferDialog([this, textId] { ShowMessage(textId); });
}

void CMainView::BeginClosing() {
  if (m_bClosing) return;
  m_bClosing = true;
  m_deferred.Close();
  platform::Trace("[CMainView] closing: nothing new starts");
}

void CMainView::OnStartScan() {
  if (m_bLaidOut) OnBtnScan();
}

bool CMainView::OnNasAdded(const QString& hostId) {
  if (!m_pSheet || GetListBox()->GetServerItemCount() >= kMaxServers) return false;
  m_pSheet->AddServerPage(hostId);
  if (m_pWolDlg) m_pWolDlg->RefreshStatus();
  if (!m_bScanning) return true;
  // A burst of discoveries is drawn in steps of five, not server by server; what the five share
  // (selection, drawing, command states) is done once for them.
  FreezeList(true);
  if (++m_nAddedCount >= kRedrawStep) {
    FreezeList(false);
    if (m_bFirstScan)
      m_pSheet->SelectServerPage(nullptr);
    else
      Active_Lastest_Page(false);
    m_pSheet->RedrawList();
    m_nAddedCount = 0;
    UpdateCommandUI();
  }
  return true;
}

void CMainView::OnNasUpdated(const QString& hostId) {
  // A configuration sheet waiting for this server ends its wait; its pages hear of the update.
  if (m_pConfigSheet) m_pConfigSheet->OnNasUpdated(hostId);
  if (!m_pSheet) return;
  const CNasPropPage* page = m_pSheet->FindServerPage(hostId);
  if (!page) return;
  T_NAS_CONF nas{};
  const bool listed = m_kernel.FindNasConf(hostId.toStdString(), nas);
  const QString name = QString::fromStdString(ShownText(NasString(nas, kNasFieldServerName)));
  if (!listed || page->GetTitle() == name) {
    m_pSheet->RefreshServerPage(hostId, !m_bScanning);
    return;
  }
  // Renamed: the item moves to its sorted place, and the Wake-on-LAN list takes the new name.
  if (!MoveRenamedServer(hostId, name)) m_pSheet->RefreshServerPage(hostId, !m_bScanning);
  m_app.GetSettings().RenameWolHost(hostId, name);
  UpdateWakeItem();
}

void CMainView::OnNasRemoved(const QString& hostId) {
  if (!m_pSheet) return;
  if (m_kernel.GetSelectedIndex() < 0) m_pSheet->SelectServerPage(nullptr);
  m_pSheet->RemoveServerPage(hostId, true);
  if (m_pWolDlg) m_pWolDlg->RefreshStatus();
}

bool CMainView::MoveRenamedServer(const QString& hostId, const QString& name) {
  CNasPropPage* page = m_pSheet->FindServerPage(hostId);
  // A page out of the sheet (a scan has not found the server again yet) has no item to move.
  if (!page || page->GetTitle() == name || !m_pSheet->IsPageInSheet(page)) return false;
  // The item moves to its sorted place. Whatever page the user was looking at stays active, the
  // renamed server's included.
  CNasPropPage* active = m_pSheet->GetActiveNasPage();
  m_pSheet->SetActivePage(m_pSheet->GetBlankPage());
  m_pSheet->RemoveServerPage(hostId, false);
  m_pSheet->AddServerPage(hostId);
  if (active && m_pSheet->IsPageInSheet(active)) m_pSheet->SetActivePage(active);
  page->Refresh();
  m_pSheet->RedrawList();
  return true;
}

void CMainView::OnNasStatusUpdated(const QString& hostId) {
  if (!m_pSheet) return;
  // The kernel keeps its list in name order whatever record brings a new name: so does the list.
  T_NAS_CONF nas{};
  if (m_kernel.FindNasConf(hostId.toStdString(), nas) &&
      MoveRenamedServer(hostId, QString::fromStdString(ShownText(NasString(nas, kNasFieldServerName)))))
    return;
  m_pSheet->RefreshServerPage(hostId, !m_bScanning);
}

void CMainView::OnScanDone() {
  m_bScanning = false;
  if (m_pWaitDlg) m_pWaitDlg->EnableCancel();
  Active_Lastest_Page(m_bFirstScan);
  m_bFirstScan = false;
  FreezeList(false);
  platform::Trace("[OnScanDone] %d servers added in %lld us on the GUI thread", m_nScanAddCount,
                  static_cast<long long>(m_nsScanAdd / 1000));
}

void CMainView::OnNasUpdateFail(const QString& hostId) {
  // The wait of a configuration sheet for this server ends, and the outcome is recorded there.
  if (m_pConfigSheet) m_pConfigSheet->OnNasUpdateFail(hostId);
  DeferMessageBox(textid::kUpdateFailed);
}

void CMainView::OnServiceLost() {
  platform::Trace("[CMainView] the discovery service has gone away");
  m_bConnected = false;
  // A scan in progress ends now: the service that was to report its end is gone.
  if (m_bScanning) OnScanDone();
  // Said once per loss; the next Scan connects again and starts a new service.
  DeferMessageBox(textid::kServiceStopped);
}

void CMainView::Active_Lastest_Page(bool fallback) {
  platform::Trace("[Active_Lastest_Page] old host id = %s", m_strOldHostId.toUtf8().constData());
  if (!m_pSheet) return;
  CNasPropPage* old = m_strOldHostId.isEmpty() ? nullptr : m_pSheet->FindServerPage(m_strOldHostId);
  if (old && m_pSheet->IsPageInSheet(old)) {
    m_pSheet->SetActivePage(old);
    m_strOldHostId.clear();
  } else if (fallback) {
    m_pSheet->SelectServerPage(nullptr);
  }
}

void CMainView::FreezeList(bool freeze) {
  if (CNasListBox* list = GetListBox()) list->SetRedraw(!freeze);
}

void CMainView::FocusList() {
  if (CNasListBox* list = GetListBox()) list->setFocus(Qt::OtherFocusReason);
}

// --- Commands ---------------------------------------------------------------------------------

void CMainView::OnBtnScan() {
  if (!m_pSheet || m_bScanning || m_bClosing) return;
  if (!m_kernel.IsConnected()) {
    // No service (it could not start, or it went away): connect first, then scan.
    if (!m_bConnecting) {
      m_bScanRequested = true;
      emit serviceConnectRequested();
    }
    return;
  }
  platform::Trace("[OnBtnScan]");
  if (CNasPropPage* active = m_pSheet->GetActiveNasPage();
      active && active->GetKind() == CNasPropPage::kServerPage) {
    m_pSheet->SetActivePage(m_pSheet->GetBlankPage());
    m_strOldHostId = active->GetHostId();
  }
  m_pSheet->Clear_Scan_Servers(false);
  m_bScanning = true;
  m_nAddedCount = 0;
  m_nsScanAdd = 0;
  m_nScanAddCount = 0;
  FreezeList(true);
  UpdateCommandUI();
  if (!m_kernel.Scan()) {
    platform::Trace("[OnBtnScan] the scan request did not reach the service: %s",
                    m_kernel.GetConnectError().c_str());
    m_bScanning = false;
    m_bConnected = false;
    FreezeList(false);
    UpdateCommandUI();
    DeferMessageBox(textid::kServiceNotStarted);
    emit scanFinished();
    return;
  }

  {
    CWaitDlg wait(m_app.GetUIFontSize(), m_app.GetUIFontFace(), this, kScanWaitRange, textid::kScan);
    m_pWaitDlg = &wait;
    wait.DoModal();
    m_pWaitDlg = nullptr;
  }
  // A service that went away during the scan never reports its end: the list is not left frozen.
  if (m_bScanning && !m_kernel.IsConnected()) OnScanDone();

  if (m_app.GetSettings().GetPromptFlag() && !m_bClosing) {
    CNasListBox* list = GetListBox();
    for (int row = 0; row < list->count(); ++row) {
      const CNasPropPage* page = list->GetPage(row);
      T_NAS_CONF nas{};
      if (!m_kernel.FindNasConf(page->GetHostId().toStdString(), nas) ||
          NasValue(nas, kNasFieldInitialized) != 0)
        continue;
      QString chosen;
      if (PromptUninitialized(&chosen)) {
        m_pSheet->SelectServerPage(m_pSheet->FindServerPage(chosen));
        RunInitWizard();
      }
      break;
    }
  }
  FocusList();
  UpdateCommandUI();
  emit scanFinished();
}

void CMainView::OnBtnOpen() {
  T_NAS_CONF nas{};
  if (m_bClosing || !m_kernel.GetSelectedNasConf(nas)) return;
  const QString address = QString::fromStdString(NasWebAddress(nas));
  if (address.isEmpty()) {
    ShowMessage(textid::kHostUnreachable);
    return;
  }
  QUrl url;
  url.setScheme(NasValue(nas, kNasFieldHttps) != 0 ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(address);
  // A port the server reports outside 1-65535 cannot be used: the scheme's own port then.
  const int port = NasValue(nas, kNasFieldWebPort);
  if (port >= 1 && port <= 65535) url.setPort(port);
  url.setPath(QStringLiteral("/"));
  OpenUrl(url);
}

void CMainView::OnConnectFtp() {
  T_NAS_CONF nas{};
  if (m_kernel.GetSelectedNasConf(nas)) {
    const QString address = QString::fromStdString(NasWebAddress(nas));
    if (address.isEmpty()) {
      // "ftp://" alone names no server: say so instead of handing it to the desktop.
      ShowMessage(textid::kHostUnreachable);
    } else {
      QUrl url;
      url.setScheme(QStringLiteral("ftp"));
      url.setHost(address);
      OpenUrl(url);
    }
  }
  FocusList();
}

bool CMainView::OpenUrl(const QUrl& url) {
  platform::Trace("[CMainView] open %s", url.toEncoded().constData());
  // The desktop's handler for the scheme; no shell is involved.
  const bool ok = QDesktopServices::openUrl(url);
  if (!ok)
    platform::Trace("[CMainView] the desktop has no handler for %s", url.scheme().toUtf8().constData());
  return ok;
}

void CMainView::OnMenuCommand(int command) {
  if (m_bClosing) return;
  switch (command) {
    case ID_MAP_NETWORK_DRIVE:
      OnMapNetworkDrive();
      break;
    case ID_REMOTE_FOLDER:
      OnCreateRemoteFolder();
      break;
    case ID_CONNECT_FTP:
      OnConnectFtp();
      break;
    case ID_SOFTWARE_UPDATE:
      OnSoftwareUpdate();
      break;
    case ID_RESTART:
    case ID_SLEEP:
    case ID_SHUT_DOWN:
      OnPowerAction(command);
      break;
    case ID_WOL_SETTING:
      OnWolSetting();
      break;
    case ID_WAKE:
      OnWake();
      break;
    default:
      break;
  }
}

int CMainView::AskCredentials(QString& strUserName, QString& strPassword) {
  // The server is the one selected now, found again by host id after the login dialog: the list
  // may have been re-sorted while the user typed.
  const std::string hostId = m_kernel.GetSelectedHostId();
  {
    CLoginDlg login(m_app.GetUIFontSize(), m_app.GetUIFontFace(), this);
    if (login.DoModal() != IDOK) return kCredentialsCancelled;
    strUserName = login.GetUserName();
    strPassword = login.GetPassword();
  }
  if (strUserName.isEmpty() || strPassword.isEmpty()) return kCredentialsRefused;
  int result;
  {
    CLoginWaitDlg check(m_kernel, m_kernel.FindIndex(hostId), strUserName, strPassword, kLoginTicks,
                        m_app.GetUIFontSize(), m_app.GetUIFontFace(), this);
    result = check.DoModal();
  }
  if (result == kNasLoginAccepted) return kCredentialsAccepted;
  ShowMessage(result == kNasLoginBlocked ? textid::kLoginBlocked : textid::kAuthenticationFailed,
              QMessageBox::NoIcon);
  return kCredentialsRefused;
}

void CMainView::OnConfiguration() {
  QString user, password;
  if (AskCredentials(user, password) == kCredentialsAccepted) {
    CConfigPropSheet sheet(m_kernel, user, password, m_app.GetDisplayClass(), this);
    m_pConfigSheet = &sheet;
    sheet.DoModalWithFont(m_app.GetUIFontSize(), m_app.GetUIFontFace());
    m_pConfigSheet = nullptr;
  }
  WipeText(user);
  WipeText(password);
  FocusList();
}

void CMainView::OnSoftwareUpdate() {
  QString user, password;
  T_NAS_CONF server{};
  // One snapshot of the server the account was checked on, for the whole flow.
  const std::string hostId = m_kernel.GetSelectedHostId();
  if (AskCredentials(user, password) == kCredentialsAccepted && m_kernel.FindNasConf(hostId, server)) {
    CSettingsPinStore pins(m_app.GetSettings().GetIniPath());
    const T_FW_FLOW_OPTIONS options{m_app.GetUIFontSize(), m_app.GetUIFontFace(), m_app.GetDisplayClass(),
                                    &pins};
    RunFirmwareFlow(this, options, server, user, password);  // wipes the password
  }
  WipeText(user);
  WipeText(password);
  FocusList();
}

void CMainView::OnPowerAction(int command) {
  int action = kNasPowerShutdown;
  int confirmId = textid::kConfirmShutDown;
  if (command == ID_RESTART) {
    action = kNasPowerRestart;
    confirmId = textid::kConfirmRestart;
  } else if (command == ID_SLEEP) {
    action = kNasPowerSleep;
    confirmId = textid::kConfirmSleep;
  }
  QString user, password;
  // The server the account is checked on is the one the request goes to, whatever the list does
  // meanwhile.
  const std::string hostId = m_kernel.GetSelectedHostId();
  if (AskCredentials(user, password) == kCredentialsAccepted && !m_bClosing &&
      MessageBox(this, LoadLangString(confirmId), QMessageBox::Information,
                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
    // Writing to the service is quick while it reads; one that has stopped reading would hold the
    // writer for seconds, never the window's thread. The index is looked up where it is used. The
    // password's copy is made only for a request that runs, which wipes it.
    const bool started = !m_powerRequest.IsRunning() &&
                         m_powerRequest.Start([&kernel = m_kernel, hostId, action, u = user.toStdString(),
                                               pw = SecretUtf8(password)]() mutable {
                           const bool sent = kernel.PowerAction(kernel.FindIndex(hostId), action, u, pw);
                           WipeText(pw);
                           return sent;
                         });
    platform::Trace("[OnPowerAction] %s: action %d %s", hostId.c_str(), action,
                    started ? "handed to the service" : "not sent");
  }
  WipeText(user);
  WipeText(password);
  FocusList();
}

void CMainView::OnWolSetting() {
  // One snapshot of the selected server for the whole dialog.
  T_NAS_CONF conf;
  if (m_kernel.GetNasConf(m_kernel.GetSelectedIndex(), conf)) {
    CWOLSelInterfaceDlg dlg(m_app.GetUIFontSize(), m_app.GetUIFontFace(), this, conf, m_app.GetSettings(),
                            m_app.GetDisplayClass());
    if (dlg.DoModal() == IDOK) UpdateWakeItem();
  }
  FocusList();
}

void CMainView::OnWake() {
  {
    CWOLDlg dlg(m_app.GetUIFontSize(), m_app.GetUIFontFace(), this, m_kernel, m_app.GetSettings());
    m_pWolDlg = &dlg;
    dlg.DoModal();
    m_pWolDlg = nullptr;
  }
  // Close and Escape alike: Remove may have emptied the list.
  UpdateWakeItem();
  FocusList();
}

void CMainView::OnMapNetworkDrive() {
  // One snapshot of the selected server: the wizard works on it alone.
  T_NAS_CONF server{};
  if (m_kernel.GetSelectedNasConf(server)) {
    if (NasWebAddress(server).empty()) {
      ShowMessage(textid::kHostUnreachable);  // no portal answered: there is no address to reach
    } else {
      CNetDriveWizard wizard(this, server);
      wizard.DoModalWithFont(m_app.GetUIFontSize(), m_app.GetUIFontFace());
    }
  }
  FocusList();
}

void CMainView::OnCreateRemoteFolder() {
  CWebFolderWizard wizard(this);
  wizard.DoModalWithFont(m_app.GetUIFontSize(), m_app.GetUIFontFace());
  FocusList();
}

void CMainView::RunInitWizard() {
  const QString hostId = QString::fromStdString(m_kernel.GetSelectedHostId());
  if (m_bClosing || hostId.isEmpty()) {
    FocusList();
    return;
  }
  int result = IDCANCEL;
  int state = 0;
  bool openPortal = false;
  QString user;
  QString password;
  {
    CNasInitWizard wizard(m_kernel, hostId, m_app.GetSettings().GetFactoryPassword(), this);
    m_pInitWizard = &wizard;
    result = wizard.DoModalWithFont(m_app.GetUIFontSize(), m_app.GetUIFontFace());
    m_pInitWizard = nullptr;
    state = wizard.GetInitState();
    openPortal = wizard.GetOpenPortal();
    user = wizard.GetUser();
    password = wizard.TakeNewPassword();
  }
  emit initWizardFinished(result, state);
  if ((result == IDOK || result == ID_WIZFINISH) && state == CInitProgressPage::kStateDone && !m_bClosing) {
    // The new account registers the server; RunRegisterWizard wipes the password it is given.
    RunRegisterWizard(user, std::move(password), openPortal);
  }
  WipeText(password);
  FocusList();
}

int CMainView::RunRegisterWizard(const QString& user, QString password, bool openPortal) {
  int result = IDCANCEL;
  {
    CSettingsPinStore pins(m_app.GetSettings().GetIniPath());
    CRegisterWizard wizard(m_kernel, user, password, &pins, this);
    WipeText(password);
    result = wizard.DoModalWithFont(m_app.GetUIFontSize(), m_app.GetUIFontFace());
    if (result == IDOK || result == ID_WIZFINISH)
      ShowMessage(wizard.GetAccountChoice() == 1 ? textid::kUpdateProfileDone : textid::kRegistrationDone,
                  QMessageBox::Information);
  }
  if (openPortal) OnBtnOpen();
  FocusList();
  return result;
}

bool CMainView::PromptUninitialized(QString* chosenHostId) {
  if (chosenHostId) chosenHostId->clear();
  if (m_bClosing) return false;
  QStringList hostIds;
  CNasListBox* list = GetListBox();
  for (int row = 0; row < list->count(); ++row)
    if (const CNasPropPage* page = list->GetPage(row)) hostIds.push_back(page->GetHostId());
  CNasInitDlg dlg(m_app.GetUIFontSize(), m_app.GetUIFontFace(), m_kernel, m_app.GetSettings(), hostIds, this);
  m_pInitDlg = &dlg;
  const bool chosen = dlg.DoModal() == IDOK && !dlg.GetSelectedHostId().isEmpty();
  m_pInitDlg = nullptr;
  if (chosen && chosenHostId) *chosenHostId = dlg.GetSelectedHostId();
  return chosen;
}

// --- Enabling ---------------------------------------------------------------------------------

void CMainView::UpdateCommandUI() {
  if (!m_pScan) return;
  T_NAS_CONF nas{};
  const bool selected = m_kernel.GetSelectedNasConf(nas);
  const bool usable = selected && NasStatus(nas) != kNasStatusUninitialized;
  m_pScan->setEnabled(!m_bConnecting);
  m_pConfiguration->setEnabled(usable);
  m_pConnect->setEnabled(usable);
  m_pOpen->setEnabled(selected && !NasWebAddress(nas).empty());
  m_pAction->setEnabled(true);
  for (int command : {ID_SOFTWARE_UPDATE, ID_RESTART, ID_SHUT_DOWN, ID_WOL_SETTING})
    GetMenuAction(command)->setEnabled(usable);
  GetMenuAction(ID_SLEEP)->setEnabled(usable && NasValue(nas, kNasFieldSleepSupport) == 1);
  UpdateWakeItem();
}

void CMainView::UpdateWakeItem() {
  if (QAction* wake = GetMenuAction(ID_WAKE)) wake->setEnabled(m_app.GetSettings().GetWolCount() > 0);
}

// --- Messages to the user, painting, mouse ---------------------------------------------------

void CMainView::ShowMessage(int textId, QMessageBox::Icon icon) {
  if (m_bClosing) return;
  QWidget* parent = m_pConfigSheet ? static_cast<QWidget*>(m_pConfigSheet.data()) : this;
  ShowMessageBox(parent, textId, icon);
}

void CMainView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_background.isNull())
    painter.fillRect(rect(), kViewBackground);
  else
    painter.drawPixmap(rect(), m_background);
  if (!m_logo.isNull()) painter.drawPixmap(m_app.ScaleSize(59), m_app.ScaleSize(33), m_logo);
  if (!m_bPainted) {
    m_bPainted = true;
    platform::Trace("[CMainView] first paint");
  }
}

void CMainView::mousePressEvent(QMouseEvent* event) {
  // A click anywhere on the view gives the keyboard to the server list.
  FocusList();
  QWidget::mousePressEvent(event);
}

}  // namespace quorvix
