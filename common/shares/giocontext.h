// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the share library: running GIO's asynchronous calls to their end on the calling
// thread, in a main context of its own, so any thread (a worker, the CLI's main thread) can use
// GVfs without a main loop of its own and without touching another thread's context.
#pragma once

#include <gio/gio.h>

#include <mutex>

namespace quorvix::gio {

// Every use of GVfs in the process goes through this lock (the volume monitor is a process-wide
// singleton whose signals land in the context it was made in).
std::mutex& GvfsLock();

// A fresh main context made the calling thread's default for the object's life.
class CThreadContext {
 public:
  CThreadContext();
  ~CThreadContext();
  CThreadContext(const CThreadContext&) = delete;
  CThreadContext& operator=(const CThreadContext&) = delete;
  GMainContext* get() const { return m_pContext; }
  // Iterates the context until *done is true (set by a callback).
  void RunUntil(const bool* done);
  // Dispatches what is pending without waiting.
  void Drain();

 private:
  GMainContext* m_pContext;
};

// Owns a GObject reference.
template <class T>
class CGRef {
 public:
  CGRef() = default;
  explicit CGRef(T* p) : m_p(p) {}
  ~CGRef() { reset(); }
  CGRef(const CGRef&) = delete;
  CGRef& operator=(const CGRef&) = delete;
  CGRef(CGRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void reset(T* p = nullptr) {
    if (m_p) g_object_unref(m_p);
    m_p = p;
  }

 private:
  T* m_p = nullptr;
};

}  // namespace quorvix::gio
