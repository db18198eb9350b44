// SPDX-License-Identifier: GPL-3.0-or-later
// vantorix-cli: the command-line console for scripts and headless machines. It speaks to the
// discovery service through the console kernel, as the desktop console does (and starts the
// service the same way when it is not running).
#pragma once

namespace quorvix::cli {

// Exit codes, shown by --help and listed in the README.
enum : int {
  kExitOk = 0,          // done; a login accepted, a change taken by the server
  kExitRefused = 1,     // the server refused: login rejected, change refused, action not possible
  kExitUsage = 2,       // bad command line: unknown command or option, bad value or address
  kExitBlocked = 3,     // the server has blocked this computer's address
  kExitNoAnswer = 4,    // the server did not answer in time
  kExitNoService = 5,   // the discovery service cannot be reached or started
  kExitNoServer = 6,    // no server (or more than one) matches HOST
  kExitFailed = 7,      // the request could not be handed to the service
  kExitKeyChanged = 8,  // the server's https key is not the one pinned (see --forget-pin)
};

int RunCli(int argc, char** argv);

}  // namespace quorvix::cli
