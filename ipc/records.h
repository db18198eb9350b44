// SPDX-License-Identifier: GPL-3.0-or-later
// The records that cross between the service and its consoles, one record per message:
// the console writes T_NAS_TASK on the request connection, the service writes
// T_NAS_FEEDBACK on the notification connection. Both are fixed-size, packed, and laid out
// byte for byte as the consoles and the service of every version expect.
//
// A record carries a server's discovery packet as raw bytes; the protocol library parses
// it. Everything read from a peer is checked here before use: the size of a record, its
// kind, and the terminators of its texts.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvix::ipc {

inline constexpr std::size_t kNetifSlots = 7;         // web state per interface position 0..6
inline constexpr std::size_t kHostIdSize = 20;        // host id field: at most 19 bytes + NUL
inline constexpr std::size_t kPacketSize = 2048;      // packet field; only the packet's length counts
inline constexpr std::size_t kTitleUnits = 78;        // hello title: UTF-16 units incl. the NUL
inline constexpr std::size_t kDisplayNameUnits = 64;  // units of the title kept as "DisplayName"

#pragma pack(push, 1)

// The first 2096 bytes of the service's T_NAS_DATA: what consoles receive of a server.
struct T_NAS_DATA_PART {
  std::uint32_t dwWebState[kNetifSlots];  // kWeb* per interface position
  char szHostId[kHostIdSize];             // the server's MAC address as text
  std::uint8_t byPacket[kPacketSize];     // the plain packet as received
};

// Console -> service, on the request connection.
struct T_NAS_TASK {
  std::uint32_t dwKind;                // kTask*
  std::uint32_t dwProcessId;           // the sending console's pid
  char16_t wszTitle[kTitleUnits];      // hello only: the console's window title, NUL-terminated
  char szHostId[kHostIdSize];          // target server; for Wake-on-LAN the MAC address to wake
  std::uint8_t byPacket[kPacketSize];  // request packet for kinds 3, 4, 5, 7, 8
};

// Service -> console, on the notification connection.
struct T_NAS_FEEDBACK {
  std::uint32_t dwKind;      // kFeedback*
  std::uint32_t dwCode;      // meaning depends on the kind
  std::uint32_t dwReserved;  // written as 0, never read
  T_NAS_DATA_PART tData;     // the server's record, or zero for kinds without one
};

#pragma pack(pop)

static_assert(sizeof(T_NAS_DATA_PART) == 2096);
static_assert(offsetof(T_NAS_DATA_PART, dwWebState) == 0);
static_assert(offsetof(T_NAS_DATA_PART, szHostId) == 28);
static_assert(offsetof(T_NAS_DATA_PART, byPacket) == 48);

static_assert(sizeof(T_NAS_TASK) == 2232);
static_assert(offsetof(T_NAS_TASK, dwKind) == 0);
static_assert(offsetof(T_NAS_TASK, dwProcessId) == 4);
static_assert(offsetof(T_NAS_TASK, wszTitle) == 8);
static_assert(offsetof(T_NAS_TASK, szHostId) == 164);
static_assert(offsetof(T_NAS_TASK, byPacket) == 184);

static_assert(sizeof(T_NAS_FEEDBACK) == 2108);
static_assert(offsetof(T_NAS_FEEDBACK, dwKind) == 0);
static_assert(offsetof(T_NAS_FEEDBACK, dwCode) == 4);
static_assert(offsetof(T_NAS_FEEDBACK, dwReserved) == 8);
static_assert(offsetof(T_NAS_FEEDBACK, tData) == 12);
static_assert(offsetof(T_NAS_FEEDBACK, tData) + offsetof(T_NAS_DATA_PART, byPacket) == 60);

static_assert(std::is_trivially_copyable_v<T_NAS_TASK> && std::is_standard_layout_v<T_NAS_TASK>);
static_assert(std::is_trivially_copyable_v<T_NAS_FEEDBACK> && std::is_standard_layout_v<T_NAS_FEEDBACK>);

// Web state of one interface position (T_NAS_DATA_PART::dwWebState).
inline constexpr std::uint32_t kWebNotProbed = 0;
inline constexpr std::uint32_t kWebNoAnswer = 1;
inline constexpr std::uint32_t kWebAnswered = 2;
inline constexpr std::uint32_t kWebNoLink = 3;  // interface has no link: not probed

// T_NAS_TASK kinds.
inline constexpr std::uint32_t kTaskHello = 0;    // handled by the pipe reader, never queued
inline constexpr std::uint32_t kTaskGoodbye = 1;  // handled by the pipe reader, never queued
inline constexpr std::uint32_t kTaskScan = 2;
inline constexpr std::uint32_t kTaskLogin = 3;       // pending until the login answer
inline constexpr std::uint32_t kTaskConfig = 4;      // pending until a refusal or a changed announcement
inline constexpr std::uint32_t kTaskPower = 5;       // one-way request (power action)
inline constexpr std::uint32_t kTaskWakeOnLan = 6;   // MAC address text in szHostId
inline constexpr std::uint32_t kTaskInit = 7;        // pending until initialisation ends
inline constexpr std::uint32_t kTaskInitNotice = 8;  // one-way notice: end of initialisation
inline constexpr std::uint32_t kTaskKindCount = 9;

// T_NAS_FEEDBACK kinds and their codes.
inline constexpr std::uint32_t kFeedbackControl = 0;
inline constexpr std::uint32_t kControlGreeting = 0;          // first record on a new notification connection
inline constexpr std::uint32_t kControlRequestConnected = 1;  // the console now sends its hello
inline constexpr std::uint32_t kControlKeepAlive = 2;

inline constexpr std::uint32_t kFeedbackLogin = 1;  // to the asking console, with the server's record
inline constexpr std::uint32_t kLoginAccepted = 0;  // server result 0
inline constexpr std::uint32_t kLoginRejected = 1;  // server result -255 or -250
inline constexpr std::uint32_t kLoginRefused = 2;   // server result -261
inline constexpr std::uint32_t kLoginBlocked = 3;   // server result -266: this computer's address is blocked

inline constexpr std::uint32_t kFeedbackNas = 2;  // with the server's record
inline constexpr std::uint32_t kNasUpdated = 0;
inline constexpr std::uint32_t kNasAdded = 1;
inline constexpr std::uint32_t kNasRemoved = 2;
inline constexpr std::uint32_t kNasStatusUpdated = 3;  // web-portal reachability
inline constexpr std::uint32_t kNasUpdateFail = 4;     // to the asking console only

inline constexpr std::uint32_t kFeedbackScanFinished = 3;  // code 0, no record

inline constexpr std::uint32_t kFeedbackInit = 4;  // to the asking console, with the server's record
inline constexpr std::uint32_t kInitStarted = 0;   // server result 5566
inline constexpr std::uint32_t kInitFinished = 1;  // 5570; the task is finished
inline constexpr std::uint32_t kInitFailed = 2;    // 5568; the task is finished
inline constexpr std::uint32_t kInitStepDone = 3;  // 5567
inline constexpr std::uint32_t kInitProgress = 4;  // 5569, not interpreted by the console

inline constexpr std::uint32_t kFeedbackKindCount = 5;

// Results of decoding and reading records (negative errno values, so they mix with the
// socket layer's results).
inline constexpr int kRecordWrongSize = -EMSGSIZE;  // refused: the message was not one record
inline constexpr int kRecordUnknownKind = -EPROTO;  // the record is filled in, its kind is unknown
inline constexpr int kRecordBadText = -EBADMSG;     // a text field lacks its terminator

inline bool IsKnownTaskKind(std::uint32_t kind) {
  return kind < kTaskKindCount;
}
inline bool IsKnownFeedbackKind(std::uint32_t kind) {
  return kind < kFeedbackKindCount;
}

// The bytes of a record, for sending.
template <typename Record>
std::span<const std::byte> RecordBytes(const Record& record) {
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}

// Turns one received message into a record: 0; kRecordWrongSize when the message is not
// exactly one record (`out` untouched); kRecordUnknownKind when its kind is outside the
// known set (`out` filled, for callers that queue such records anyway).
int DecodeTask(std::span<const std::byte> message, T_NAS_TASK& out);
int DecodeFeedback(std::span<const std::byte> message, T_NAS_FEEDBACK& out);

// A zeroed task of `kind` from process `pid`.
T_NAS_TASK MakeTask(std::uint32_t kind, pid_t pid);
// A feedback record; its data is a copy of `data`, or zero without one.
T_NAS_FEEDBACK MakeFeedback(std::uint32_t kind, std::uint32_t code, const T_NAS_DATA_PART* data = nullptr);

// The hello's title as UTF-16 (without its terminator); kRecordBadText when the field
// holds no terminator.
int ReadHelloTitle(const T_NAS_TASK& task, std::u16string& title);
// The "DisplayName" of a console: its hello title cut to kDisplayNameUnits UTF-16 units,
// as UTF-8 (a character split by the cut or a lone surrogate becomes U+FFFD).
// kRecordBadText when the title has no terminator.
int HelloDisplayName(const T_NAS_TASK& task, std::string& utf8);
// Stores a title, cut to kTitleUnits - 1 units (never inside a surrogate pair), with its
// terminator; the rest of the field is zeroed.
void SetHelloTitle(T_NAS_TASK& task, std::u16string_view title);
void SetHelloTitleUtf8(T_NAS_TASK& task, std::string_view utf8);

// A host id field (T_NAS_TASK or T_NAS_DATA_PART) as text; kRecordBadText without a NUL
// inside the field.
int ReadHostId(const char (&field)[kHostIdSize], std::string& hostId);
// Stores at most kHostIdSize - 1 bytes of `hostId` and a NUL; the rest is zeroed.
void SetHostId(char (&field)[kHostIdSize], std::string_view hostId);

// Copies a plain packet into a task; -EMSGSIZE when it does not fit the field.
int SetTaskPacket(T_NAS_TASK& task, std::span<const std::uint8_t> packet);

// UTF-16 <-> UTF-8, replacing what is not well-formed by U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace quorvix::ipc
