// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/firmwareimage.h"

#include <algorithm>

namespace quorvix::nassim {
namespace {

constexpr std::string_view kMagic = "HYVEX-IMAGE ";
constexpr size_t kMaxVersion = 15;  // what the announcement's version field holds

bool Printable(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

int CheckFirmwareImage(std::string_view content, std::string_view model, std::string_view installedVersion,
                       std::string* pVersion) {
  if (content.substr(0, kMagic.size()) != kMagic) return FW_IMAGE_NOT_AN_IMAGE;
  std::string_view line =
      content.substr(kMagic.size(), std::min<size_t>(content.size(), 256) - kMagic.size());
  const size_t end = line.find('\n');
  if (end == std::string_view::npos) return FW_IMAGE_NOT_AN_IMAGE;
  line = line.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return FW_IMAGE_NOT_AN_IMAGE;
  const std::string_view imageModel = line.substr(0, space);
  const std::string_view version = line.substr(space + 1);
  if (!Printable(imageModel) || !Printable(version) || version.size() > kMaxVersion)
    return FW_IMAGE_NOT_AN_IMAGE;
  if (imageModel != "*" && imageModel != model) return FW_IMAGE_INCOMPATIBLE;
  if (version == installedVersion) return FW_IMAGE_SAME_VERSION;
  if (pVersion) *pVersion = std::string(version);
  return FW_IMAGE_OK;
}

}  // namespace quorvix::nassim
