// SPDX-License-Identifier: GPL-3.0-or-later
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
inline constexpr int kServiceStopped = 600;     // "The discovery service has stopped. ..."

// Logging in to a server: the login dialog (and the network drive wizard's login page) and the
// messages of its outcome.
inline constexpr int kLogin = 307;                 // "Login": the dialog's caption, the check's wait
inline constexpr int kEnterUserAndPassword = 308;  // "Enter your username and password."
inline constexpr int kUsernameLabel = 309;         // "Username:"
inline constexpr int kPasswordLabel = 310;         // "Password:"
inline constexpr int kAuthenticationFailed = 248;  // "Authentication failed. The username or ..."
inline constexpr int kLoginBlocked = 436;          // "Login failed. The IP address of this computer ..."

// The configuration sheet and its server-name and password pages.
inline constexpr int kConfigurationSheet = 118;    // "Configuration": the sheet's caption and wait
inline constexpr int kHostNamePageText = 322;      // "You can change the NAS server name here."
inline constexpr int kHostNameLabel = 323;         // "Server name:"
inline constexpr int kPasswordPageText = 333;      // "You can change your password here."
inline constexpr int kNewPasswordLabel = 334;      // "New password:"
inline constexpr int kConfirmPasswordLabel = 335;  // "Confirm password:"
inline constexpr int kPasswordMismatch = 336;      // "Entered password does not match."
inline constexpr int kPasswordPage = 349;          // "Password": the password page's caption
inline constexpr int kEnterHostName = 301;         // "Please enter the host name."
inline constexpr int kEnterNewPassword = 261;      // "Please enter the new password."
inline constexpr int kPasswordsDiffer = 230;       // "Please enter new password correctly."

// The network page, its interface pages, and their messages.
inline constexpr int kNetworkPage = 348;           // "Network": the network page's caption
inline constexpr int kLinkAggregationLabel = 330;  // "Use link aggregation:"
inline constexpr int kPrimaryDnsLabel = 331;       // "Primary DNS:"
inline constexpr int kSecondaryDnsLabel = 332;     // "Secondary DNS:"
inline constexpr int kNoBonding = 218;             // 218-221: the link aggregation modes 0-3
inline constexpr int kOperationModeLabel = 324;    // "Operation mode:"
inline constexpr int kRoundRobin = 222;            // 222-226: bonding modes 0-4
inline constexpr int kAdaptiveTransmitLb = 265;    // bonding mode 5
inline constexpr int kAdaptiveLb = 266;            // bonding mode 6
inline constexpr int kObtainAutomatically = 325;   // "Obtain IP address automatically"
inline constexpr int kSetUpManually = 326;         // "Set up IP address manually"
inline constexpr int kIpAddressLabel = 327;        // "IP address:"
inline constexpr int kSubnetMaskLabel = 328;       // "Subnet mask:"
inline constexpr int kDefaultGatewayLabel = 329;   // "Default gateway:"
inline constexpr int kIpAddressInvalid = 232;      // "The %s IP address is invalid.  ..."
inline constexpr int kSubnetMaskInvalid = 235;     // "The %s subnet mask is invalid.  ..."
inline constexpr int kGatewayInvalid = 236;        // "The %s default gateway is invalid.  ..."
inline constexpr int kSubnetsDiffer = 237;         // "The subnet of the %s network setting are not ..."
inline constexpr int kNtpDnsUnusable = 233;        // "Can not synchronize NTP server correctly.  ..."
inline constexpr int kPrimaryDnsInvalid = 464;     // "Primary DNS is invalid, please check again."
inline constexpr int kSecondaryDnsInvalid = 465;   // "Secondary DNS is invalid, please check again."
inline constexpr int kNoDnsServer = 466;           // "You do not have a DNS server configured. ..."

// The date and time page.
inline constexpr int kDateTimePage = 350;          // "Date and Time": the page's caption
inline constexpr int kSameAsComputer = 337;        // "Set the time the same as my computer"
inline constexpr int kTimeZoneLabel = 338;         // "Time zone:"
inline constexpr int kDateFormatLabel = 339;       // "Date format:"
inline constexpr int kTimeFormatLabel = 340;       // "Time format:"
inline constexpr int kSyncFromNtp = 341;           // "Synchronize from a NTP server"
inline constexpr int kManualSetting = 342;         // "Manual setting"
inline constexpr int kNtpServerLabel = 343;        // "NTP server:"
inline constexpr int kUpdateFrequencyLabel = 344;  // "Update frequency:"
inline constexpr int kDateLabel = 345;             // "Date:"
inline constexpr int kTimeLabel = 346;             // "Time:"
inline constexpr int kNtpWorldWide = 212;          // 212-217: the six NTP pools, in list order
inline constexpr int kDaily = 227;                 // 227-229: Daily, Weekly, Monthly
inline constexpr int kNtpUnreachable = 231;        // "Can not connect to the NTP server.  ..."

// The buttons of a wizard.
inline constexpr int kWizardBack = 640;    // "< &Back"
inline constexpr int kWizardNext = 641;    // "&Next >"
inline constexpr int kWizardFinish = 642;  // "&Finish"

// A server's https key could not be saved in the settings (host id, settings file).
inline constexpr int kPinNotRecorded = 620;  // "The HTTPS key of server %s could not be saved in %s. ..."

// The server list and information pages.
inline constexpr int kServer = 347;  // "Server": the list's name, a blank page's caption, the name page's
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

// Power actions: the confirmations.
inline constexpr int kConfirmShutDown = 244;  // "All connections will be terminated. ... shut down ..."
inline constexpr int kConfirmRestart = 245;
inline constexpr int kConfirmSleep = 246;

// Wake-on-LAN: the setting dialog and the Wake dialog.
inline constexpr int kWolCaption = 314;       // "Wake-on-Lan (WOL)"
inline constexpr int kWolDescription = 315;   // "Wake-on-LAN (WOL) is an ethernet computer networking ..."
inline constexpr int kWolSelectServer = 459;  // "Please select the server that you wish to wake."
inline constexpr int kRemove = 458;
inline constexpr int kOnline = 460;
inline constexpr int kOffline = 461;
inline constexpr int kClose = 462;
inline constexpr int kWolTooManyInterfaces = 510;  // "Only five interfaces ... %d more were not."

// The firmware update.
inline constexpr int kFwSelectPrompt = 445;   // "Please select a firmware file (.img):"
inline constexpr int kFwRestartNote = 446;    // "Note: The system will restart automatically ..."
inline constexpr int kFwUpdateCaption = 447;  // "Update"
inline constexpr int kFwNotValidImage = 448;  // "The firmware is either not compatible ..."
inline constexpr int kFwSameVersion = 449;    // "The version of Hyvex that you have uploaded is the same ..."
inline constexpr int kFwOtherAccount = 450;   // "%s is updating the system, please click [OK] ..."
inline constexpr int kFwUpdateFailed = 451;   // "An error has occurred while updating the system. ..."
inline constexpr int kFwRestarting = 452;     // "System is restarting"
inline constexpr int kFwUploading = 453;      // "Uploading file..."
inline constexpr int kFwUpdateStatus = 454;   // "Status: Update Software"
inline constexpr int kFwImageFilter = 511;    // "Firmware image" (the file dialog's filter)
inline constexpr int kFwSelectFile = 512;     // "Select a firmware file" (the file dialog's title)
inline constexpr int kFwFileUnreadable = 513;  // "The firmware file cannot be read."
inline constexpr int kPortalLoggingIn = 514;   // "Logging in to the server's web portal..."
inline constexpr int kPortalLoggingOut = 515;  // "Logging out of the server's web portal..."
inline constexpr int kPortalLoginFailed = 516;
inline constexpr int kFwUploadFailed = 517;     // "The upload failed."
inline constexpr int kPortalUnreachable = 518;  // why a portal call failed: 518-526
inline constexpr int kPortalTimedOut = 519;
inline constexpr int kPortalRefused = 520;
inline constexpr int kPortalBroken = 521;
inline constexpr int kPortalBadAnswer = 522;
inline constexpr int kPortalKeyChanged = 523;
inline constexpr int kFwUploadRejected = 524;  // "The server did not accept the upload (status %d)."
inline constexpr int kFwUploadBusy = 525;
inline constexpr int kPortalAccountRejected = 526;

// The network drive wizard.
inline constexpr int kMapNetworkDriveTitle = 234;  // "Map Network Drive": the wizard's header
inline constexpr int kConnectingWithOtherAccount = 238;
inline constexpr int kDisconnectAndConnectWith = 240;
inline constexpr int kRemotePath = 241;
inline constexpr int kLocalPath = 242;
inline constexpr int kShareFolderLabel = 377;
inline constexpr int kNoPermissionForFolder = 455;
inline constexpr int kSelectShareAndPlace = 550;   // "Select the shared folder ... on [%s] ... its name ..."
inline constexpr int kPlaceNameLabel = 551;        // "Name in file manager:"
inline constexpr int kOpenSharedFolder = 552;      // "Open the shared folder upon finishing"
inline constexpr int kRememberAndBookmark = 553;   // "Remember the password and add a bookmark"
inline constexpr int kShareOnServer = 554;         // "%s on %s": share, server
inline constexpr int kShareNotConnected = 557;     // "The shared folder could not be connected: %s"
inline constexpr int kConnectingPleaseWait = 559;  // "Connecting to the server, please wait..."
inline constexpr int kKeepConnectionsAndConnect = 560;  // "Keep the connection(s) of %s and connect ...: %s"

// The remote file folder wizard.
inline constexpr int kCreateRemoteFolderTitle = 262;  // "Create Remote File Folder": the header
inline constexpr int kFtpLogonPrompt = 263;
inline constexpr int kWebSiteIncorrect = 264;
inline constexpr int kFolderNameIntro = 381;
inline constexpr int kNameLabel = 382;
inline constexpr int kOpenRemoteFolder = 383;
inline constexpr int kLoginAs = 385;
inline constexpr int kAnonymousLogon = 386;
inline constexpr int kPasswordPromptNote = 387;
inline constexpr int kNetworkAddressLabel = 389;
inline constexpr int kExampleLabel = 390;
inline constexpr int kFtpExample = 392;
inline constexpr int kRemoteFolderIntro =
    555;  // "You can create a remote file folder (via FTP) in your file manager ..."
inline constexpr int kBookmarkTextRefused = 556;  // "The name or the address contains a line break ..."
inline constexpr int kBookmarkNotWritten = 558;   // "The folder could not be added to the bookmarks ..."
// Windows that wait for a server's portal.
inline constexpr int kWaitingForServer = 580;  // "Waiting for the server..."

// The registration wizard and the forgotten-password dialog.
inline constexpr int kRegisterTitle = 292;       // "Register your NAS"
inline constexpr int kRegisterQuit = 293;        // "The registration is not completed yet.  Are you sure ..."
inline constexpr int kSignInFailed = 438;        // "Failed to sign in. ..."
inline constexpr int kRegistrationFailed = 439;  // "Registration failed. ..."
inline constexpr int kUpdateProfileFailed = 440;  // "Update profile failed."
inline constexpr int kRegistrationDone = 441;     // "Registration completed. Thank you for choosing QUORVIX."
inline constexpr int kUpdateProfileDone = 442;    // "Update profile success."
inline constexpr int kEmailFormatInvalid = 443;   // "E-mail format is invalid."
inline constexpr int kResetMailSent = 444;  // "Password reset instructions have been sent to your E-mail."
inline constexpr int kEmailInUse = 456;     // "This e-mail address is already in use ..."
// The account page: 393 the invitation, 394 and 395 the two choices, 396 and 397 the labels,
// 398 the link (also the forgotten-password dialog's caption), 399 the note.
inline constexpr int kRegInvitation = 393;
inline constexpr int kRegChoiceNew = 394;
inline constexpr int kRegChoiceExisting = 395;
inline constexpr int kRegIdEmail = 396;  // "QUORVIX ID (e-mail):"
inline constexpr int kRegIdPassword = 397;
inline constexpr int kForgetPassword = 398;  // "Forget your password?"
inline constexpr int kRegNote = 399;
// The profile page: 400 the request, 401-408 the labels and the news consent, in order.
inline constexpr int kRegProfileIntro = 400;
inline constexpr int kRegFirstName = 401;
inline constexpr int kRegLastName = 402;
inline constexpr int kRegEmail = 403;
inline constexpr int kRegPassword = 404;
inline constexpr int kRegConfirmPassword = 405;
inline constexpr int kRegCountry = 406;
inline constexpr int kRegUse = 407;
inline constexpr int kRegNews = 408;
// The forgotten-password dialog.
inline constexpr int kResetPrompt = 102;  // "Please enter your QUORVIX ID (E-mail)"
inline constexpr int kResetFailed = 104;  // "Unable to send password reset instructions ..."
inline constexpr int kSend = 437;

// The initialisation: the prompt of uninitialised servers, the wizard's pages and the volume
// page's RAID levels. Some English texts carry spelling slips ("optimzed", "msut", "capcity");
// they stay, as every table keeps its texts.
inline constexpr int kModel = 249;             // "Model": a list column
inline constexpr int kDateTimeSettings = 253;  // the wizard's page headers, 253-257
inline constexpr int kNetworkSettings = 254;
inline constexpr int kVolumeSettings = 255;
inline constexpr int kBasicSettings = 256;
inline constexpr int kSystemInitialization = 257;
inline constexpr int kStart = 259;  // the Next button of the last page before the progress page
inline constexpr int kNumber = 275;
inline constexpr int kSize = 276;
inline constexpr int kRaidSingle = 277;  // the RAID level names, 277-283
inline constexpr int kRaidJbod = 278;
inline constexpr int kRaid0 = 279;
inline constexpr int kRaid1 = 280;
inline constexpr int kRaid5 = 281;
inline constexpr int kRaid6 = 282;
inline constexpr int kRaid10 = 283;
inline constexpr int kHintSingle = 284;  // their hints on the number of disks, 284-290
inline constexpr int kHintJbod = 285;
inline constexpr int kHintRaid0 = 286;
inline constexpr int kHintRaid1 = 287;
inline constexpr int kHintRaid5 = 288;
inline constexpr int kHintRaid6 = 289;
inline constexpr int kHintRaid10 = 290;
inline constexpr int kProtectionGood = 291;  // "Data protection: Good (Faulty disk allowed: %d)"
inline constexpr int kProtectionNone = 297;
inline constexpr int kVolumeCapacity = 298;  // "Volume total capcity: %d GB"
inline constexpr int kDiskCountInvalid = 299;
inline constexpr int kInitVolumeFailed = 302;  // the failed step's message, 302-305
inline constexpr int kInitAccountFailed = 303;
inline constexpr int kInitDateTimeFailed = 304;
inline constexpr int kInitNetworkFailed = 305;
inline constexpr int kInitNasCaption = 311;  // "Initialize NAS server": the prompt's caption
inline constexpr int kInitNasPrompt = 312;
inline constexpr int kDoNotInformAgain = 313;
inline constexpr int kInitBasicIntro = 352;
inline constexpr int kEnterServerName = 353;
inline constexpr int kEnterAdminPassword = 354;
inline constexpr int kConfirmPasswordShort = 355;
inline constexpr int kStorageQuestion = 357;
inline constexpr int kNoDisks = 358;  // "No hard drive(s) detected"
inline constexpr int kNeedCapacity = 359;
inline constexpr int kNeedProtection = 360;
inline constexpr int kNeedBalanced = 361;
inline constexpr int kInitWillBegin = 362;
inline constexpr int kInitCongratulations = 363;
inline constexpr int kConnectPortalOnClose = 365;
inline constexpr int kStepBasic = 366;
inline constexpr int kStepNetwork = 367;
inline constexpr int kStepDateTime = 368;
inline constexpr int kStepVolume = 369;
inline constexpr int kInitStartIntro = 370;
inline constexpr int kOneClickSetup = 371;
inline constexpr int kOneClickText = 372;
inline constexpr int kCustomSetup = 373;
inline constexpr int kCustomText = 374;
inline constexpr int kRaidLevelLabel = 375;  // "RAID level: " (the space belongs to it)
inline constexpr int kEraseWarning = 376;

}  // namespace quorvix::textid
