// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvix::nassim {

struct T_SIM_CMDLINE {
  bool bHelp = false;
  bool bPrintFleet = false;
  std::string strFleetFile;               // empty: the built-in fleet
  int nCount = 0;                         // > 0: generated servers
  std::optional<std::string> interfaces;  // as given; "*" is every interface
  std::optional<int> wolPort;             // 0 turns the listener off
  std::string strPortalAddress;
  std::string strKeyDir;
  std::string strStepTable;  // --step-table FILE; empty: QUORVIX_STEP_TABLE or the default
  bool bPortals = true;
  int nPace = 5000;
};

// args excludes the program name. False with a one-line reason for a bad command line.
bool ParseSimOptions(const std::vector<std::string>& args, T_SIM_CMDLINE* pOut, std::string* pWhy);

// The --help text: options, the fleet file with an example, the control commands.
std::string SimHelpText();

}  // namespace quorvix::nassim
