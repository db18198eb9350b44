// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/vantorixcli.h"

int main(int argc, char** argv) {
  // Hands the arguments unchanged to RunCli, and its result becomes the process exit status.
  return quorvix::cli::RunCli(argc, argv);
}
