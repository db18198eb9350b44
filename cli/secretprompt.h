// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a password without showing it: from the terminal with echo off, or as a line of
// standard input for scripts. Passwords never come from the command line, where every user of
// the computer could read them.
#pragma once

#include <cstdio>
#include <string>

#include "common/secrettext.h"  // WipeText

namespace quorvix::cli {

// Asks on the controlling terminal (/dev/tty) with echo off. False when there is no terminal
// (`why` says so) or the input ended before a line came.
bool PromptSecret(const std::string& prompt, std::string& secret, std::string* why);

// One line of `in` without its line end (a trailing "\r" is dropped too). False at the end of
// the input.
bool ReadSecretLine(std::FILE* in, std::string& secret);

}  // namespace quorvix::cli
