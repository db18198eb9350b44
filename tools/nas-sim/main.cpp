// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim: a fleet of virtual NAS servers; everything it does is in RunNasSim.
#include <string>
#include <vector>

#include "tools/nas-sim/nassimcli.h"

#if defined(__SANITIZE_THREAD__)
// cpp-httplib is a prebuilt library without thread-sanitizer instrumentation: the guards of its
// function-local statics (the regular expressions of its parsers) are checked inline, out of the
// sanitizer's sight, so a static built by one worker and read by another looks like a race. Only
// the memory calls made from inside that library are ignored; our own code, the portal handlers
// included, is still checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
#endif

int main(int argc, char** argv) {
  return quorvix::nassim::RunNasSim(std::vector<std::string>(argv + 1, argv + argc));
}
