// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/selfsignedcert.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quorvix::nassim {
namespace {

constexpr size_t kMaxKeyFile = 64 * 1024;

// Takes the oldest error from OpenSSL's queue for this thread and clears the rest, so a later
// report cannot pick up a stale cause; with an empty queue the result is just `what`.
std::string OpenSslError(const char* what) {
  const unsigned long e = ERR_get_error();
  char text[256] = {};
  if (e != 0) ERR_error_string_n(e, text, sizeof text);
  ERR_clear_error();
  return std::string(what) + (e != 0 ? std::string(": ") + text : std::string());
}

bool Fail(std::string* pWhy, std::string what) {
  if (pWhy) *pWhy = std::move(what);
  return false;
}

// Ours and closed to others: a key nobody else may read or swap.
bool Private(const struct stat& st) {
  // Both tests must pass: the owner is the effective user and no group or other bits are set, so a
  // 0700 directory or a 0600 file passes while 0750 or 0640 fails.
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool PrepareDir(const std::string& dir, std::string* pWhy) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    // Parents are made with the default mode and their errors are ignored; only the last component
    // is made 0700. EEXIST is tolerated for a directory another run made between the check and the
    // mkdir, since the lstat below judges whatever is there.
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return Fail(pWhy, "cannot make the key directory " + dir + ": " + std::strerror(errno));
  }
  struct stat st {};
  // lstat rather than stat, so a symbolic link standing where the directory should be fails
  // S_ISDIR and is refused instead of followed.
  if (::lstat(dir.c_str(), &st) != 0) return Fail(pWhy, "key directory " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || !Private(st))
    return Fail(pWhy,
                "key directory " + dir + " must be a directory of yours that others cannot open (chmod 700)");
  return true;
}

bool ReadKey(int fd, const std::string& path, T_SELF_SIGNED_CERT* pOut, std::string* pWhy) {
  struct stat st {};
  // The opened descriptor is checked, not the path, so the file judged is the file read; the size
  // cap bounds the buffer made below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Private(st) || st.st_size > off_t(kMaxKeyFile))
    return Fail(pWhy, "key file " + path + " must be a file of yours that others cannot read (chmod 600)");
  std::string text(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero before the whole size arrived, as when the file shrank, is reported as EIO;
    // EINTR is retried above.
    if (n <= 0) return Fail(pWhy, "cannot read " + path + ": " + std::strerror(n < 0 ? errno : EIO));
    got += size_t(n);
  }
  BIO* bio = BIO_new_mem_buf(text.data(), int(text.size()));
  pOut->pKey.reset(bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr);
  BIO_free(bio);
  // The key's PEM text is wiped before the buffer is freed, whether or not parsing succeeded.
  OPENSSL_cleanse(text.data(), text.size());
  if (!pOut->pKey)
    return Fail(pWhy, OpenSslError(("no usable key in " + path + " (remove it to make a new one)").c_str()));
  return true;
}

bool WriteKey(const std::string& path, EVP_PKEY* key, std::string* pWhy) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    BIO_free(bio);
    return Fail(pWhy, OpenSslError("cannot write a key"));
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // Written beside it and linked into place, so that a reader never sees half a key and a key
  // made at the same moment by another run is not replaced.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  // O_EXCL with O_NOFOLLOW refuses an existing name or link; the pid suffix keeps two concurrent
  // processes from sharing a temporary name.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (long done = 0; ok && done < size;) {
    const ssize_t n = ::write(fd, data + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    done += n > 0 ? n : 0;
  }
  // When open failed the loop never ran, so err still holds open's errno for the message; fsync
  // and close below may change errno.
  const int err = errno;
  if (fd >= 0) ok = ::fsync(fd) == 0 && ::close(fd) == 0 && ok;
  BIO_free(bio);
  // EEXIST means a key is already at path; that still counts as success, and the caller reads back
  // whichever key is there.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  const int linkErr = errno;
  ::unlink(tmp.c_str());
  if (!ok) return Fail(pWhy, "cannot keep the key in " + path + ": " + std::strerror(fd < 0 ? err : linkErr));
  return true;
}

}  // namespace

bool PortalKey(const std::string& strKeyDir, const std::string& strHostId, T_SELF_SIGNED_CERT* pOut,
               std::string* pWhy) {
  if (strKeyDir.empty()) {
    // Without a directory every call makes a new key, so a restart gives the portal a different
    // public key.
    pOut->pKey.reset(EVP_EC_gen("P-256"));
    return pOut->pKey ? true : Fail(pWhy, OpenSslError("cannot make an EC key"));
  }
  if (!PrepareDir(strKeyDir, pWhy)) return false;
  std::string name = strHostId;
  // A host id such as 02:51:56:00:00:01 becomes the file 02-51-56-00-00-01.pem.
  std::replace(name.begin(), name.end(), ':', '-');
  const std::string path = strKeyDir + "/" + name + ".pem";
  // The first pass opens an existing key or writes a new one; the second reads back what is now in
  // place. If the file is still missing after a second write, the loop ends in the failure below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      const bool ok = ReadKey(fd, path, pOut, pWhy);
      ::close(fd);
      return ok;
    }
    // Any error other than a missing file, including a symbolic link refused by O_NOFOLLOW, is
    // reported; the file is never replaced.
    if (errno != ENOENT) return Fail(pWhy, "cannot open " + path + ": " + std::strerror(errno));
    T_SELF_SIGNED_CERT made;
    made.pKey.reset(EVP_EC_gen("P-256"));
    if (!made.pKey) return Fail(pWhy, OpenSslError("cannot make an EC key"));
    if (!WriteKey(path, made.pKey.get(), pWhy)) return false;
    // Read back what is in place now: ours, or one another run linked there first.
  }
  return Fail(pWhy, "cannot keep a key in " + path);
}

bool MakeSelfSignedCert(const std::string& strCommonName, const std::string& strIpAddress,
                        T_SELF_SIGNED_CERT* pOut, std::string* pWhy) {
  if (!pOut->pKey) return Fail(pWhy, "no key for the certificate");
  pOut->pCert.reset(X509_new());
  X509* x = pOut->pCert.get();
  unsigned char serial[16];
  bool ok = x != nullptr && RAND_bytes(serial, sizeof serial) == 1;
  if (ok) {
    // Clearing the top bit of the big-endian 128-bit value keeps it below 2^127, so the serial
    // encodes as positive.
    serial[0] &= 0x7F;  // a positive serial number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x)) != nullptr;
    BN_free(bn);
  }
  // The value 2 selects an X.509 v3 certificate, the version that carries the extension added
  // below.
  ok = ok && X509_set_version(x, 2) == 1;
  // Valid from a day ago, so that a clock a little behind still accepts it, for ten years.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600) != nullptr &&
       X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(x, pOut->pKey.get()) == 1;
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
    // The certificate is both issuer and subject in the extension context, matching the
    // self-signing.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::string san = "IP:" + strIpAddress;
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
    ok = ext != nullptr && X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
  }
  // Signing comes last so that it covers every field set above; any earlier failure skips it and
  // ends in a false return.
  ok = ok && X509_sign(x, pOut->pKey.get(), EVP_sha256()) > 0;
  if (!ok) return Fail(pWhy, OpenSslError("cannot make a self-signed certificate"));
  return true;
}

}  // namespace quorvix::nassim
