// SPDX-License-Identifier: GPL-3.0-or-later
// Listens for Wake-on-LAN magic packets on a UDP port, on the allowed interfaces only, and
// hands the MAC address of each to a callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/fd.h"

namespace quorvix::nassim {

// The MAC of a magic packet: six 0xFF bytes, then sixteen copies of one MAC address. A
// password of up to six bytes may follow (as some senders add); anything else is not one.
bool ParseMagicPacket(const uint8_t* pData, size_t nBytes, uint8_t byMac[6]);

class CWolListener {
 public:
  using Callback = std::function<void(const uint8_t byMac[6])>;

  CWolListener() = default;
  ~CWolListener();
  CWolListener(const CWolListener&) = delete;
  CWolListener& operator=(const CWolListener&) = delete;

  // Binds 0.0.0.0:nPort now (so a failure is reported at once) and receives on a thread.
  bool Start(int nPort, Callback callback, std::string* pWhy);
  void Stop();

 private:
  void Run();

  Callback m_callback;
  quorvix::platform::UniqueFd m_socket;
  quorvix::platform::UniqueFd m_wake;  // eventfd that ends the thread
  std::thread m_thread;
};

}  // namespace quorvix::nassim
