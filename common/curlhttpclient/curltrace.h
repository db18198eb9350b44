// SPDX-License-Identifier: GPL-3.0-or-later
// What of libcurl's verbose trace may reach a trace line. Request bodies carry the portal
// password in the clear and answers carry the session id, the request line carries the session
// id in its query: none of them is ever passed on.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace quorvix {

// The text to trace for one block of libcurl's debug output, empty to drop it:
//   CURLINFO_TEXT         libcurl's own messages (connecting, TLS, time-outs), any "sid=" value
//                         in them masked
//   CURLINFO_HEADER_OUT   only the request line, without its query
//   CURLINFO_HEADER_IN    only the status line
//   anything else         dropped (bodies, TLS records)
std::string FilterCurlTrace(curl_infotype type, std::string_view data);

}  // namespace quorvix
