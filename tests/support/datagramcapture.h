// SPDX-License-Identifier: GPL-3.0-or-later
// A plain UDP listener on a port, like any other program on the host, recording every datagram
// with its sender and the interface it arrived on: what really went over the wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvix::test {

struct CapturedDatagram {
  std::vector<std::uint8_t> bytes;
  std::string strFrom;  // the sender's address, dotted
  std::string strIf;    // the arrival interface's name
};

class DatagramCapture {
 public:
  // Bound to the port on every address (a bind failure fails the running test).
  explicit DatagramCapture(int nPort);
  ~DatagramCapture();
  DatagramCapture(const DatagramCapture&) = delete;
  DatagramCapture& operator=(const DatagramCapture&) = delete;

  // Everything that arrives until nothing has come for `quiet`.
  std::vector<CapturedDatagram> Collect(std::chrono::milliseconds quiet = std::chrono::milliseconds(400));

 private:
  int m_fd = -1;
};

}  // namespace quorvix::test
