// A self-signed certificate for an https portal, made in memory at start: an EC P-256 key and
// a certificate for the portal's name and address. Nothing is written to disk.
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

// strCommonName becomes the subject's CN; strIpAddress (dotted) the subject alternative name.
bool MakeSelfSignedCert(const std::string& strCommonName, const std::string& strIpAddress,
                        T_SELF_SIGNED_CERT* pOut, std::string* pWhy);

}  // namespace quorvix::nassim
