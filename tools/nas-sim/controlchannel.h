// SPDX-License-Identifier: GPL-3.0-or-later
// The control channel: one command per line (on the simulator's standard input) that lets a
// test or a demo change the fleet while it runs. Every command is answered with lines whose
// last one starts with "ok" or "error:".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/nas-sim/fleetstate.h"

namespace quorvix::nassim {

class CAccountStore;
class CSendQueue;

class CControlChannel {
 public:
  // pAccounts (may be null) answers "accounts" and "resets".
  CControlChannel(CFleetState* pFleet, const CSendQueue* pSender, const CAccountStore* pAccounts = nullptr);

  // The answer lines of one command (none for an empty line or a # comment); *pQuit is set by
  // "quit".
  std::vector<std::string> Execute(std::string_view line, bool* pQuit);

  // The commands, for --help and "help".
  static const char* CommandHelp();

 private:
  CFleetState* const m_pFleet;
  const CSendQueue* const m_pSender;
  const CAccountStore* const m_pAccounts;
};

// Reads commands from fdIn until end of input, "quit", or until fdStop (an eventfd) is
// signalled, writing the answers to `out`. Returns true when "quit" ended it.
bool RunControlLoop(int fdIn, int fdStop, std::FILE* out, CControlChannel* pChannel);

}  // namespace quorvix::nassim
