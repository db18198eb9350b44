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
  kFwImageOk = 0,
  kFwImageNotAnImage = 4,
  kFwImageIncompatible = 12,
  kFwImageSameVersion = 13,
};

// Checks an uploaded file against the server's model and installed version; on kFwImageOk
// *pVersion is the image's version.
int CheckFirmwareImage(std::string_view content, std::string_view model, std::string_view installedVersion,
                       std::string* pVersion);

}  // namespace quorvix::nassim
