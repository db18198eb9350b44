// SPDX-License-Identifier: GPL-3.0-or-later
// CNasKernel: the console's model of the network and its way to act on it. It connects to the
// discovery service, keeps the list of servers the service reports (in server-name order),
// turns the service's records into callbacks, and sends the requests the GUI asks for:
// scan, login check, power action, Wake-on-LAN, configuration and initialisation.
//
//   CNasKernel kernel;
//   kernel.SetNasInfoCallback(&OnNasInfo, this);      // before Initialize: no event is missed
//   kernel.Initialize("Vantorix");                    // starts the service when needed
//   kernel.Scan();
//   ... OnNasInfo(this, kNasEventScanFinished, "") arrives ...
//   for (int i = 0; i < kernel.GetCount(); ++i) kernel.GetString(i, kNasFieldServerName);
//   kernel.Uninitialize();
//
// Texts. Every text in and out is UTF-8 (std::string). Texts read from records are made
// well-formed UTF-8; texts given to the kernel are cut to their field at a character boundary.
// The Qt console converts at its edge (QString::fromUtf8, QString::toUtf8).
//
// Threads. Every operation may be called from any thread, also while events arrive: the list,
// the selection, the pending state and the staged records are guarded by one lock, getters
// return copies, and callbacks run on the kernel's feedback thread without that lock held, so
// a callback may call any operation. An index is valid until the next event, and the feedback
// thread may re-index the list between two calls: a GUI handler that needs more than one field
// of a server reads it once, as one snapshot, and acts only on that copy:
//
//   T_NAS_CONF nas;
//   if (!kernel.GetSelectedNasConf(nas)) return;           // or FindNasConf(hostId, nas)
//   const std::string address = NasWebAddress(nas);        // the getters of nasconf.h
//   const bool https = NasValue(nas, kNasFieldHttps) != 0; // ... all of the same server
// Setting a callback (a null one unregisters it) waits until a call of the callback it
// replaces has returned, unless it is made from inside a callback; so after
// SetTaskResultCallback(nullptr, nullptr) returns, the old user value is no longer used.
// Never wait inside a callback for a thread that is setting a callback or uninitialising the
// kernel: deliver callbacks to a GUI thread without blocking (a queued signal, a post).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/records.h"
#include "kernel/nasconf.h"
#include "kernel/servicelink.h"
#include "protocol/nasinfo.h"

namespace quorvix {

// Results of the task-result callback.
enum : int {
  kNasLoginAccepted = 0,
  kNasLoginRejected = 1,  // 1 and 2 both mean rejected
  kNasLoginRefused = 2,
  kNasLoginBlocked = 3,  // this computer's address is blocked by the server
};

// Codes of the init callback.
enum : int {
  kNasInitStarted = 0,
  kNasInitFinished = 1,
  kNasInitFailed = 2,
  kNasInitStepDone = 3,
  kNasInitProgress = 4,
};

// GetPendingState.
enum : int {
  kNasPendingNone = 0,
  kNasPendingConfig = 1,  // configuration or initialisation sent, not confirmed
  kNasPendingLogin = 2,   // login check sent, not answered
};

// PowerAction.
enum : int {
  kNasPowerShutdown = 0,
  kNasPowerRestart = 1,
  kNasPowerSleep = 2,
};

class CNasKernel {
 public:
  // fn(user, event, hostId): NAS_EVENT_*; the host id is empty for kNasEventScanFinished.
  using NasInfoCallback = void (*)(void* pUser, int nEvent, const std::string& strHostId);
  // fn(user, result, hostId, userName, password): NAS_LOGIN_*. The user name and password are
  // those the service echoes and may be empty.
  using TaskResultCallback = void (*)(void* pUser, int nResult, const std::string& strHostId,
                                      const std::string& strUser, const std::string& strPassword);
  // fn(user, code, step): NAS_INIT_*; step (for codes 2 and 3, else 0): 1 volume,
  // 2 administrator password and server name, 3 network, 4 date and time, 0 other.
  using InitCallback = void (*)(void* pUser, int nCode, int nStep);
  // fn(user): the service went away (it ended or was killed) under a connected kernel; once per
  // connection, after every event the service sent before. ConnectService starts a new one.
  using ServiceLostCallback = void (*)(void* pUser);

  explicit CNasKernel(const T_CONNECT_TIMING& timing = {});
  ~CNasKernel();
  CNasKernel(const CNasKernel&) = delete;
  CNasKernel& operator=(const CNasKernel&) = delete;

  // --- Lifecycle and the service connection -----------------------------------------------

  // Connects to the service (starting it when needed; up to about 10 s) and says hello with
  // the title "QUORVIX <strAppName>". Always true, as the GUI expects: without a service the
  // kernel stays usable with an empty list and requests return false (IsConnected() tells).
  bool Initialize(const std::string& strAppName);
  // Goodbye, threads stopped. No callback runs once it has returned. Not from a callback.
  void Uninitialize();
  bool IsConnected() const { return m_link.IsConnected(); }
  // For the end of the console, from any thread: a connection attempt in progress (Initialize,
  // ConnectService) gives up at once, and none is made any more. Uninitialize as usual.
  void AbortConnect() { m_link.AbortConnect(); }
  // Why the connection failed or ended; empty while connected.
  std::string GetConnectError() const { return m_link.LastError(); }
  // The service's process id; 0 before it was first reached.
  pid_t GetServicePid() const { return m_link.ServicePid(); }

  // Connects (starting the service when needed); a failure is also reported on standard error
  // (platform::TraceError), whatever the trace setting.
  bool ConnectService();
  void DisconnectService();
  // One request record; see CServiceLink::SendTask. True when it was written.
  bool SendTask(uint32_t dwKind, const T_NAS_INFO* pInfo = nullptr, const char* pszHostId = nullptr);
  // Starts the service program detached (ServiceProgramPath()); false (and why, when pWhy is
  // given) when it cannot be run. A service that is already running ends by itself.
  static bool LaunchService(std::string* pWhy = nullptr);

  // --- Callbacks ----------------------------------------------------------------------------

  void SetNasInfoCallback(NasInfoCallback fn, void* pUser);
  void SetTaskResultCallback(TaskResultCallback fn, void* pUser);
  void SetInitCallback(InitCallback fn, void* pUser);
  void SetServiceLostCallback(ServiceLostCallback fn, void* pUser);

  // --- The list -----------------------------------------------------------------------------

  int GetCount() const;
  // First index with that host id; -1 when none.
  int FindIndex(const std::string& strHostId) const;
  void SetSelectedHostId(const std::string& strHostId);
  void ClearSelectedHostId();
  std::string GetSelectedHostId() const;
  // Index of the selected server; -1 when none is selected or it is not listed.
  int GetSelectedIndex() const;

  // Field codes in nasconf.h. A bad index or code gives an empty text or -1.
  std::string GetString(int index, int field) const;
  int GetValue(int index, int field) const;
  int GetInterfaceCount(int index, int netifType) const;
  std::string GetInterfaceString(int index, int number, int field, int netifType) const;
  int GetInterfaceValue(int index, int number, int field, int netifType) const;
  int GetDiskCount(int index) const;
  std::string GetDiskString(int index, int disk, int field) const;
  int GetDiskValue(int index, int disk, int field) const;
  // NAS_STATUS_*; kNasStatusUnknown for a bad index.
  int GetStatus(int index) const;
  // Address at which the server's web portal answered; empty when none did.
  std::string GetWebAddress(int index) const;
  int GetPendingState() const;

  // Copies of whole records: one consistent read of a server (see Threads above). False (and
  // `out` untouched) when there is no such server.
  bool GetNasConf(int index, T_NAS_CONF& out) const;
  bool FindNasConf(const std::string& strHostId, T_NAS_CONF& out) const;
  // The selected server, read together with the selection.
  bool GetSelectedNasConf(T_NAS_CONF& out) const;
  std::vector<T_NAS_CONF> GetAllNas() const;

  // --- Requests (return at once; outcomes come as callbacks) --------------------------------
  //
  // Every operation that takes an index refuses (false, nothing sent or changed) an index that
  // is not in the list. False also when the request could not be written to the service.

  // Empties the list at once, then asks the service to scan.
  bool Scan();
  // Login check of user and password; GetPendingState() is kNasPendingLogin until the
  // answer comes.
  bool Login(int index, const std::string& strUser, const std::string& strPassword);
  // NAS_POWER_*; any other action shuts down, as the server reads it.
  bool PowerAction(int index, int nAction, const std::string& strUser, const std::string& strPassword);
  // Wakes a server by MAC address ("00:11:32:AB:CD:EF" or with '-'); it need not be listed.
  // False for a text that is not a MAC address.
  bool WakeOnLan(const std::string& strMac);
  // Tells the server the initialisation wizard is done.
  bool EndInitialization(int index);

  // --- Configuration staging ----------------------------------------------------------------

  // Stages a copy of the server's record with the credentials (any staged record is dropped).
  bool BeginConfig(int index, const std::string& strUser, const std::string& strPassword);
  // NAS_FIELD_* codes that may be set: 0-4, 6, 7, 9-11, 13, 19-27. Sets the field and adds its
  // update-mask bits. False when nothing is staged, for another code, or for a selected-disk
  // count above 16.
  bool SetConfigField(int field, const std::string& strText, int nValue);
  // Copies the interface (type, number) of the staged server's listed record into entry
  // `position` (0-6) of the staged record and edits that entry from now on.
  bool SelectConfigInterface(int position, int number, int netifType);
  // NETIF_FIELD_* codes 0-2, 6, 8-11 on the entry being edited.
  bool SetConfigInterfaceField(int field, const std::string& strText, int nValue);
  void EndConfigInterface();
  // Selected disk `position` (0-15) becomes `slot`.
  bool SetConfigDisk(int position, int slot);
  // Sends the staged record: as an initialisation when it has the 0x2000 bit, else as a
  // configuration change. GetPendingState() is kNasPendingConfig until the server takes it
  // (Updated), refuses it (Update fail) or the initialisation fails. False when nothing is
  // staged or the request could not be written (the record stays staged).
  bool ApplyConfig();
  // A copy of the staged record; false when nothing is staged.
  bool GetStagedConfig(T_NAS_INFO& out) const;

 private:
  enum CallbackSlot { kSlotNasInfo, kSlotTaskResult, kSlotInit, kSlotServiceLost, kSlotCount };

  // A callback invocation prepared under the lock and made after it is released.
  struct T_PENDING_CALL {
    CallbackSlot slot;
    int nA = 0;
    int nB = 0;
    std::string strHostId, strUser, strPassword;
  };

  // Runs on the feedback thread.
  void Dispatch(const ipc::T_NAS_FEEDBACK& record);
  void OnNasAdded(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnNasUpdated(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnNasRemoved(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnNasStatusUpdated(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnNasUpdateFail(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnScanFinished(std::vector<T_PENDING_CALL>& calls);
  void OnTaskResult(int nResult, const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnInitProgress(int nCode, const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls);
  void OnServiceLost();
  void Invoke(const T_PENDING_CALL& call);
  // Waits (m_lock held by `lock`) until no call of `slot` runs, unless this is the feedback
  // thread, which may be inside that very call.
  void WaitCallbackIdle(std::unique_lock<std::mutex>& lock, CallbackSlot slot);

  // Helpers that expect m_lock held.
  const T_NAS_CONF* At(int index) const;
  int IndexOf(const std::string& strHostId) const;
  int SelectedIndex() const;
  void InsertByName(const T_NAS_CONF& conf);
  // Puts a listed server's new record in place of m_vecNas[idx], moving it when its name changed.
  void ReplaceInNameOrder(int idx, const T_NAS_CONF& conf);
  void DropStagedConfig();
  // The record of a request to the listed server `index`: a copy with the client address.
  T_NAS_INFO RequestFrom(const T_NAS_CONF& conf) const;

  CServiceLink m_link;
  std::string m_strAppName;

  // Lock order: m_lock is taken alone (never together with the service link's locks, which
  // are only taken inside m_link's calls made without m_lock held).
  mutable std::mutex m_lock;               // guards everything below
  std::condition_variable m_callbackDone;  // a callback call has returned
  std::vector<T_NAS_CONF> m_vecNas;        // ascending by szServerName, bytewise
  std::string m_strSelectedHostId;
  int m_nPendingState = kNasPendingNone;
  std::unique_ptr<T_NAS_INFO> m_pPendingConfig;
  std::unique_ptr<T_NAS_INFO> m_pPendingLogin;
  int m_nConfigNetif = -1;  // entry of m_pPendingConfig being edited, -1 none
  NasInfoCallback m_pfnNasInfo = nullptr;
  void* m_pNasInfoUser = nullptr;
  TaskResultCallback m_pfnTaskResult = nullptr;
  void* m_pTaskResultUser = nullptr;
  InitCallback m_pfnInit = nullptr;
  void* m_pInitUser = nullptr;
  ServiceLostCallback m_pfnServiceLost = nullptr;
  void* m_pServiceLostUser = nullptr;
  bool m_bCallbackRunning[kSlotCount] = {};
};

}  // namespace quorvix
