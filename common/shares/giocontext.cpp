// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shares/giocontext.h"

namespace quorvix::gio {

// A function-local static, so every caller gets the same mutex, and it is made once on first use.
std::mutex& GvfsLock() {
  static std::mutex lock;
  return lock;
}

// The new context stays the thread's default until the destructor pops it, so the object must end
// on the thread that made it.
CThreadContext::CThreadContext() : m_pContext(g_main_context_new()) {
  g_main_context_push_thread_default(m_pContext);
}

CThreadContext::~CThreadContext() {
  // Callbacks still pending run before the context stops being the default.
  Drain();
  g_main_context_pop_thread_default(m_pContext);
  g_main_context_unref(m_pContext);
}

void CThreadContext::RunUntil(const bool* done) {
  while (!*done) g_main_context_iteration(m_pContext, TRUE);
}

void CThreadContext::Drain() {
  while (g_main_context_iteration(m_pContext, FALSE)) {
  }
}

}  // namespace quorvix::gio
