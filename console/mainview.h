// SPDX-License-Identifier: GPL-3.0-or-later
// CMainView: the window a user sees first, inside the main frame. A background with the logo,
// the server sheet (the server list and the selected server's information page) and a row of
// five picture buttons: Scan, Open, Connect (a menu), Configuration and Action (a menu).
//
// It scans by itself once the frame has connected the kernel to the service, and keeps the
// server sheet in step with the kernel's events, which the frame hands it as UM_ messages on
// the GUI thread (SendMessage). Every command acts on the kernel's selected server: the server
// of the active information page.
//
// Rules every handler here (and every dialog opened from here) follows:
// - One read of a server per action: take one snapshot (CNasKernel::GetSelectedNasConf, or
//   FindNasConf by host id) and act only on that copy; the kernel's feedback thread may
//   re-index its list between two calls by index.
// - A kernel event's hand-over (SendMessage from the frame) never waits on the user: the
//   feedback thread waits until the handler returns. A handler updates state and returns; a
//   message box or dialog it needs goes through DeferDialog / DeferMessageBox and opens after
//   the hand-over, while further events keep arriving.
// - Once the console is closing (BeginClosing) nothing new starts: messages, commands and
//   deferred dialogs are dropped.
//
// Every command that changes a server starts with the account check, AskCredentials:
//
//   QString user, password;
//   if (AskCredentials(user, password) == kCredentialsAccepted) {
//     ... the change, with user and password ...
//   }
//   WipeText(user);
//   WipeText(password);
//
// Configuration runs the configuration sheet (CConfigPropSheet) for the selected server;
// OnMapNetworkDrive and OnCreateRemoteFolder run their wizards; the Action menu runs the firmware
// update (RunFirmwareFlow), the power actions and the Wake-on-LAN dialogs; Start Initializing and
// the prompt after a scan run the initialisation wizard (RunInitWizard, PromptUninitialized).
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "console/config/configpropsheet.h"
#include "console/dialogs/nasinitdlg.h"
#include "console/dialogs/requestthread.h"
#include "console/dialogs/waitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/usermessages.h"
#include "console/wizards/nasinitwizard.h"
#include "widgets/basebutton.h"
#include "widgets/deferreddialogs.h"
#include "widgets/menubutton.h"

namespace quorvix {

class CNasKernel;
class CNasListBox;
class CNasPropSheet;
class CVantorixApp;

class CMainView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 102;
  // Buttons.
  static constexpr int IDC_SCAN = 1000;
  static constexpr int IDC_CONFIGURATION = 1002;
  static constexpr int IDC_OPEN = 1003;
  static constexpr int IDC_CONNECT = 1004;
  static constexpr int IDC_ACTION = 1005;
  // Connect menu (resource 151).
  static constexpr int ID_MAP_NETWORK_DRIVE = 32788;
  static constexpr int ID_REMOTE_FOLDER = 32789;
  static constexpr int ID_CONNECT_FTP = 32790;
  // Action menu (resource 150).
  static constexpr int ID_SOFTWARE_UPDATE = 32780;
  static constexpr int ID_RESTART = 32781;
  static constexpr int ID_SLEEP = 32782;
  static constexpr int ID_SHUT_DOWN = 32783;
  static constexpr int ID_WOL_SETTING = 32778;
  static constexpr int ID_WAKE = 32779;

  // The scan's wait: 100 ticks of 100 ms; at most this many servers are listed.
  static constexpr int kScanWaitRange = 100;
  static constexpr int kMaxServers = 100;
  // During a scan the list is drawn once per this many added servers.
  static constexpr int kRedrawStep = 5;
  // The account check waits 100 ticks of 100 ms for the server's answer.
  static constexpr int kLoginTicks = 100;

  // Results of AskCredentials.
  enum : int {
    kCredentialsAccepted = 0,   // the server accepted the account
    kCredentialsRefused = 1,    // it did not, or did not answer in time (the user has been told)
    kCredentialsCancelled = 2,  // the user cancelled the login dialog
  };

  CMainView(CVantorixApp& app, CNasKernel& kernel, QWidget* parent = nullptr);
  ~CMainView() override;

  // The first layout: buttons, menus, the server sheet, the pictures. The start-up scan follows
  // once the kernel is connected too (OnServiceConnected).
  void OnInitialUpdate();

  // The frame is connecting the kernel to the service (Scan waits), or has finished.
  void OnServiceConnecting();
  void OnServiceConnected(bool connected);
  bool IsServiceConnecting() const { return m_bConnecting; }

  // A UM_ message, handled now on the GUI thread; the host id is only valid during the call.
  // Returns the message's result (0 for all but UM_IDENTIFY_INSTANCE).
  long SendMessage(int message, const QString& hostId = {});
  // The same from the event loop, later.
  void PostMessage(int message, const QString& hostId = {});

  // A message box or dialog that a handler of a kernel event needs: `show` runs from the event
  // loop once the handler has returned (so the kernel's hand-over is over and further events
  // are applied while it is up). Deferred dialogs open one after another, in order.
  //
  //   void CMainView::OnNasUpdateFail(const QString&) { DeferMessageBox(textid::kUpdateFailed); }
  void DeferDialog(std::function<void()> show) { m_deferred.Defer(std::move(show)); }
  // A warning with an OK button and the text of a string id, deferred as above.
  void DeferMessageBox(int textId);
  // The view's queue, for windows it opens that handle kernel events too.
  CDeferredDialogs& GetDeferredDialogs() { return m_deferred; }

  // The console is closing: from now on no message is handled, no command, scan or deferred
  // dialog starts. Once; the frame calls it when its window closes and when it shuts down.
  void BeginClosing();
  bool IsClosing() const { return m_bClosing; }

  // --- Commands ---------------------------------------------------------------------------------

  // Scan button and UM_START_SCAN: the list is emptied, the kernel scans and the wait dialog
  // shows until it closes by itself or its Cancel is used after the scan.
  void OnBtnScan();
  // Open: the selected server's web portal in the desktop's browser.
  void OnBtnOpen();
  // Connect via FTP: "ftp://" and the selected server's web address.
  void OnConnectFtp();
  // A command of the Connect or Action menu.
  void OnMenuCommand(int command);
  // Activates the page of the server shown before the scan (when it came back), else, with
  // `fallback`, the first list item or the blank page. The name's spelling is kept on purpose:
  // it is the design's name, and its trace line "[Active_Lastest_Page]" is what logs are
  // searched for.
  void Active_Lastest_Page(bool fallback);

  // Asks for an account of the selected server (CLoginDlg, "admin" preset) and has the server
  // check it (CLoginWaitDlg, kLoginTicks). kCredentialsAccepted, kCredentialsRefused after
  // message 436 (this computer's address is blocked) or 248 (any other refusal, or no answer),
  // kCredentialsCancelled. The user name and password are handed back whenever the login
  // dialog closed with OK, also on a refusal; the caller wipes the password when done with it.
  int AskCredentials(QString& strUserName, QString& strPassword);
  // Configuration: AskCredentials, then the configuration sheet for the selected server.
  void OnConfiguration();

  // Software Update: AskCredentials, then the firmware update flow on the selected server.
  void OnSoftwareUpdate();
  // Restart, Sleep, Shut Down (ID_RESTART, ID_SLEEP, ID_SHUT_DOWN): AskCredentials, the
  // confirmation (OK and Cancel), then PowerAction on the selected server, written to the service
  // off the GUI thread. Nothing is shown afterwards.
  void OnPowerAction(int command);
  void OnWolSetting();          // the Wake-on-LAN setting dialog
  void OnWake();                // the Wake dialog
  void OnMapNetworkDrive();     // the network drive wizard on a snapshot of the selected server
  void OnCreateRemoteFolder();  // the remote file folder wizard
  // The initialisation wizard on the active server; after a run that initialised it, the
  // registration wizard with the new account (and the portal when its box was ticked).
  void RunInitWizard();
  // The registration wizard for the selected server, after its initialisation set the
  // administrator account `user` / `password` (the password is wiped here once the wizard has
  // logged in with it). When it completes, message 442 (the profile of an existing account was
  // updated) or 441 (a new account); then, with `openPortal`, the server's portal as Open does.
  // Returns the wizard's result (IDOK, IDCANCEL or ID_WIZFINISH).
  int RunRegisterWizard(const QString& user, QString password, bool openPortal = false);
  // The prompt that lists uninitialised servers; true with the chosen host id when the user
  // chose one to initialise.
  bool PromptUninitialized(QString* chosenHostId);

  // Enabling of the buttons and menu items from the selection and the settings.
  void UpdateCommandUI();
  // The Wake item: enabled while the Wake-on-LAN list has an entry.
  void UpdateWakeItem();

  // --- State, for the frame, tests and assistive tools ------------------------------------------
  CNasPropSheet* GetSheet() const { return m_pSheet; }
  CNasListBox* GetListBox() const;
  CBaseButton* GetButton(int id) const;
  QMenu* GetConnectMenu() const { return m_pConnectMenu; }
  QMenu* GetActionMenu() const { return m_pActionMenu; }
  QAction* GetMenuAction(int command) const;
  CWaitDlg* GetWaitDlg() const { return m_pWaitDlg; }
  CWOLDlg* GetWolDlg() const { return m_pWolDlg; }
  // The prompt of uninitialised servers and the initialisation wizard while they run, else null.
  CNasInitDlg* GetInitDlg() const { return m_pInitDlg; }
  CNasInitWizard* GetInitWizard() const { return m_pInitWizard; }
  // The configuration sheet while Configuration runs, else null.
  CConfigPropSheet* GetConfigSheet() const { return m_pConfigSheet; }
  bool IsScanning() const { return m_bScanning; }
  bool IsFirstScan() const { return m_bFirstScan; }
  QString GetOldHostId() const { return m_strOldHostId; }
  bool IsListFrozen() const;
  // GUI-thread time spent on UM_NAS_ADDED messages during the last scan, and the servers they
  // added.
  qint64 GetScanAddNanoseconds() const { return m_nsScanAdd; }
  int GetScanAddCount() const { return m_nScanAddCount; }

 signals:
  // The kernel has no service connection and a scan was asked for: the frame reconnects.
  void serviceConnectRequested();
  // OnBtnScan has returned (the wait dialog closed), for tests and tools.
  void scanFinished();
  // The initialisation wizard has closed: its result and the progress page's state.
  void initWizardFinished(int result, int initState);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void CreateButtons();
  void CreateMenus();
  void OnStartScan();
  // False when the list is full.
  bool OnNasAdded(const QString& hostId);
  void OnNasUpdated(const QString& hostId);
  void OnNasRemoved(const QString& hostId);
  void OnNasStatusUpdated(const QString& hostId);
  void OnScanDone();
  void OnNasUpdateFail(const QString& hostId);
  void OnServiceLost();
  // A listed server whose name is not its item's any more: the item moves to its sorted place
  // (the active page stays active). False when nothing had to move.
  bool MoveRenamedServer(const QString& hostId, const QString& name);
  void FreezeList(bool freeze);
  void FocusList();
  bool OpenUrl(const QUrl& url);
  // A message box over the open configuration sheet, else over the view; none once closing.
  void ShowMessage(int textId, QMessageBox::Icon icon = QMessageBox::Warning);
  void MaybeStartScan();

  CVantorixApp& m_app;
  CNasKernel& m_kernel;
  CNasPropSheet* m_pSheet = nullptr;
  CBaseButton* m_pScan = nullptr;
  CBaseButton* m_pOpen = nullptr;
  CBaseButton* m_pConfiguration = nullptr;
  CMenuButton* m_pConnect = nullptr;
  CMenuButton* m_pAction = nullptr;
  QMenu* m_pConnectMenu = nullptr;
  QMenu* m_pActionMenu = nullptr;
  QMenu* m_pWolMenu = nullptr;
  QPixmap m_background;
  QPixmap m_logo;
  QPointer<CWaitDlg> m_pWaitDlg;
  QPointer<CWOLDlg> m_pWolDlg;  // the Wake dialog while it is open
  QPointer<CConfigPropSheet> m_pConfigSheet;
  CRequestThread m_powerRequest;  // the last power action on its way to the service
  QPointer<CNasInitDlg> m_pInitDlg;
  QPointer<CNasInitWizard> m_pInitWizard;

  bool m_bLaidOut = false;
  bool m_bConnecting = false;
  bool m_bConnected = false;
  bool m_bStartScanPending = true;  // the start-up scan has not run yet
  bool m_bScanRequested = false;    // Scan was pressed while the service was not connected
  bool m_bScanning = false;
  bool m_bFirstScan = true;
  int m_nAddedCount = 0;
  QString m_strOldHostId;
  bool m_bPainted = false;
  qint64 m_nsScanAdd = 0;
  int m_nScanAddCount = 0;

  CDeferredDialogs m_deferred;  // boxes that kernel events asked for
  bool m_bClosing = false;
};

}  // namespace quorvix
