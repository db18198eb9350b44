// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/shareaccount.h"

#include <string.h>

namespace quorvix {

void WipeText(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void T_SHARE_ACCOUNT::Wipe() {
  WipeText(strPassword);
}

}  // namespace quorvix
