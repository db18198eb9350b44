#include "common/shares/shareaccount.h"

namespace quorvix {

void T_SHARE_ACCOUNT::Wipe() {
  WipeText(strPassword);
}

}  // namespace quorvix
