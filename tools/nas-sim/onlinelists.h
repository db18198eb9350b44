// SPDX-License-Identifier: GPL-3.0-or-later
// The country and use lists that register.cgi's get-lang-info hands out. An account stores
// positions in these lists, counted from 1.
#pragma once

#include <string>
#include <vector>

namespace quorvix::nassim {

const std::vector<std::string>& OnlineCountries();
const std::vector<std::string>& OnlineUses();

}  // namespace quorvix::nassim
