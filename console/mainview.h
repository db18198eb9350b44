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
// Commands whose dialogs come with later work are wired to the entry points below (OnConfiguration,
// OnSoftwareUpdate, OnPowerAction, OnWolSetting, OnWake, RunInitWizard, PromptUninitialized);
// until then they show nothing. OnMapNetworkDrive and OnCreateRemoteFolder run their wizards.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "console/dialogs/waitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/usermessages.h"
#include "widgets/basebutton.h"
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

  // Entry points of the dialogs of later work; each shows nothing for now.
  void OnConfiguration();           // AskCredentials, then the configuration sheet
  void OnSoftwareUpdate();          // the firmware update flow
  void OnPowerAction(int command);  // Restart, Sleep, Shut Down: AskCredentials, confirm, send
  void OnWolSetting();              // the Wake-on-LAN setting dialog
  void OnWake();                    // the Wake dialog
  void OnMapNetworkDrive();         // the network drive wizard on a snapshot of the selected server
  void OnCreateRemoteFolder();      // the remote file folder wizard
  void RunInitWizard();             // the initialisation wizard on the active server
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
  bool IsScanning() const { return m_bScanning; }
  bool IsFirstScan() const { return m_bFirstScan; }
  QString GetOldHostId() const { return m_strOldHostId; }
  bool IsListFrozen() const;
  // GUI-thread time spent on UM_NAS_ADDED during the last scan, and the servers it added.
  qint64 GetScanAddNanoseconds() const { return m_nsScanAdd; }
  int GetScanAddCount() const { return m_nScanAddCount; }

 signals:
  // The kernel has no service connection and a scan was asked for: the frame reconnects.
  void serviceConnectRequested();
  // OnBtnScan has returned (the wait dialog closed), for tests and tools.
  void scanFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void CreateButtons();
  void CreateMenus();
  void OnStartScan();
  void OnNasAdded(const QString& hostId);
  void OnNasUpdated(const QString& hostId);
  void OnNasRemoved(const QString& hostId);
  void OnNasStatusUpdated(const QString& hostId);
  void OnScanDone();
  void OnNasUpdateFail(const QString& hostId);
  void FreezeList(bool freeze);
  void FocusList();
  bool OpenUrl(const QUrl& url);
  void ShowMessage(int textId);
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
};

}  // namespace quorvix
