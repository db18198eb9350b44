// SPDX-License-Identifier: GPL-3.0-or-later
// A raw listener for the simulator's tests: the protocol library's receive loop on port 8888
// in a thread of the test, keeping every packet it accepts, and helpers to send requests the
// way the service does.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/nasinfo.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"
#include "protocol/transport.h"

namespace quorvix::test {

struct T_HEARD {
  T_NAS_INFO info;
  uint8_t bySequence;
  std::chrono::steady_clock::time_point at;
};

class SimListener {
 public:
  SimListener() {
    m_thread = std::thread([this] {
      T_RECEIVE_OPTIONS options;
      options.nRcvBufBytes = 8 << 20;  // a whole large fleet may arrive at once
      options.pfnOnSocket = [](int, void* user) {
        auto* self = static_cast<SimListener*>(user);
        std::lock_guard lock(self->m_lock);
        self->m_bListening = true;
        self->m_cv.notify_all();
      };
      ReceiveLoop(&m_stop, &SimListener::OnPacket, this, 0, 0, options);
    });
    std::unique_lock lock(m_lock);
    m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_bListening; });
  }
  ~SimListener() {
    StopReceiver(&m_stop);
    m_thread.join();
  }
  SimListener(const SimListener&) = delete;
  SimListener& operator=(const SimListener&) = delete;

  bool listening() {
    std::lock_guard lock(m_lock);
    return m_bListening;
  }

  // Waits until `done` holds for what was heard so far (the packets stay).
  bool WaitFor(const std::function<bool(const std::vector<T_HEARD>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, timeout, [&] { return done(m_heard); });
  }

  // Everything heard until nothing more came for `quiet`; the list is emptied.
  std::vector<T_HEARD> Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(600)) {
    std::unique_lock lock(m_lock);
    for (;;) {
      const size_t n = m_heard.size();
      if (!m_cv.wait_for(lock, quiet, [&] { return m_heard.size() != n; })) break;
    }
    std::vector<T_HEARD> out;
    out.swap(m_heard);
    return out;
  }

  void Clear() {
    std::lock_guard lock(m_lock);
    m_heard.clear();
  }

 private:
  static void OnPacket(const T_NAS_INFO* pInfo, const uint8_t* pPacket, int, void* pUser) {
    auto* self = static_cast<SimListener*>(pUser);
    std::lock_guard lock(self->m_lock);
    self->m_heard.push_back({*pInfo, pPacket[kPktOffSequence], std::chrono::steady_clock::now()});
    self->m_cv.notify_all();
  }

  std::atomic<int> m_stop{0};
  std::mutex m_lock;  // guards m_heard and m_bListening
  std::condition_variable m_cv;
  std::vector<T_HEARD> m_heard;
  bool m_bListening = false;
  std::thread m_thread;
};

inline std::string HostIdOf(const T_NAS_INFO& info) {
  return std::string(ReadTextField(info.szHostId));
}

inline std::string TextOf(const char* field, size_t size) {
  return std::string(ReadTextField(field, size));
}
#define QV_TEXT(field) ::quorvix::test::TextOf(field, sizeof(field))

// The packets of one command (and host id, when given).
inline std::vector<T_HEARD> Only(const std::vector<T_HEARD>& heard, uint8_t byCommand,
                                 const std::string& hostId = {}) {
  std::vector<T_HEARD> out;
  for (const T_HEARD& h : heard)
    if (h.info.byCommand == byCommand && (hostId.empty() || HostIdOf(h.info) == hostId)) out.push_back(h);
  return out;
}

// Announcements counted by host id.
inline std::map<std::string, int> AnnouncementsById(const std::vector<T_HEARD>& heard) {
  std::map<std::string, int> count;
  for (const T_HEARD& h : heard)
    if (h.info.byCommand == kNasCmdAnnounce) ++count[HostIdOf(h.info)];
  return count;
}

}  // namespace quorvix::test
