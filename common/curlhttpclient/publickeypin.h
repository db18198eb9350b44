// SPDX-License-Identifier: GPL-3.0-or-later
// The public-key pin of a certificate: "sha256//" followed by the base64 of the SHA-256 digest
// of the certificate's DER-encoded SubjectPublicKeyInfo. This is the form libcurl's
// CURLOPT_PINNEDPUBLICKEY compares against, so a pin we compute is one libcurl checks.
#pragma once

#include <string>
#include <string_view>

namespace quorvix {

inline constexpr std::string_view kPinPrefix = "sha256//";

// The pin of the first certificate in PEM text; empty when the text holds no readable
// certificate or key.
std::string PublicKeyPinFromPem(std::string_view pem);

// True for exactly one well-formed pin: the prefix and 44 base64 characters of a 32-byte digest.
// Anything else must never reach libcurl: it would read a text without the prefix as a file
// path, and a list separated by ';' as several pins.
bool IsPublicKeyPin(std::string_view pin);

}  // namespace quorvix
