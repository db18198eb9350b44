// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/errors.h"

namespace quorvix {
inline namespace protocol {

// Maps each QV_ number to a fixed string literal, so the result needs no freeing and stays valid;
// any other value, including a positive success count, falls to "unknown error".
const char* ProtocolErrorText(int nError) {
  switch (nError) {
    case QV_OK:
      return "success";
    case QV_EINVAL:
      return "invalid argument";
    case QV_ENOMEM:
      return "out of memory";
    case QV_ENOSPC:
      return "the packet would exceed its buffer";
    case QV_ETOOLONG:
      return "value longer than its field";
    case QV_EBUFSMALL:
      return "buffer too small";
    case QV_EBADMAGIC:
      return "wrong magic";
    case QV_EBADCOMMAND:
      return "command above 5";
    case QV_EBADMODE:
      return "mode neither plain nor scrambled";
    case QV_EBADPACKET:
      return "bad checksum or impossible length";
    // A new error number needs its own case above, or it reads as unknown here.
    default:
      return "unknown error";
  }
}

}  // namespace protocol
}  // namespace quorvix
