// SPDX-License-Identifier: GPL-3.0-or-later
// UDP transport of discovery packets: broadcast from every allowed local IPv4 address, the
// receive loop, the wake-up of a program's own receive loop, and Wake-on-LAN magic packets.
// All routines block the calling thread. Sends return 0 or a negative number (a negated errno
// for socket failures, -1 when the local addresses cannot be read, QV_* otherwise).
#pragma once

#include <atomic>
#include <cstdint>

#include "protocol/nasinfo.h"

namespace quorvix {
inline namespace protocol {

inline constexpr int kDiscoveryPort = 8888;  // a port argument of 0 means this one
inline constexpr int kWakeOnLanPort = 80;    // QUORVIX_WOL_PORT moves it (tests, unprivileged runs)
inline constexpr int kRepeatPauseMs = 200;   // between two sends of a repeated packet

// Called once per accepted packet with the parsed record, the plain packet (its buffer may be
// extended in place up to 2048 bytes) and the number of bytes that arrived.
using NAS_PACKET_CALLBACK = void (*)(const T_NAS_INFO* pInfo, const uint8_t* pPacket, int nReceived,
                                     void* pUser);

struct T_RECEIVE_OPTIONS {
  int nRcvBufBytes = 0;  // SO_RCVBUF for the socket when positive
  // Called with the socket once it is bound, before the first wait (further options, or a
  // sign that the loop is listening).
  void (*pfnOnSocket)(int fd, void* pUser) = nullptr;
  // When set, kept at the number of datagrams the system dropped for want of room in the
  // socket's buffer since the loop began (a receiver under a flood learns what it missed).
  std::atomic<uint32_t>* pDropped = nullptr;
};

// Broadcasts the packet to 255.255.255.255:nPort from every allowed local IPv4 address. The
// first send numbers a plain packet, scrambles and seals it in place, so the caller's buffer
// comes back scrambled and every address sends the same bytes.
int SendPacket(uint8_t* pPacket, int nPort);

// SendPacket nCount times, 200 ms apart, stopping at the first negative result.
int SendPacketRepeated(uint8_t* pPacket, int nCount, int nPort);

// nCount discovery requests (command 1), 200 ms apart.
int SendDiscovery(int nCount, int nPort = 0);

// Sets *pStop to 1 and wakes every ReceiveLoop of this process that runs on that flag, then
// broadcasts one wake-up packet (command 0) as the original design does.
int StopReceiver(std::atomic<int>* pStop, int nPort = 0);

// Sends the magic packet for the MAC text nCount times, 200 ms apart, to dwAddr (network
// order) at the Wake-on-LAN port. Each time it leaves once from every allowed local address
// (bound to it), like discovery: a directly wired server is reached without a default
// route, and nothing leaves through an interface outside the allow-list; on the loopback
// list it never leaves the machine. -ENETUNREACH when there is no allowed address.
int SendWakeOnLan(const char* pszMac, uint32_t dwAddr, int nCount);

// The Wake-on-LAN destination port: QUORVIX_WOL_PORT when it holds 1..65535, else 80.
int WakeOnLanPort();

// Receives discovery packets on 0.0.0.0:nPort (SO_REUSEADDR, so several programs on one host
// all get every broadcast) until *pStop becomes nonzero, a socket call fails, or nDeadline
// seconds (when positive) have passed. Datagrams that fail validation, repeat one of the last
// four accepted headers, or arrived on an interface outside the allow-list are dropped.
// Returns 0, or QV_EINVAL for a null flag or callback or a bad port.
int ReceiveLoop(std::atomic<int>* pStop, NAS_PACKET_CALLBACK pfnCallback, void* pUser, int nPort,
                int nDeadline);
int ReceiveLoop(std::atomic<int>* pStop, NAS_PACKET_CALLBACK pfnCallback, void* pUser, int nPort,
                int nDeadline, const T_RECEIVE_OPTIONS& options);

// Build a packet from the record and send it nCount times, 200 ms apart; each refuses a
// record whose byCommand is not its own (QV_EINVAL).
int SendAnnouncement(const T_NAS_INFO* pInfo, int nCount, int nPort);  // command 2
int SendRequest(const T_NAS_INFO* pInfo, int nCount, int nPort);       // command 3
int SendAnswer(const T_NAS_INFO* pInfo, int nCount, int nPort);        // command 4
int SendWithdrawal(const T_NAS_INFO* pInfo, int nCount, int nPort);    // command 5

}  // namespace protocol
}  // namespace quorvix
