// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS identity of an https portal: an EC P-256 key and a self-signed certificate for the
// portal's address, made at start. The key lives in memory only, unless a key directory keeps
// it: consoles pin a portal's public key, and a real server keeps its key across restarts.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace quorvix::nassim {

struct T_SELF_SIGNED_CERT {
  struct FreeKey {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  };
  struct FreeCert {
    void operator()(X509* p) const { X509_free(p); }
  };
  std::unique_ptr<EVP_PKEY, FreeKey> pKey;
  std::unique_ptr<X509, FreeCert> pCert;
};

// A new key; or, with a key directory, the one kept there for the host id ("<id>.pem" with the
// colons as dashes), made and kept (mode 0600) on first use. The directory is created (0700) when
// missing and refused when it is not a directory of this user closed to others, as is a key
// file; a key file that cannot be read is reported, never silently replaced.
bool PortalKey(const std::string& strKeyDir, const std::string& strHostId, T_SELF_SIGNED_CERT* pOut,
               std::string* pWhy);

// Makes pCert for pOut->pKey: subject CN strCommonName, subject alternative name IP strIpAddress
// (dotted), valid from a day ago for ten years.
bool MakeSelfSignedCert(const std::string& strCommonName, const std::string& strIpAddress,
                        T_SELF_SIGNED_CERT* pOut, std::string* pWhy);

}  // namespace quorvix::nassim
