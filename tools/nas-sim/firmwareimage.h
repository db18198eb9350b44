// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware image files the simulated portal accepts. An image starts with one header line
//
//   HYVEX-IMAGE <model> <version>
//
// (model "*" fits every model), followed by anything. The answer codes are the portal's upload
// status values.
#pragma once

#include <string>
#include <string_view>

namespace quorvix::nassim {

enum : int {
  FW_IMAGE_OK = 0,
  FW_IMAGE_NOT_AN_IMAGE = 4,
  FW_IMAGE_INCOMPATIBLE = 12,
  FW_IMAGE_SAME_VERSION = 13,
};

// Checks an uploaded file against the server's model and installed version; on FW_IMAGE_OK
// *pVersion is the image's version.
int CheckFirmwareImage(std::string_view content, std::string_view model, std::string_view installedVersion,
                       std::string* pVersion);

}  // namespace quorvix::nassim
