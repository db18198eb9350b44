// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line console's word to the user when a server's https key could not be recorded
// in the settings (common/settingspinstore.h): a warning on standard error, once a run.
#pragma once

#include <cstdio>
#include <string>

#include "common/settingspinstore.h"

namespace quorvix::cli {

// The warning's text.
std::string PinNotRecordedWarning(const T_PIN_NOT_RECORDED& notice);

// From now on the warning goes to `out` (standard error) at the first key that cannot be recorded.
void WarnWhenKeysAreNotRecorded(std::FILE* out = stderr);

}  // namespace quorvix::cli
