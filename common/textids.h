// The ids of the string-table texts (common/lang/*.txt) that the code uses by number, named
// after their English text. A window takes every text it shows through LoadLangString with one
// of these; a new text gets the next free id in all eleven tables and its name here.
//
//   m_pOk->setText(LoadLangString(textid::kOk));
#pragma once

namespace quorvix::textid {

// The application.
inline constexpr int kAboutMenu = 101;    // "&About Vantorix", also the About box's caption
inline constexpr int kProductName = 128;  // "Vantorix"
inline constexpr int kAppTitle = 57344;   // "Vantorix" (transliterated in the Korean table)

// Buttons every dialog shares.
inline constexpr int kOk = 316;
inline constexpr int kCancel = 317;
inline constexpr int kApply = 351;

// The main view: its buttons (tooltips and accessible names) and menus.
inline constexpr int kScan = 267;
inline constexpr int kOpen = 269;
inline constexpr int kConnect = 270;
inline constexpr int kConfiguration = 271;
inline constexpr int kAction = 272;
inline constexpr int kSoftwareUpdate = 425;
inline constexpr int kRestart = 426;
inline constexpr int kSleep = 427;
inline constexpr int kShutDown = 428;
inline constexpr int kWakeOnLan = 429;
inline constexpr int kWolSetting = 430;
inline constexpr int kWake = 431;
inline constexpr int kMapNetworkDrive = 432;
inline constexpr int kCreateRemoteFolder = 433;
inline constexpr int kConnectViaFtp = 434;

// The main view's messages.
inline constexpr int kHostUnreachable = 300;    // "The host is unreachable. ..."
inline constexpr int kUpdateFailed = 306;       // "Updating the NAS server configuration failed."
inline constexpr int kServiceNotStarted = 467;  // "The discovery service could not be started, ..."
// A server's https key could not be saved in the settings (host id, settings file).
inline constexpr int kPinNotRecorded = 620;  // "The HTTPS key of server %s could not be saved in %s. ..."

// The server list and information pages.
inline constexpr int kServer = 347;  // "Server": the list's name, a blank page's caption
inline constexpr int kColumnName = 114;
inline constexpr int kColumnStatus = 115;
inline constexpr int kColumnMacAddress = 116;
inline constexpr int kColumnIpv4Address = 117;
inline constexpr int kSystem = 409;
inline constexpr int kNetwork = 410;
inline constexpr int kLabelServerName = 411;  // 411-418: the rows of the system box, in order
inline constexpr int kLabelUptime = 418;
inline constexpr int kStartInitializing = 419;
inline constexpr int kStateReady = 421;
inline constexpr int kStateNotReady = 422;
inline constexpr int kStateUninitialized = 423;
inline constexpr int kStateUnknown = 424;

}  // namespace quorvix::textid
