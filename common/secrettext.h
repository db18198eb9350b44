// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords in memory: what the console's windows and the command-line console do with a
// password once the request that needed it has been sent. Qt and the C++ library may keep
// copies of their own (an edit's undo buffer, a string that was shared); these wipe every copy
// this program makes.
//
//   std::string utf8 = SecretUtf8(passwordEdit->text());
//   kernel.Login(index, user, utf8);
//   WipeText(utf8);
//
// The std::string and std::u16string forms of WipeText are in common/commfunc.h.
#pragma once

#include <QString>
#include <string>

#include "common/commfunc.h"

namespace quorvix {

// Overwrites the text's characters, then empties it.
void WipeText(QString& secret);

// The UTF-8 form of a password; the conversion's own buffer is wiped.
std::string SecretUtf8(const QString& secret);

}  // namespace quorvix
