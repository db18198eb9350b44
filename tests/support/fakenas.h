// SPDX-License-Identifier: GPL-3.0-or-later
// A small peer that plays NAS servers on the discovery port, for the service's tests: it
// answers discovery requests with each server's announcement (after a delay of the test's
// choosing), hands requests to the test's handler and sends its replies, and records what
// it received. Built on the protocol library; runs in a thread of the test process. Only
// in the network lab.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/nasinfo.h"
#include "protocol/transport.h"

namespace quorvix::test {

struct FakeReply {
  T_NAS_INFO info;  // byCommand 2, 4 or 5
  std::chrono::milliseconds delay{0};
};

struct FakeReceived {
  std::uint8_t byCommand = 0;
  bool bDuplicate = false;  // the same bytes as one of the last datagrams
  T_NAS_INFO info;
  std::chrono::steady_clock::time_point at;
};

class FakeNas {
 public:
  using RequestHandler = std::function<std::vector<FakeReply>(const T_NAS_INFO& request)>;

  FakeNas() = default;
  ~FakeNas();
  FakeNas(const FakeNas&) = delete;
  FakeNas& operator=(const FakeNas&) = delete;

  // Binds 0.0.0.0:nPort (shared with the other programs on the host) and starts the thread.
  bool Start(int nPort = kDiscoveryPort);
  void Stop();

  // A server that answers every new discovery request with `info` (byCommand 2) after `delay`.
  void AddServer(const T_NAS_INFO& info, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  void RemoveServer(const std::string& hostId);
  // Called once for each new request (command 3) to one of the servers; its replies are sent.
  void OnRequest(RequestHandler handler);

  // Builds and sends one packet of the record's command right away.
  int Send(const T_NAS_INFO& info);

  std::vector<FakeReceived> Received() const;
  // Datagrams of a command received so far (duplicates included when asked).
  std::size_t Count(std::uint8_t byCommand, bool bWithDuplicates = false) const;
  bool WaitCount(std::uint8_t byCommand, std::size_t n, std::chrono::milliseconds timeout,
                 bool bWithDuplicates = false) const;

 private:
  struct Server {
    T_NAS_INFO info;
    std::chrono::milliseconds delay;
  };
  struct Scheduled {
    std::chrono::steady_clock::time_point due;
    T_NAS_INFO info;
  };
  void Loop();
  void Handle(std::uint8_t* pData, std::size_t nBytes);

  int m_fd = -1;
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;

  mutable std::mutex m_lock;  // guards everything below
  mutable std::condition_variable m_changed;
  std::vector<Server> m_servers;
  RequestHandler m_handler;
  std::vector<Scheduled> m_scheduled;
  std::vector<FakeReceived> m_received;
  std::vector<std::vector<std::uint8_t>> m_recentHeaders;
};

}  // namespace quorvix::test
