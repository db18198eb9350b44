#include "tools/nas-sim/selfsignedcert.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace quorvix::nassim {
namespace {

std::string OpenSslError(const char* what) {
  const unsigned long e = ERR_get_error();
  char text[256] = {};
  if (e != 0) ERR_error_string_n(e, text, sizeof text);
  ERR_clear_error();
  return std::string(what) + (e != 0 ? std::string(": ") + text : std::string());
}

}  // namespace

bool MakeSelfSignedCert(const std::string& strCommonName, const std::string& strIpAddress,
                        T_SELF_SIGNED_CERT* pOut, std::string* pWhy) {
  T_SELF_SIGNED_CERT cert;
  cert.pKey.reset(EVP_EC_gen("P-256"));
  if (!cert.pKey) {
    if (pWhy) *pWhy = OpenSslError("cannot make an EC key");
    return false;
  }
  cert.pCert.reset(X509_new());
  X509* x = cert.pCert.get();
  unsigned char serial[16];
  bool ok = x != nullptr && RAND_bytes(serial, sizeof serial) == 1;
  if (ok) {
    serial[0] &= 0x7F;  // a positive serial number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x)) != nullptr;
    BN_free(bn);
  }
  ok = ok && X509_set_version(x, 2) == 1;
  // Valid from a day ago, so that a clock a little behind still accepts it, for ten years.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600) != nullptr &&
       X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(x, cert.pKey.get()) == 1;
  X509_NAME* name = ok ? X509_get_subject_name(x) : nullptr;
  ok = ok && name != nullptr &&
       X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("nas-sim"),
                                  -1, -1, 0) == 1 &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(strCommonName.c_str()), -1, -1,
                                  0) == 1 &&
       X509_set_issuer_name(x, name) == 1;
  if (ok) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::string san = "IP:" + strIpAddress;
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
    ok = ext != nullptr && X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
  }
  ok = ok && X509_sign(x, cert.pKey.get(), EVP_sha256()) > 0;
  if (!ok) {
    if (pWhy) *pWhy = OpenSslError("cannot make a self-signed certificate");
    return false;
  }
  *pOut = std::move(cert);
  return true;
}

}  // namespace quorvix::nassim
