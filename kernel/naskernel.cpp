// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/naskernel.h"

#include <algorithm>
#include <cstring>

#include "kernel/clientaddress.h"
#include "platform/spawn.h"
#include "platform/trace.h"
#include "protocol/magicpacket.h"
#include "protocol/textfield.h"

namespace quorvix {
namespace {

// The nResult that EndInitialization sends with its answer.
constexpr int32_t kEndOfInitResult = 5571;

// The host id as stored, read up to its terminator or the field's end. Lookups compare it byte for
// byte, with no case folding.
std::string HostIdOf(const T_NAS_INFO& info) {
  return std::string(ReadTextField(info.szHostId));
}

bool HasHostId(const T_NAS_INFO& info, const std::string& strHostId) {
  return ReadTextField(info.szHostId) == strHostId;
}

// strncmp is bounded by the whole field, so two names that fill it with no terminator still
// compare. The result decides whether an update may keep its place in the list.
bool SameName(const T_NAS_INFO& a, const T_NAS_INFO& b) {
  return std::strncmp(a.szServerName, b.szServerName, sizeof a.szServerName) == 0;
}

// Server-name order: ascending, byte by byte.
bool NameBefore(const T_NAS_INFO& a, const T_NAS_INFO& b) {
  return ReadTextField(a.szServerName) < ReadTextField(b.szServerName);
}

// explicit_bzero is not dropped by the optimiser when the record is never read again, so
// credentials copied into it do not linger in memory.
void Wipe(T_NAS_INFO& info) {
  explicit_bzero(&info, sizeof info);
}

void SetCredentials(T_NAS_INFO& info, const std::string& strUser, const std::string& strPassword) {
  CopyTextField(info.szUser, strUser);
  CopyTextField(info.szPassword, strPassword);
}

// Needs exactly 17 characters with ':' or '-' at positions 2, 5, 8, 11 and 14; the two may be
// mixed, as in 00:11-22:33:44:55. The text must then also be accepted by ParseMacText, which has
// to return 0.
bool IsMacText(const std::string& mac) {
  if (mac.size() != 17) return false;
  for (std::size_t i = 2; i < mac.size(); i += 3)
    if (mac[i] != ':' && mac[i] != '-') return false;
  uint8_t bytes[6];
  return ParseMacText(mac.c_str(), bytes) == 0;
}

}  // namespace

// Only the link is given the timing; nothing connects until Initialize.
CNasKernel::CNasKernel(const T_CONNECT_TIMING& timing) : m_link(timing) {}

// The link is disconnected before the lock is taken. The staged configuration and the pending
// login are then wiped, so no password stays behind in freed memory.
CNasKernel::~CNasKernel() {
  Uninitialize();
  std::lock_guard lock(m_lock);
  DropStagedConfig();
  if (m_pPendingLogin) Wipe(*m_pPendingLogin);
}

// --- Lifecycle ---------------------------------------------------------------------------------

bool CNasKernel::Initialize(const std::string& strAppName) {
  // Always returns true: a failed connection is reported by ConnectService's trace, not here.
  platform::Trace("[CNasKernel] Initialize");
  // Must be set before ConnectService, because the connection is named after it.
  m_strAppName = strAppName;
  ConnectService();
  return true;
}

void CNasKernel::Uninitialize() {
  DisconnectService();
}

bool CNasKernel::ConnectService() {
  std::string strLaunchError;  // the launcher runs on this thread, inside Connect
  // Connect gets three handlers: incoming records go to Dispatch, the launcher starts the service
  // when it is not running, and a lost connection goes to OnServiceLost.
  const bool bConnected = m_link.Connect(
      "QUORVIX " + m_strAppName, [this](const ipc::T_NAS_FEEDBACK& record) { Dispatch(record); },
      [&strLaunchError] { LaunchService(&strLaunchError); }, [this] { OnServiceLost(); });
  // A console that is closing gave up on purpose: nothing to tell.
  if (!bConnected && !m_link.IsConnectAborted()) {
    // Whatever the trace setting: a console without its service is of little use, and the
    // user must learn why (a service that cannot be started is the likeliest reason).
    std::string why = GetConnectError();
    if (!strLaunchError.empty()) why += "; " + strLaunchError;
    platform::TraceError("cannot reach the discovery service: %s", why.c_str());
  }
  return bConnected;
}

void CNasKernel::DisconnectService() {
  m_link.Disconnect();
}

bool CNasKernel::SendTask(uint32_t dwKind, const T_NAS_INFO* pInfo, const char* pszHostId) {
  return m_link.SendTask(dwKind, pInfo, pszHostId);
}

// SpawnDetached reports failure as a negative errno, hence strerror(-pid). pWhy may be null, in
// which case only the trace records the reason.
bool CNasKernel::LaunchService(std::string* pWhy) {
  const std::string path = ServiceProgramPath();
  const pid_t pid = platform::SpawnDetached({path});
  if (pid < 0) {
    platform::Trace("[CNasKernel] Cannot start the service %s: %s", path.c_str(), std::strerror(-pid));
    if (pWhy) *pWhy = "the service " + path + " cannot be started (" + std::strerror(-pid) + ")";
    return false;
  }
  return true;
}

// --- Callbacks ---------------------------------------------------------------------------------

void CNasKernel::WaitCallbackIdle(std::unique_lock<std::mutex>& lock, CallbackSlot slot) {
  // On the feedback thread, the caller may itself be inside a callback of this slot. Waiting there
  // would never end, so it returns at once.
  if (m_link.OnFeedbackThread()) return;
  // wait releases m_lock while it sleeps. Once it returns, no call to the slot's previous function
  // is running, and any later Invoke reads the new one.
  m_callbackDone.wait(lock, [&] { return !m_bCallbackRunning[slot]; });
}

// Each setter stores the new function under the lock, then waits for a running call of that slot
// to finish. Off the feedback thread, setting null therefore means the old function and its pUser
// are no longer in use on return.
void CNasKernel::SetNasInfoCallback(NasInfoCallback fn, void* pUser) {
  std::unique_lock lock(m_lock);
  m_pfnNasInfo = fn;
  m_pNasInfoUser = pUser;
  WaitCallbackIdle(lock, kSlotNasInfo);
}

void CNasKernel::SetTaskResultCallback(TaskResultCallback fn, void* pUser) {
  std::unique_lock lock(m_lock);
  m_pfnTaskResult = fn;
  m_pTaskResultUser = pUser;
  WaitCallbackIdle(lock, kSlotTaskResult);
}

void CNasKernel::SetInitCallback(InitCallback fn, void* pUser) {
  std::unique_lock lock(m_lock);
  m_pfnInit = fn;
  m_pInitUser = pUser;
  WaitCallbackIdle(lock, kSlotInit);
}

void CNasKernel::SetServiceLostCallback(ServiceLostCallback fn, void* pUser) {
  std::unique_lock lock(m_lock);
  m_pfnServiceLost = fn;
  m_pServiceLostUser = pUser;
  WaitCallbackIdle(lock, kSlotServiceLost);
}

// Only the pointer of the call's slot is read, so at most one of the four locals is set and at
// most one callback runs below.
void CNasKernel::Invoke(const T_PENDING_CALL& call) {
  NasInfoCallback pfnNasInfo = nullptr;
  TaskResultCallback pfnTaskResult = nullptr;
  InitCallback pfnInit = nullptr;
  ServiceLostCallback pfnServiceLost = nullptr;
  void* pUser = nullptr;
  {
    std::lock_guard lock(m_lock);
    switch (call.slot) {
      case kSlotNasInfo:
        pfnNasInfo = m_pfnNasInfo;
        pUser = m_pNasInfoUser;
        break;
      case kSlotTaskResult:
        pfnTaskResult = m_pfnTaskResult;
        pUser = m_pTaskResultUser;
        break;
      case kSlotInit:
        pfnInit = m_pfnInit;
        pUser = m_pInitUser;
        break;
      case kSlotServiceLost:
        pfnServiceLost = m_pfnServiceLost;
        pUser = m_pServiceLostUser;
        break;
      default:
        return;
    }
    // No callback is registered for the slot, so nothing is marked running and nothing is called.
    if (pfnNasInfo == nullptr && pfnTaskResult == nullptr && pfnInit == nullptr && pfnServiceLost == nullptr)
      return;
    // This flag is what WaitCallbackIdle waits on; it stays set for the whole callback.
    m_bCallbackRunning[call.slot] = true;
  }
  // Callbacks run without m_lock, so a callback may call the kernel's getters, which take it.
  if (pfnNasInfo != nullptr) pfnNasInfo(pUser, call.nA, call.strHostId);
  if (pfnTaskResult != nullptr) pfnTaskResult(pUser, call.nA, call.strHostId, call.strUser, call.strPassword);
  if (pfnInit != nullptr) pfnInit(pUser, call.nA, call.nB);
  if (pfnServiceLost != nullptr) pfnServiceLost(pUser);
  {
    std::lock_guard lock(m_lock);
    m_bCallbackRunning[call.slot] = false;
  }
  // Wakes any setter waiting in WaitCallbackIdle for this slot to go idle.
  m_callbackDone.notify_all();
}

// --- Events (feedback thread) ------------------------------------------------------------------

void CNasKernel::Dispatch(const ipc::T_NAS_FEEDBACK& record) {
  const uint32_t kind = record.dwKind;
  // Only login results, NAS events and initialisation progress carry a packet. A scan end,
  // greeting or keep-alive leaves conf unfilled, and their handlers do not read it.
  const bool bCarriesRecord =
      kind == ipc::kFeedbackLogin || kind == ipc::kFeedbackNas || kind == ipc::kFeedbackInit;
  T_NAS_CONF conf;
  if (bCarriesRecord && !MakeNasConf(record, conf)) {
    platform::Trace("[CNasKernel] Dropped a record of kind %u whose packet does not parse.", kind);
    return;
  }
  // Handlers only change the list and queue calls while the lock is held. The callbacks run after
  // it is released, so they already see the changed list.
  std::vector<T_PENDING_CALL> calls;
  {
    std::lock_guard lock(m_lock);
    switch (kind) {
      case ipc::kFeedbackLogin:
        OnTaskResult(static_cast<int>(record.dwCode), conf, calls);
        break;
      case ipc::kFeedbackNas:
        switch (record.dwCode) {
          case ipc::kNasUpdated:
            OnNasUpdated(conf, calls);
            break;
          case ipc::kNasAdded:
            OnNasAdded(conf, calls);
            break;
          case ipc::kNasRemoved:
            OnNasRemoved(conf, calls);
            break;
          case ipc::kNasStatusUpdated:
            OnNasStatusUpdated(conf, calls);
            break;
          case ipc::kNasUpdateFail:
            OnNasUpdateFail(conf, calls);
            break;
          default:
            break;
        }
        break;
      case ipc::kFeedbackScanFinished:
        OnScanFinished(calls);
        break;
      case ipc::kFeedbackInit:
        OnInitProgress(static_cast<int>(record.dwCode), conf, calls);
        break;
      default:
        break;  // greeting, keep-alive and anything unknown
    }
  }
  for (const T_PENDING_CALL& call : calls) Invoke(call);
  // A queued task result holds the password copied from the answer. It is wiped once every
  // callback has run, and so is the parsed record.
  for (T_PENDING_CALL& call : calls) explicit_bzero(call.strPassword.data(), call.strPassword.size());
  explicit_bzero(&conf, sizeof conf);
}

// Goes straight to Invoke, with no list change and no lock held around the call.
void CNasKernel::OnServiceLost() {
  platform::Trace("[CNasKernel] The service has gone away: %s", m_link.LastError().c_str());
  Invoke({kSlotServiceLost, 0, 0, {}, {}, {}});
}

void CNasKernel::OnNasAdded(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  // A server listed already (its Added was queued before a scan emptied the list and the
  // scan sends it again) is replaced, never listed twice.
  if (const int idx = IndexOf(host); idx >= 0) m_vecNas.erase(m_vecNas.begin() + idx);
  // Insertion keeps the list sorted by server name.
  InsertByName(conf);
  calls.push_back({kSlotNasInfo, kNasEventAdded, 0, host, {}, {}});
}

void CNasKernel::OnNasUpdated(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  const int idx = IndexOf(host);
  // An update for a server that is not listed is ignored, with no event.
  if (idx < 0) return;
  ReplaceInNameOrder(idx, conf);
  calls.push_back({kSlotNasInfo, kNasEventUpdated, 0, host, {}, {}});
  // The server has taken the configuration.
  if (m_nPendingState == kNasPendingConfig && m_pPendingConfig && HostIdOf(*m_pPendingConfig) == host) {
    DropStagedConfig();
    m_nPendingState = kNasPendingNone;
  }
}

void CNasKernel::OnNasRemoved(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  const int idx = IndexOf(host);
  if (idx < 0) return;
  // Removing the selected server also clears the selection, so SelectedIndex gives -1 from then
  // on.
  if (host == m_strSelectedHostId) m_strSelectedHostId.clear();
  m_vecNas.erase(m_vecNas.begin() + idx);
  calls.push_back({kSlotNasInfo, kNasEventRemoved, 0, host, {}, {}});
}

void CNasKernel::OnNasStatusUpdated(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  const int idx = IndexOf(host);
  if (idx < 0) return;
  // A probe of an older announcement may carry an older name: the list stays in order.
  ReplaceInNameOrder(idx, conf);
  calls.push_back({kSlotNasInfo, kNasEventStatusUpdated, 0, host, {}, {}});
}

void CNasKernel::OnNasUpdateFail(const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  // Unlike the other events, a failure is reported even for a server that is not listed.
  calls.push_back({kSlotNasInfo, kNasEventUpdateFail, 0, host, {}, {}});
  if (m_nPendingState == kNasPendingConfig && m_pPendingConfig && HostIdOf(*m_pPendingConfig) == host) {
    DropStagedConfig();
    m_nPendingState = kNasPendingNone;
  }
}

void CNasKernel::OnScanFinished(std::vector<T_PENDING_CALL>& calls) {
  calls.push_back({kSlotNasInfo, kNasEventScanFinished, 0, {}, {}, {}});
}

void CNasKernel::OnTaskResult(int nResult, const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  const std::string host = HostIdOf(conf.tInfo);
  const int idx = IndexOf(host);
  if (idx < 0) return;  // a result for a server no longer listed reaches nobody
  // The server's clock as of the answer, for the date and time page.
  std::memcpy(m_vecNas[idx].tInfo.szDateTime, conf.tInfo.szDateTime, sizeof conf.tInfo.szDateTime);
  calls.push_back(
      {kSlotTaskResult, nResult, 0, host, FieldText(conf.tInfo.szUser), FieldText(conf.tInfo.szPassword)});
  if (m_pPendingLogin) {
    Wipe(*m_pPendingLogin);
    m_pPendingLogin.reset();
    // A configuration sent since stays pending: only the login is answered here.
    if (m_nPendingState == kNasPendingLogin) m_nPendingState = kNasPendingNone;
  }
}

void CNasKernel::OnInitProgress(int nCode, const T_NAS_CONF& conf, std::vector<T_PENDING_CALL>& calls) {
  // Only failure and step-done reports name a step; every other code reports step 0. For example,
  // a failure whose mask holds only the volume bit reports step 1.
  const int step =
      nCode == kNasInitFailed || nCode == kNasInitStepDone ? InitStep(conf.tInfo.dwUpdateMask) : 0;
  platform::Trace("[Init_Callback] idStep = %d", step);
  calls.push_back({kSlotInit, nCode, step, {}, {}, {}});
  // Only a failure ends a pending configuration here; step reports leave it pending.
  if (m_nPendingState == kNasPendingConfig && nCode == kNasInitFailed) {
    DropStagedConfig();
    m_nPendingState = kNasPendingNone;
  }
}

// --- Helpers (m_lock held) ---------------------------------------------------------------------

const T_NAS_CONF* CNasKernel::At(int index) const {
  // The returned pointer is valid only while m_lock is held and the list is left unchanged.
  if (index < 0 || static_cast<std::size_t>(index) >= m_vecNas.size()) return nullptr;
  return &m_vecNas[static_cast<std::size_t>(index)];
}

int CNasKernel::IndexOf(const std::string& strHostId) const {
  for (std::size_t i = 0; i < m_vecNas.size(); ++i)
    if (HasHostId(m_vecNas[i].tInfo, strHostId)) return static_cast<int>(i);
  return -1;
}

int CNasKernel::SelectedIndex() const {
  // An empty selection means none, so an entry with an empty host id is never taken as selected.
  if (m_strSelectedHostId.empty()) return -1;
  for (std::size_t i = m_vecNas.size(); i-- > 0;)
    if (HasHostId(m_vecNas[i].tInfo, m_strSelectedHostId)) return static_cast<int>(i);
  return -1;
}

// When the name has changed, the entry is moved, so idx no longer names it after the call.
void CNasKernel::ReplaceInNameOrder(int idx, const T_NAS_CONF& conf) {
  if (SameName(m_vecNas[idx].tInfo, conf.tInfo)) {
    m_vecNas[idx] = conf;
    return;
  }
  m_vecNas.erase(m_vecNas.begin() + idx);
  InsertByName(conf);
}

void CNasKernel::InsertByName(const T_NAS_CONF& conf) {
  // After the servers of the same name, so equal names keep their arrival order.
  const auto at =
      std::upper_bound(m_vecNas.begin(), m_vecNas.end(), conf,
                       [](const T_NAS_CONF& a, const T_NAS_CONF& b) { return NameBefore(a.tInfo, b.tInfo); });
  m_vecNas.insert(at, conf);
}

// Also ends interface editing, so SetConfigInterfaceField fails until SelectConfigInterface picks
// a slot again.
void CNasKernel::DropStagedConfig() {
  if (m_pPendingConfig) Wipe(*m_pPendingConfig);
  m_pPendingConfig.reset();
  m_nConfigNetif = -1;
}

T_NAS_INFO CNasKernel::RequestFrom(const T_NAS_CONF& conf) const {
  T_NAS_INFO info = conf.tInfo;
  // The address that routes to the server; without one the record's own value stays.
  const std::string client = RoutedLocalAddress(NasReachAddress(conf));
  if (!client.empty()) CopyTextField(info.szClientIp, client);
  return info;
}

// --- The list ----------------------------------------------------------------------------------

int CNasKernel::GetCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_vecNas.size());
}

int CNasKernel::FindIndex(const std::string& strHostId) const {
  std::lock_guard lock(m_lock);
  return IndexOf(strHostId);
}

void CNasKernel::SetSelectedHostId(const std::string& strHostId) {
  std::lock_guard lock(m_lock);
  m_strSelectedHostId = strHostId;
}

void CNasKernel::ClearSelectedHostId() {
  std::lock_guard lock(m_lock);
  m_strSelectedHostId.clear();
}

std::string CNasKernel::GetSelectedHostId() const {
  std::lock_guard lock(m_lock);
  return m_strSelectedHostId;
}

int CNasKernel::GetSelectedIndex() const {
  std::lock_guard lock(m_lock);
  return SelectedIndex();
}

std::string CNasKernel::GetString(int index, int field) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? NasString(*p, field) : std::string();
}

int CNasKernel::GetValue(int index, int field) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? NasValue(*p, field) : -1;
}

int CNasKernel::GetInterfaceCount(int index, int netifType) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? NetifCount(p->tInfo, netifType) : 0;
}

std::string CNasKernel::GetInterfaceString(int index, int number, int field, int netifType) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  if (!p) return {};
  return NetifString(*p, FindNetif(p->tInfo, number, netifType), field);
}

int CNasKernel::GetInterfaceValue(int index, int number, int field, int netifType) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  if (!p) return -1;
  return NetifValue(*p, FindNetif(p->tInfo, number, netifType), field);
}

int CNasKernel::GetDiskCount(int index) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? p->tInfo.byDiskCount : 0;
}

std::string CNasKernel::GetDiskString(int index, int disk, int field) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? DiskString(p->tInfo, disk, field) : std::string();
}

int CNasKernel::GetDiskValue(int index, int disk, int field) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? DiskValue(p->tInfo, disk, field) : -1;
}

int CNasKernel::GetStatus(int index) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? NasStatus(*p) : kNasStatusUnknown;
}

std::string CNasKernel::GetWebAddress(int index) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  return p ? NasWebAddress(*p) : std::string();
}

int CNasKernel::GetPendingState() const {
  std::lock_guard lock(m_lock);
  return m_nPendingState;
}

bool CNasKernel::GetNasConf(int index, T_NAS_CONF& out) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  if (!p) return false;
  out = *p;
  return true;
}

bool CNasKernel::FindNasConf(const std::string& strHostId, T_NAS_CONF& out) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(IndexOf(strHostId));
  if (!p) return false;
  out = *p;
  return true;
}

bool CNasKernel::GetSelectedNasConf(T_NAS_CONF& out) const {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(SelectedIndex());
  if (!p) return false;
  out = *p;
  return true;
}

std::vector<T_NAS_CONF> CNasKernel::GetAllNas() const {
  std::lock_guard lock(m_lock);
  return m_vecNas;
}

// --- Requests ----------------------------------------------------------------------------------

bool CNasKernel::Scan() {
  {
    std::lock_guard lock(m_lock);
    // The list is emptied before the scan is sent, and the Added events that follow rebuild it. If
    // the send fails, the list stays empty.
    m_vecNas.clear();
  }
  return SendTask(ipc::kTaskScan);
}

bool CNasKernel::Login(int index, const std::string& strUser, const std::string& strPassword) {
  T_NAS_INFO request;
  int nPrevious;
  {
    std::lock_guard lock(m_lock);
    const T_NAS_CONF* p = At(index);
    if (!p) return false;
    // The request starts as a copy of the listed record, with the local address that routes to the
    // server.
    request = RequestFrom(*p);
    SetCredentials(request, strUser, strPassword);
    request.byCommand = kNasCmdRequest;
    request.dwUpdateMask = kNasUpdLogin;
    // A login that is still pending is replaced, and its copy is wiped first.
    if (m_pPendingLogin) Wipe(*m_pPendingLogin);
    m_pPendingLogin = std::make_unique<T_NAS_INFO>(request);
    nPrevious = m_nPendingState;
    // Pending before the request leaves, so an answer cannot overtake it.
    m_nPendingState = kNasPendingLogin;
  }
  const bool bSent = SendTask(ipc::kTaskLogin, &request);
  // The stack copy holds the password, so it is wiped whether or not it was sent.
  Wipe(request);
  if (!bSent) {
    std::lock_guard lock(m_lock);
    // The earlier state comes back only when nothing has changed the pending state since it was
    // set above.
    if (m_nPendingState == kNasPendingLogin) m_nPendingState = nPrevious;
    if (m_pPendingLogin) Wipe(*m_pPendingLogin);
    m_pPendingLogin.reset();
  }
  return bSent;
}

bool CNasKernel::PowerAction(int index, int nAction, const std::string& strUser,
                             const std::string& strPassword) {
  T_NAS_INFO request;
  {
    std::lock_guard lock(m_lock);
    const T_NAS_CONF* p = At(index);
    if (!p) return false;
    request = RequestFrom(*p);
  }
  request.byCommand = kNasCmdRequest;
  request.dwUpdateMask = kNasUpdPower;
  SetCredentials(request, strUser, strPassword);
  // Any action other than restart or sleep is sent as shutdown; for example, an unknown code 9
  // shuts the server down.
  request.byPowerAction = nAction == kNasPowerRestart || nAction == kNasPowerSleep
                              ? static_cast<int8_t>(nAction)
                              : static_cast<int8_t>(kNasPowerShutdown);
  const bool bSent = SendTask(ipc::kTaskPower, &request);
  Wipe(request);
  return bSent;
}

bool CNasKernel::WakeOnLan(const std::string& strMac) {
  if (!IsMacText(strMac)) return false;
  // The MAC text travels in the host-id argument of the task. A text that is not a MAC sends
  // nothing and returns false.
  return SendTask(ipc::kTaskWakeOnLan, nullptr, strMac.c_str());
}

bool CNasKernel::EndInitialization(int index) {
  T_NAS_INFO request;
  {
    std::lock_guard lock(m_lock);
    const T_NAS_CONF* p = At(index);
    if (!p) return false;
    // Copied as listed, without RequestFrom, so szClientIp and the credentials are the record's
    // own. No pending state is set for this notice.
    request = p->tInfo;
  }
  request.byCommand = kNasCmdAnswer;
  request.dwUpdateMask = kNasUpdInit;
  request.nResult = kEndOfInitResult;
  return SendTask(ipc::kTaskInitNotice, &request);
}

// --- Configuration staging ---------------------------------------------------------------------

bool CNasKernel::BeginConfig(int index, const std::string& strUser, const std::string& strPassword) {
  std::lock_guard lock(m_lock);
  const T_NAS_CONF* p = At(index);
  if (!p) return false;
  // Any earlier staging is dropped and wiped. The new staging starts from the listed record, so
  // every field left alone goes back as the server reported it.
  DropStagedConfig();
  m_pPendingConfig = std::make_unique<T_NAS_INFO>(p->tInfo);
  SetCredentials(*m_pPendingConfig, strUser, strPassword);
  return true;
}

bool CNasKernel::SetConfigField(int field, const std::string& strText, int nValue) {
  std::lock_guard lock(m_lock);
  if (!m_pPendingConfig) return false;
  T_NAS_INFO& c = *m_pPendingConfig;
  // Numeric fields keep only the low byte: 300 is stored as 44, and -1 as 0xFF.
  const auto byte = static_cast<uint8_t>(nValue);
  uint32_t bits = 0;
  switch (field) {
    case kNasFieldUser:
      CopyTextField(c.szUser, strText);
      break;
    case kNasFieldPassword:
      CopyTextField(c.szPassword, strText);
      break;
    case kNasFieldNewPassword:
      CopyTextField(c.szNewPassword, strText);
      bits = kNasUpdPassword;
      break;
    case kNasFieldServerName:
      CopyTextField(c.szServerName, strText);
      bits = kNasUpdName;
      break;
    case kNasFieldText6:
      CopyTextField(c.szText6, strText);
      break;
    case kNasFieldDateTime:
      CopyTextField(c.szDateTime, strText);
      bits = kNasUpdDatetime;
      break;
    case kNasFieldTimeZone:
      CopyTextField(c.szTimeZone, strText);
      bits = kNasUpdTimezone;
      break;
    case kNasFieldDns1:
      c.dwDns[0] = ParseAddress(strText);
      bits = kNasUpdDns;
      break;
    case kNasFieldDns2:
      c.dwDns[1] = ParseAddress(strText);
      bits = kNasUpdDns;
      break;
    case kNasFieldNtpServer:
      CopyTextField(c.szNtpServer, strText);
      break;
    case kNasFieldGwNetif:
      CopyTextField(c.szGwNetif, strText);
      bits = kNasUpdNetif | kNasUpdNetif2;
      break;
    case kNasFieldLinkAggr:
      c.byLinkAggr = byte;
      bits = kNasUpdNetif | kNasUpdNetif2;
      break;
    case kNasFieldNetifCount:
      // The record holds 7 entries; a packet claiming more cannot be built.
      if (nValue < 0 || nValue > kNasMaxNetifs) return false;
      c.byNetifCount = byte;
      bits = kNasUpdNetif | kNasUpdNetif2;
      break;
    case kNasFieldTimeMode:
      c.byTimeMode = byte;
      bits = kNasUpdTimemode;
      break;
    case kNasFieldNtpInterval:
      c.byNtpInterval = byte;
      break;
    case kNasFieldDateFormat:
      c.byDateFormat = byte;
      bits = kNasUpdFormats;
      break;
    case kNasFieldTimeFormat:
      c.byTimeFormat = byte;
      bits = kNasUpdFormats;
      break;
    case kNasFieldInitialized:
      c.byInitialized = byte;
      bits = kNasUpdInit;
      break;
    case kNasFieldRaidLevel:
      c.byRaidLevel = static_cast<int8_t>(byte);
      bits = kNasUpdVolume;
      break;
    case kNasFieldSelDiskCount:
      // 16 selected-disk slots; more cannot be sent.
      if (nValue < 0 || nValue > static_cast<int>(sizeof c.bySelDisk)) return false;
      c.bySelDiskCount = byte;
      break;
    default:
      return false;
  }
  // The update bits build up across calls. Fields with no bit (user, password, Text6, NTP server,
  // NTP interval, selected-disk count) are carried in the request without marking anything.
  c.dwUpdateMask |= bits;
  return true;
}

bool CNasKernel::SelectConfigInterface(int position, int number, int netifType) {
  std::lock_guard lock(m_lock);
  // The position is the slot in the request; number and netifType name the interface in the listed
  // record, as FindNetif reads them.
  if (!m_pPendingConfig || position < 0 || position >= kNasMaxNetifs) return false;
  // The interface comes from the listed record of the server being configured.
  const int idx = IndexOf(HostIdOf(*m_pPendingConfig));
  if (idx < 0) return false;
  const T_NAS_INFO& listed = m_vecNas[static_cast<std::size_t>(idx)].tInfo;
  const int found = FindNetif(listed, number, netifType);
  if (found < 0) return false;
  // The listed entry is copied whole into the slot, and later edits change that slot only. For
  // example, slot 1 may be given the listed LAN number 0.
  m_pPendingConfig->tNetif[position] = listed.tNetif[found];
  m_nConfigNetif = position;
  m_pPendingConfig->dwUpdateMask |= kNasUpdNetif | kNasUpdNetif2;
  return true;
}

bool CNasKernel::SetConfigInterfaceField(int field, const std::string& strText, int nValue) {
  std::lock_guard lock(m_lock);
  if (!m_pPendingConfig || m_nConfigNetif < 0) return false;
  T_NAS_NETIF& e = m_pPendingConfig->tNetif[m_nConfigNetif];
  const auto put = [&](int shift, uint32_t mask) {
    // Clears the field's bits, then writes the masked value. For example, addressing mode 5 at
    // shift 8 with mask 3 writes 1.
    e.dwFlags = (e.dwFlags & ~(mask << shift)) | ((static_cast<uint32_t>(nValue) & mask) << shift);
  };
  // Only the address words, the name and the flag fields can be set. The MAC, current address,
  // Addr5, display name and web state return false with nothing changed.
  switch (field) {
    case kNetifFieldIp:
      e.dwIpAddr = ParseAddress(strText);
      break;
    case kNetifFieldNetmask:
      e.dwNetmask = ParseAddress(strText);
      break;
    case kNetifFieldGateway:
      e.dwGateway = ParseAddress(strText);
      break;
    case kNetifFieldName:
      CopyTextField(e.szName, strText);
      break;
    case kNetifFieldAddrMode:
      put(8, 3);
      break;
    case kNetifFieldKind:
      put(0, 15);
      break;
    case kNetifFieldNumber:
      put(4, 15);
      break;
    case kNetifFieldBonding:
      put(26, 15);
      break;
    default:
      return false;
  }
  return true;
}

void CNasKernel::EndConfigInterface() {
  std::lock_guard lock(m_lock);
  // Ends editing; the staged slot keeps its edits.
  m_nConfigNetif = -1;
}

bool CNasKernel::SetConfigDisk(int position, int slot) {
  std::lock_guard lock(m_lock);
  if (!m_pPendingConfig || position < 0 || position >= static_cast<int>(sizeof m_pPendingConfig->bySelDisk))
    return false;
  // Writes one selected-disk entry, keeping only the low byte of the slot. The count is set
  // separately, with kNasFieldSelDiskCount.
  m_pPendingConfig->bySelDisk[position] = static_cast<uint8_t>(slot);
  return true;
}

bool CNasKernel::ApplyConfig() {
  T_NAS_INFO request;
  uint32_t dwKind;
  int nPrevious;
  {
    std::lock_guard lock(m_lock);
    if (!m_pPendingConfig) return false;
    T_NAS_INFO& c = *m_pPendingConfig;
    // The command and the client address are written into the staged record itself, so
    // GetStagedConfig shows them afterwards.
    c.byCommand = kNasCmdRequest;
    const int idx = IndexOf(HostIdOf(c));
    T_NAS_CONF route{};
    // The route comes from the listed record when there is one. A server that is no longer listed
    // is routed by the staged copy instead.
    if (idx >= 0) {
      route = m_vecNas[static_cast<std::size_t>(idx)];
    } else {
      route.tInfo = c;
    }
    const std::string client = RoutedLocalAddress(NasReachAddress(route));
    if (!client.empty()) CopyTextField(c.szClientIp, client);
    request = c;
    // A staging with the initialisation bit goes as an initialisation task; any other goes as a
    // configuration task.
    dwKind = (c.dwUpdateMask & kNasUpdInit) ? ipc::kTaskInit : ipc::kTaskConfig;
    nPrevious = m_nPendingState;
    // Pending before the request leaves, so the server's answer cannot overtake it.
    m_nPendingState = kNasPendingConfig;
  }
  // The staging stays after sending. It is dropped when an update or failure for that host
  // arrives, or when an initialisation fails.
  const bool bSent = SendTask(dwKind, &request);
  Wipe(request);
  if (!bSent) {
    std::lock_guard lock(m_lock);
    // On failure, the staging is kept, so ApplyConfig can be called again. The pending state goes
    // back only when nothing has changed it since.
    if (m_nPendingState == kNasPendingConfig) m_nPendingState = nPrevious;
  }
  return bSent;
}

bool CNasKernel::GetStagedConfig(T_NAS_INFO& out) const {
  std::lock_guard lock(m_lock);
  if (!m_pPendingConfig) return false;
  out = *m_pPendingConfig;
  return true;
}

}  // namespace quorvix
