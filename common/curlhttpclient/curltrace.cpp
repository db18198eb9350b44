// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/curlhttpclient/curltrace.h"

namespace quorvix {

namespace {

std::string_view FirstLine(std::string_view data) {
  // Only the first line is kept, cut at CR or LF; data without a line end is returned whole.
  const std::size_t end = data.find_first_of("\r\n");
  return end == std::string_view::npos ? data : data.substr(0, end);
}

// Masks the value of every "sid=" up to the next separator.
std::string MaskSessionIds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t hit = text.find("sid=", pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    // The text up to and including "sid=" is copied, and then the value is skipped up to the next
    // separator. For example, "a&sid=xyz&b=1" becomes "a&sid=***&b=1". A "sid=" inside a longer
    // name, as in "xsid=", is masked too.
    out.append(text.substr(pos, hit + 4 - pos));
    out.append("***");
    std::size_t end = text.find_first_of("&# \t\r\n'\"", hit + 4);
    pos = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

}  // namespace

std::string FilterCurlTrace(curl_infotype type, std::string_view data) {
  switch (type) {
    case CURLINFO_TEXT:
      return MaskSessionIds(FirstLine(data));
    case CURLINFO_HEADER_OUT: {
      // "POST /path?query HTTP/1.0": keep the method, the path and the version.
      std::string_view line = FirstLine(data);
      const std::size_t query = line.find('?');
      // Session URLs carry "&sid=" without a '?', so "POST /portal/apis/login&sid=abc HTTP/1.0"
      // comes out as "POST /portal/apis/login&sid=*** HTTP/1.0".
      if (query == std::string_view::npos) return MaskSessionIds(line);
      const std::size_t version = line.find(' ', query);
      std::string out(line.substr(0, query));
      // "POST /p?a=1 HTTP/1.0" becomes "POST /p HTTP/1.0"; without a space after the '?', only
      // "POST /p" remains.
      if (version != std::string_view::npos) out.append(line.substr(version));
      return out;
    }
    case CURLINFO_HEADER_IN: {
      std::string_view line = FirstLine(data);
      if (line.substr(0, 5) == "HTTP/") return std::string(line);
      // Every incoming header other than the status line is dropped.
      return {};
    }
    default:
      // Bodies in both directions and TLS data are never traced.
      return {};
  }
}

}  // namespace quorvix
