// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/onlinelists.h"

namespace quorvix::nassim {

// The list is built once, on the first call. Accounts store 1-based positions in it, so inserting
// a name moves the meaning of every stored position after it.
const std::vector<std::string>& OnlineCountries() {
  static const std::vector<std::string> s_list = {
      "Australia", "Austria",     "Belgium",  "Brazil",         "Canada",        "China",
      "Denmark",   "Finland",     "France",   "Germany",        "Hong Kong",     "India",
      "Italy",     "Japan",       "Korea",    "Mexico",         "Netherlands",   "New Zealand",
      "Norway",    "Poland",      "Portugal", "Russia",         "Singapore",     "Spain",
      "Sweden",    "Switzerland", "Taiwan",   "United Kingdom", "United States", "Other",
  };
  return s_list;
}

// Position 1 is "Home" and 5 is "Other"; the same 1-based positions are stored in accounts.
const std::vector<std::string>& OnlineUses() {
  static const std::vector<std::string> s_list = {
      "Home", "Small office", "Business", "Education", "Other",
  };
  return s_list;
}

}  // namespace quorvix::nassim
