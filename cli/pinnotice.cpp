// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/pinnotice.h"

#include "cli/clicommands.h"
#include "cli/serverview.h"

namespace quorvix::cli {

// Builds a single newline-ended line. The host id and place go through Printable first, while the
// reason is inserted exactly as the notice carries it.
std::string PinNotRecordedWarning(const T_PIN_NOT_RECORDED& notice) {
  return std::string(kProgram) + ": warning: the https key of server " + Printable(notice.strHostId) +
         " could not be recorded in " + Printable(notice.strWhere) + " (" + notice.strWhy +
         "). It is checked for this run only; the next run will accept the key the server shows, as at a "
         "first contact.\n";
}

void WarnWhenKeysAreNotRecorded(std::FILE* out) {
  // The lambda keeps its own copy of the stream pointer, so `out` must stay open for as long as
  // the handler can fire. Each warning is flushed at once so it shows before any later output.
  CSettingsPinStore::SetNotRecordedHandler([out](const T_PIN_NOT_RECORDED& notice) {
    std::fputs(PinNotRecordedWarning(notice).c_str(), out);
    std::fflush(out);
  });
}

}  // namespace quorvix::cli
