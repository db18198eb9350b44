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
#include "console/dialogs/waitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/dialogs/wolselinterfacedlg.h"
#include "console/naslistbox.h"
#include "console/naspropsheet.h"
#include "console/vantorixapp.h"
#include "console/wizards/netdrivewizard.h"
#include "console/wizards/webfolderwizard.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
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
  m_pConnectMenu = new QMenu(this);
  m_pConnectMenu->setTitle(LoadLangString(textid::kConnect));
  m_pConnectMenu->setAccessibleName(LoadLangString(textid::kConnect));
  addItem(m_pConnectMenu, ID_MAP_NETWORK_DRIVE, textid::kMapNetworkDrive);
  addItem(m_pConnectMenu, ID_REMOTE_FOLDER, textid::kCreateRemoteFolder);
  addItem(m_pConnectMenu, ID_CONNECT_FTP, textid::kConnectViaFtp);

  m_pActionMenu = new QMenu(this);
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
  m_bConnecting = false;
  m_bConnected = connected;
  UpdateCommandUI();
  if (!connected) {
    m_bScanRequested = false;
    ShowMessage(textid::kServiceNotStarted);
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
  switch (message) {
    case UM_START_SCAN:
      OnStartScan();
      break;
    case UM_NAS_ADDED:
      OnNasAdded(hostId);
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
    case UM_IDENTIFY_INSTANCE:
      return UM_IDENTIFY_INSTANCE;
    default:
      return 0;
  }
  if (m_bLaidOut) UpdateCommandUI();
  return 0;
}

void CMainView::PostMessage(int message, const QString& hostId) {
  QMetaObject::invokeMethod(
      this, [this, message, hostId] { SendMessage(message, hostId); }, Qt::QueuedConnection);
}

void CMainView::OnStartScan() {
  if (m_bLaidOut) OnBtnScan();
}

void CMainView::OnNasAdded(const QString& hostId) {
  QElapsedTimer timer;
  timer.start();
  if (!m_pSheet || GetListBox()->GetServerItemCount() >= kMaxServers) return;
  m_pSheet->AddServerPage(hostId);
  if (m_pWolDlg) m_pWolDlg->RefreshStatus();
  if (!m_bScanning) return;
  // A burst of discoveries is drawn in steps of five, not server by server.
  FreezeList(true);
  if (++m_nAddedCount >= kRedrawStep) {
    FreezeList(false);
    if (m_bFirstScan)
      m_pSheet->SelectServerPage(nullptr);
    else
      Active_Lastest_Page(false);
    m_pSheet->RedrawList();
    m_nAddedCount = 0;
  }
  m_nsScanAdd += timer.nsecsElapsed();
  ++m_nScanAddCount;
}

void CMainView::OnNasUpdated(const QString& hostId) {
  // A configuration sheet waiting for this server ends its wait here once it exists (later work).
  if (!m_pSheet) return;
  CNasPropPage* page = m_pSheet->FindServerPage(hostId);
  if (!page) return;
  const int index = m_kernel.FindIndex(hostId.toStdString());
  const QString name = QString::fromStdString(ShownText(m_kernel.GetString(index, NAS_FIELD_SERVER_NAME)));
  if (index < 0 || page->GetTitle() == name) {
    m_pSheet->RefreshServerPage(hostId, !m_bScanning);
    return;
  }
  // Renamed: the item moves to its sorted place. Whatever page the user was looking at stays
  // active, the renamed server's included.
  CNasPropPage* active = m_pSheet->GetActiveNasPage();
  m_pSheet->SetActivePage(m_pSheet->GetBlankPage());
  m_pSheet->RemoveServerPage(hostId, false);
  m_pSheet->AddServerPage(hostId);
  if (active && m_pSheet->IsPageInSheet(active)) m_pSheet->SetActivePage(active);
  page->Refresh();
  m_pSheet->RedrawList();

  m_app.GetSettings().RenameWolHost(hostId, name);
  UpdateWakeItem();
}

void CMainView::OnNasRemoved(const QString& hostId) {
  if (!m_pSheet) return;
  if (m_kernel.GetSelectedIndex() < 0) m_pSheet->SelectServerPage(nullptr);
  m_pSheet->RemoveServerPage(hostId, true);
  if (m_pWolDlg) m_pWolDlg->RefreshStatus();
}

void CMainView::OnNasStatusUpdated(const QString& hostId) {
  if (m_pSheet) m_pSheet->RefreshServerPage(hostId, !m_bScanning);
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

void CMainView::OnNasUpdateFail(const QString&) {
  // A configuration sheet waiting for this server ends its wait here once it exists (later work).
  ShowMessage(textid::kUpdateFailed);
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
  if (!m_pSheet || m_bScanning) return;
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
    ShowMessage(textid::kServiceNotStarted);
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

  if (m_app.GetSettings().GetPromptFlag()) {
    CNasListBox* list = GetListBox();
    for (int row = 0; row < list->count(); ++row) {
      const CNasPropPage* page = list->GetPage(row);
      const int index = m_kernel.FindIndex(page->GetHostId().toStdString());
      if (index < 0 || m_kernel.GetValue(index, NAS_FIELD_INITIALIZED) != 0) continue;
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
  const int index = m_kernel.GetSelectedIndex();
  if (index < 0) return;
  const QString address = QString::fromStdString(m_kernel.GetWebAddress(index));
  if (address.isEmpty()) {
    ShowMessage(textid::kHostUnreachable);
    return;
  }
  QUrl url;
  url.setScheme(m_kernel.GetValue(index, NAS_FIELD_HTTPS) != 0 ? QStringLiteral("https")
                                                               : QStringLiteral("http"));
  url.setHost(address);
  // A port the server reports outside 1-65535 cannot be used: the scheme's own port then.
  const int port = m_kernel.GetValue(index, NAS_FIELD_WEB_PORT);
  if (port >= 1 && port <= 65535) url.setPort(port);
  url.setPath(QStringLiteral("/"));
  OpenUrl(url);
}

void CMainView::OnConnectFtp() {
  const int index = m_kernel.GetSelectedIndex();
  if (index >= 0) {
    const QString address = QString::fromStdString(m_kernel.GetWebAddress(index));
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

// Entry points of later work. Each traces and gives the focus back to the list, as the commands
// do once their dialogs exist; none shows anything yet.

void CMainView::OnConfiguration() {
  platform::Trace("[OnConfiguration] the configuration sheet is not part of this build yet");
  FocusList();
}

void CMainView::OnSoftwareUpdate() {
  platform::Trace("[OnSoftwareUpdate] the firmware update is not part of this build yet");
  FocusList();
}

void CMainView::OnPowerAction(int command) {
  platform::Trace("[OnPowerAction] command %d: power actions are not part of this build yet", command);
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
  if (m_kernel.GetNasConf(m_kernel.GetSelectedIndex(), server)) {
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
  platform::Trace("[RunInitWizard] the initialisation wizard is not part of this build yet");
  FocusList();
}

bool CMainView::PromptUninitialized(QString* chosenHostId) {
  platform::Trace("[PromptUninitialized] the prompt for uninitialised servers is not part of this build yet");
  if (chosenHostId) chosenHostId->clear();
  return false;
}

// --- Enabling ---------------------------------------------------------------------------------

void CMainView::UpdateCommandUI() {
  if (!m_pScan) return;
  const int index = m_kernel.GetSelectedIndex();
  const bool selected = index >= 0;
  const bool usable = selected && m_kernel.GetStatus(index) != NAS_STATUS_UNINITIALIZED;
  m_pScan->setEnabled(!m_bConnecting);
  m_pConfiguration->setEnabled(usable);
  m_pConnect->setEnabled(usable);
  m_pOpen->setEnabled(selected && !m_kernel.GetWebAddress(index).empty());
  m_pAction->setEnabled(true);
  for (int command : {ID_SOFTWARE_UPDATE, ID_RESTART, ID_SHUT_DOWN, ID_WOL_SETTING})
    GetMenuAction(command)->setEnabled(usable);
  GetMenuAction(ID_SLEEP)->setEnabled(usable && m_kernel.GetValue(index, NAS_FIELD_SLEEP_SUPPORT) == 1);
  UpdateWakeItem();
}

void CMainView::UpdateWakeItem() {
  if (QAction* wake = GetMenuAction(ID_WAKE)) wake->setEnabled(m_app.GetSettings().GetWolCount() > 0);
}

// --- Messages to the user, painting, mouse ---------------------------------------------------

void CMainView::ShowMessage(int textId) {
  QMessageBox box(QMessageBox::Warning, LoadLangString(textid::kAppTitle), LoadLangString(textId),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  box.exec();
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
