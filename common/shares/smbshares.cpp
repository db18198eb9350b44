// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/smbshares.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/trace.h"

namespace quorvix {
namespace {

// Serialises every use of libsmbclient in the process (it keeps global state).
std::mutex g_smbClientLock;

// Set as the context's user data so AuthData can reach the account. It lives on ListShares' stack
// as long as the context does.
struct T_AUTH {
  const T_SHARE_ACCOUNT* account;
};

// Copies at most size - 1 bytes and always ends with a NUL. For example, "admin" with size 4 gives
// "adm": a text that is too long is cut without notice.
void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  text.copy(out, n);
  out[n] = '\0';
}

// libsmbclient calls this for credentials. The server and share arguments are ignored, so the same
// account answers for any of them.
void AuthData(SMBCCTX* ctx, const char*, const char*, char*, int, char* user, int userSize, char* password,
              int passwordSize) {
  const auto* auth = static_cast<const T_AUTH*>(smbc_getOptionUserData(ctx));
  if (!auth) return;
  // The workgroup stays what the client's configuration says: the server decides whether it
  // matters, and a standalone server ignores it.
  CopyOut(auth->account->strUser, user, userSize);
  CopyOut(auth->account->strPassword, password, passwordSize);
}

struct CtxDeleter {
  // A shutdown flag of 1 makes the library close any connections of the context that are still
  // open.
  void operator()(SMBCCTX* ctx) const { smbc_free_context(ctx, 1); }
};

}  // namespace

bool IsShareServerName(std::string_view server) {
  if (server.empty() || server.size() > 253) return false;
  for (char c : server) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsPlainFileShare(unsigned int smbcType, std::string_view name) {
  // The type check drops printers, IPC and other non-file entries. A trailing '$' marks the hidden
  // shares.
  if (smbcType != SMBC_FILE_SHARE || name.empty() || name.back() == '$') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

int ListShares(const T_SHARE_ACCOUNT& account, std::vector<std::string>& shares) {
  shares.clear();
  if (!IsShareServerName(account.strServer)) return -EINVAL;
  const std::lock_guard<std::mutex> lock(g_smbClientLock);

  // A fresh context for each listing, so nothing from an earlier listing's login carries over.
  std::unique_ptr<SMBCCTX, CtxDeleter> ctx(smbc_new_context());
  if (!ctx) return -ENOMEM;
  T_AUTH auth{&account};
  smbc_setDebug(ctx.get(), 0);
  smbc_setOptionUserData(ctx.get(), &auth);
  smbc_setFunctionAuthDataWithContext(ctx.get(), AuthData);
  // The typed account or nothing: a refused account must not turn into a guest's listing.
  smbc_setOptionNoAutoAnonymousLogin(ctx.get(), 1);
  smbc_setOptionUseKerberos(ctx.get(), 0);
  smbc_setOptionFallbackAfterKerberos(ctx.get(), 1);
  smbc_setTimeout(ctx.get(), kShareListTimeoutMs);
  if (!smbc_init_context(ctx.get())) {
    // libsmbclient may fail without setting errno; EIO then keeps the result negative and nonzero.
    const int err = errno ? errno : EIO;
    platform::Trace("[ListShares] libsmbclient could not start: errno %d", err);
    return -err;
  }

  const std::string url = "smb://" + account.strServer + "/";
  // Cleared first so that an errno left over from earlier is not reported as this call's cause.
  errno = 0;
  SMBCFILE* dir = smbc_getFunctionOpendir(ctx.get())(ctx.get(), url.c_str());
  if (!dir) {
    const int err = errno ? errno : EIO;
    platform::Trace("[ListShares] %s: errno %d", url.c_str(), err);
    return -err;
  }
  // Readdir returns null at the end of the entries, which ends the loop; the shares gathered so
  // far are kept.
  while (const smbc_dirent* entry = smbc_getFunctionReaddir(ctx.get())(ctx.get(), dir)) {
    const std::string_view name(entry->name);  // NUL-terminated by libsmbclient
    if (IsPlainFileShare(entry->smbc_type, name)) shares.emplace_back(name);
  }
  // The directory is closed here, before the deleter frees the context at the end of the scope.
  smbc_getFunctionClosedir(ctx.get())(ctx.get(), dir);
  platform::Trace("[ListShares] %s: %zu file shares", url.c_str(), shares.size());
  return 0;
}

}  // namespace quorvix
