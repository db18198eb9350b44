// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/labguard.h"

#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorvix::test {

bool InLab(std::string* why) {
  const char* mark = std::getenv("QUORVIX_LAB");
  // Only the exact value "1" counts. why may be null.
  if (mark == nullptr || std::string_view(mark) != "1") {
    if (why) *why = "QUORVIX_LAB is not set: run the test through scripts/lab.sh (or ctest)";
    return false;
  }
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) {
    if (why) *why = "cannot list the network interfaces";
    return false;
  }
  bool ok = true;
  // The list ends at the entry with index 0. The first name that is neither lo nor starts with
  // "qv" fails the check. The list is freed on both outcomes.
  for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
    std::string_view name(n->if_name);
    if (name != "lo" && name.substr(0, 2) != "qv") {
      if (why)
        *why = "interface '" + std::string(name) + "' is visible: this is not an isolated lab namespace";
      ok = false;
      break;
    }
  }
  if_freenameindex(names);
  return ok;
}

void RequireLab() {
  std::string why;
  if (InLab(&why)) return;
  std::fprintf(stderr,
               "\n*** REFUSING TO RUN: this test sends network traffic and must run inside the "
               "network lab.\n*** %s\n*** Use: scripts/lab.sh -- <test program>\n\n",
               why.c_str());
  // Exit code 2 is what TestProgramsRefuseOutsideTheLab expects from a refusing program.
  std::exit(2);
}

}  // namespace quorvix::test
