// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/firmwareimage.h"

#include <algorithm>

namespace quorvix::nassim {
namespace {

// The header must begin with exactly this prefix, including its trailing space.
constexpr std::string_view kMagic = "HYVEX-IMAGE ";
constexpr size_t kMaxVersion = 15;  // what the announcement's version field holds

// A value must be non-empty printable ASCII with no blanks or control characters.
bool Printable(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

int CheckFirmwareImage(std::string_view content, std::string_view model, std::string_view installedVersion,
                       std::string* pVersion) {
  if (content.substr(0, kMagic.size()) != kMagic) return kFwImageNotAnImage;
  // Only the first 256 bytes are searched, so a header line without a newline inside them is not
  // an image.
  std::string_view line =
      content.substr(kMagic.size(), std::min<size_t>(content.size(), 256) - kMagic.size());
  const size_t end = line.find('\n');
  if (end == std::string_view::npos) return kFwImageNotAnImage;
  line = line.substr(0, end);
  // A CRLF line ending is accepted.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return kFwImageNotAnImage;
  const std::string_view imageModel = line.substr(0, space);
  // The version is everything after the first space, so "m 1.0 x" yields "1.0 x", which the
  // Printable check below refuses.
  const std::string_view version = line.substr(space + 1);
  if (!Printable(imageModel) || !Printable(version) || version.size() > kMaxVersion)
    return kFwImageNotAnImage;
  // Format errors are reported before model or version, and model before version. For example, "*
  // 4.2" checked against installed 4.2 gives kFwImageSameVersion.
  if (imageModel != "*" && imageModel != model) return kFwImageIncompatible;
  if (version == installedVersion) return kFwImageSameVersion;
  if (pVersion) *pVersion = std::string(version);
  return kFwImageOk;
}

}  // namespace quorvix::nassim
