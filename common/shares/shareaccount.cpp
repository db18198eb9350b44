// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/shareaccount.h"

namespace quorvix {

void T_SHARE_ACCOUNT::Wipe() {
  WipeText(strPassword);
}

}  // namespace quorvix
