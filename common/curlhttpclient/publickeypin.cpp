// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/curlhttpclient/publickeypin.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <climits>
#include <memory>

namespace quorvix {

namespace {

// Deleters for std::unique_ptr, so every early return below frees the BIO, the certificate and the
// DER buffer.
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct OpenSslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kPinBase64Chars = 44;  // 4 * ceil(32 / 3), one '=' of padding

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string PublicKeyPinFromPem(std::string_view pem) {
  // BIO_new_mem_buf takes an int length, so a text longer than INT_MAX is refused before the cast.
  if (pem.empty() || pem.size() > INT_MAX) return {};
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return {};
  // Reads only the first certificate in the text; anything after it is ignored.
  std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) return {};
  // The certificate keeps ownership of its key: X509_get0_pubkey does not add a reference.
  EVP_PKEY* key = X509_get0_pubkey(cert.get());
  if (key == nullptr) return {};
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer itself. The next line takes ownership before
  // the size check, so the buffer is freed even when encoding fails.
  const int derSize = i2d_PUBKEY(key, &der);
  std::unique_ptr<unsigned char, OpenSslFree> derOwner(der);
  if (derSize <= 0) return {};

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digestSize = 0;
  if (EVP_Digest(der, static_cast<std::size_t>(derSize), digest.data(), &digestSize, EVP_sha256(), nullptr) !=
          1 ||
      digestSize != kDigestBytes) {
    return {};
  }
  std::array<unsigned char, kPinBase64Chars + 1> text{};  // EVP_EncodeBlock adds a NUL
  // EVP_EncodeBlock returns the number of characters written, not counting the NUL. 32 bytes give
  // 44, and any other count is refused.
  const int textSize = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digestSize));
  if (textSize != static_cast<int>(kPinBase64Chars)) return {};
  return std::string(kPinPrefix) + std::string(reinterpret_cast<const char*>(text.data()), kPinBase64Chars);
}

bool IsPublicKeyPin(std::string_view pin) {
  // Length first: 8 prefix characters plus 44 make 52, so any other length is refused before the
  // characters are looked at.
  if (pin.size() != kPinPrefix.size() + kPinBase64Chars || pin.substr(0, kPinPrefix.size()) != kPinPrefix) {
    return false;
  }
  const std::string_view body = pin.substr(kPinPrefix.size());
  // 32 bytes are 42 full characters, one with two bits and a single '='.
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    if (!IsBase64Char(body[i])) return false;
  }
  return body.back() == '=';
}

}  // namespace quorvix
