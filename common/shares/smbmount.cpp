// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/smbmount.h"

#include "common/shares/giocontext.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

using gio::CGRef;

// Unreserved characters stay; everything else of a user name or share is escaped.
std::string EscapeUriPart(const std::string& text) {
  // Each byte is read as unsigned, so c >> 4 and c & 15 always index the 16 digits; for example
  // '@' (0x40) becomes "%40", so a user name holding '@' cannot end the user part of the URI
  // early, and the UTF-8 bytes C3 A9 of 'é' become "%C3%A9".
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// What the mount operation was asked and answered; lives on the calling thread's stack.
struct T_ASK_STATE {
  // Points at the caller's request, which must outlive the mount call. nAsked counts the
  // ask-password signals of one MountOnce; MountShare resets it before its retry and reads a value
  // above 1 as a refused account.
  const T_MOUNT_REQUEST* request;
  int nAsked = 0;
};

// Runs on the operation's "ask-password" signal during RunUntil. It answers with the request's
// user and password and sets a domain only when GVfs proposes one.
void OnAskPassword(GMountOperation* op, const char*, const char*, const char* defaultDomain,
                   GAskPasswordFlags, gpointer user) {
  auto* state = static_cast<T_ASK_STATE*>(user);
  // A second question means the answer was refused: asking again cannot help.
  if (++state->nAsked > 1) {
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
    return;
  }
  const T_MOUNT_REQUEST& request = *state->request;
  g_mount_operation_set_username(op, request.account.strUser.c_str());
  g_mount_operation_set_password(op, request.account.strPassword.c_str());
  if (defaultDomain) g_mount_operation_set_domain(op, defaultDomain);
  g_mount_operation_set_anonymous(op, FALSE);
  // bRemember chooses between a permanent save and a save for this session only.
  g_mount_operation_set_password_save(
      op, request.bRemember ? G_PASSWORD_SAVE_PERMANENTLY : G_PASSWORD_SAVE_FOR_SESSION);
  g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

// Filled by an async completion callback. bDone is the flag RunUntil waits on, and pError receives
// the GError on failure; whoever reads it must free it.
struct T_CALL {
  bool bDone = false;
  GError* pError = nullptr;
};

// Fires once (G_SOURCE_REMOVE) and cancels the pending GIO call, so its completion runs with an
// error and RunUntil returns.
gboolean CancelOnTimeout(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

// A timeout on the thread's context that cancels the call it guards.
class CCallTimeout {
 public:
  // The source is attached to the context that RunUntil iterates, so it can only fire while the
  // call is being waited on. Callers declare it after the cancellable's CGRef, so it is destroyed
  // first and the timer never fires on a freed cancellable.
  CCallTimeout(gio::CThreadContext& context, GCancellable* cancellable)
      : m_pSource(g_timeout_source_new(kMountTimeoutMs)) {
    g_source_set_callback(m_pSource, CancelOnTimeout, cancellable, nullptr);
    g_source_attach(m_pSource, context.get());
  }
  ~CCallTimeout() {
    g_source_destroy(m_pSource);
    g_source_unref(m_pSource);
  }

 private:
  GSource* m_pSource;
};

// Starts the asynchronous mount and pumps the thread's context until the completion sets bDone. On
// failure it passes the GError to *error, which the caller must free; on success *error is left
// untouched.
bool MountOnce(gio::CThreadContext& context, GFile* file, T_ASK_STATE& state, GError** error) {
  CGRef<GMountOperation> op(g_mount_operation_new());
  g_signal_connect(op.get(), "ask-password", G_CALLBACK(OnAskPassword), &state);
  CGRef<GCancellable> cancellable(g_cancellable_new());
  CCallTimeout timeout(context, cancellable.get());
  T_CALL call;
  g_file_mount_enclosing_volume(
      file, G_MOUNT_MOUNT_NONE, op.get(), cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer user) {
        auto* c = static_cast<T_CALL*>(user);
        g_file_mount_enclosing_volume_finish(G_FILE(source), result, &c->pError);
        c->bDone = true;
      },
      &call);
  context.RunUntil(&call.bDone);
  // state lives in the caller's frame, so disconnecting here keeps any later signal on op from
  // reaching it.
  g_signal_handlers_disconnect_by_data(op.get(), &state);
  if (call.pError) {
    *error = call.pError;
    return false;
  }
  return true;
}

// Uses the same wait pattern as MountOnce: a forced unmount with no mount operation. On failure it
// copies GIO's message into *message when given, then frees the error itself.
bool UnmountMount(gio::CThreadContext& context, GMount* mount, std::string* message) {
  CGRef<GCancellable> cancellable(g_cancellable_new());
  CCallTimeout timeout(context, cancellable.get());
  T_CALL call;
  g_mount_unmount_with_operation(
      mount, G_MOUNT_UNMOUNT_FORCE, nullptr, cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer user) {
        auto* c = static_cast<T_CALL*>(user);
        g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &c->pError);
        c->bDone = true;
      },
      &call);
  context.RunUntil(&call.bDone);
  if (!call.pError) return true;
  if (message) *message = call.pError->message;
  g_error_free(call.pError);
  return false;
}

// The caller already holds GvfsLock. It finds the mount enclosing the URI; when there is none, it
// reports GIO's message, or "not mounted" when GIO gave none.
bool UnmountLocked(gio::CThreadContext& context, const std::string& uri, std::string* message) {
  CGRef<GFile> file(g_file_new_for_uri(uri.c_str()));
  GError* error = nullptr;
  CGRef<GMount> mount(g_file_find_enclosing_mount(file.get(), nullptr, &error));
  if (!mount) {
    if (message) *message = error ? error->message : "not mounted";
    if (error) g_error_free(error);
    return false;
  }
  return UnmountMount(context, mount.get(), message);
}

}  // namespace

std::string ShareUri(const std::string& server, const std::string& share, const std::string& user) {
  std::string uri = "smb://";
  if (!user.empty()) uri += EscapeUriPart(user) + "@";
  return uri + server + "/" + EscapeUriPart(share);
}

T_MOUNT_RESULT MountShare(const T_MOUNT_REQUEST& request) {
  T_MOUNT_RESULT result;
  // The lock is held for the whole sequence (replace, mount, retry, lookup), so calls from other
  // threads cannot interleave with it. The context belongs to this call alone.
  const std::lock_guard<std::mutex> lock(gio::GvfsLock());
  gio::CThreadContext context;

  // If the old mount cannot be removed, that is only traced; the new mount is still attempted.
  if (!request.strReplaceUri.empty()) {
    std::string message;
    if (!UnmountLocked(context, request.strReplaceUri, &message))
      platform::Trace("[MountShare] the place's old mount stays: %s", message.c_str());
  }

  const std::string uri = ShareUri(request.account.strServer, request.strShare, request.account.strUser);
  CGRef<GFile> file(g_file_new_for_uri(uri.c_str()));
  T_ASK_STATE state{&request};
  GError* error = nullptr;
  bool mounted = MountOnce(context, file.get(), state, &error);
  if (!mounted && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
    // Mounted already (by an earlier run, maybe with other options): unmount and try once more.
    g_clear_error(&error);
    std::string message;
    if (!UnmountLocked(context, uri, &message))
      platform::Trace("[MountShare] unmount failed: %s", message.c_str());
    // Without this reset, the retry's first password question would count as a second one and be
    // aborted at once.
    state.nAsked = 0;
    mounted = MountOnce(context, file.get(), state, &error);
    result.bRemounted = mounted;
  }
  if (!mounted) {
    // A refusal shows either as a second question, which was aborted, or as GIO's permission
    // error. For example, a wrong password is answered once, asked again, and then nAsked == 2
    // gives kPermissionDenied.
    const bool refused = state.nAsked > 1 || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED);
    result.eResult = refused ? EMountResult::kPermissionDenied : EMountResult::kFailed;
    result.strError = error ? error->message : "";
    platform::Trace("[MountShare] %s: %s (domain %s, code %d)", uri.c_str(),
                    refused ? "access denied" : "failed", error ? g_quark_to_string(error->domain) : "-",
                    error ? error->code : 0);
    g_clear_error(&error);
    return result;
  }

  result.eResult = EMountResult::kMounted;
  // The mount is looked up again to report its real root URI, local path and name. If it cannot be
  // found, the URI that was built stands in as strUri.
  CGRef<GMount> mount(g_file_find_enclosing_mount(file.get(), nullptr, nullptr));
  if (mount) {
    CGRef<GFile> root(g_mount_get_root(mount.get()));
    char* rootUri = g_file_get_uri(root.get());
    char* path = g_file_get_path(root.get());
    char* name = g_mount_get_name(mount.get());
    result.strUri = rootUri ? rootUri : uri;
    result.strLocalPath = path ? path : "";
    result.strName = name ? name : "";
    g_free(rootUri);
    g_free(path);
    g_free(name);
  } else {
    result.strUri = uri;
  }
  platform::Trace("[MountShare] mounted %s%s", result.strUri.c_str(), result.bRemounted ? " again" : "");
  return result;
}

bool UnmountShare(const std::string& uri, std::string* error) {
  const std::lock_guard<std::mutex> lock(gio::GvfsLock());
  gio::CThreadContext context;
  const bool ok = UnmountLocked(context, uri, error);
  platform::Trace("[UnmountShare] %s: %s", uri.c_str(), ok ? "unmounted" : "failed");
  return ok;
}

}  // namespace quorvix
