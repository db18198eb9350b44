// SPDX-License-Identifier: GPL-3.0-or-later
// A fully filled T_NAS_INFO as a large server would announce it (7 interfaces, 16 disks,
// every text set), shared by the protocol tests, the fuzz seeds and the benchmarks.
// Header only and free of test frameworks, so benchmarks can use it too.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "protocol/nasinfo.h"
#include "protocol/textfield.h"

namespace quorvix::test {

inline uint32_t Ipv4Word(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// Every field set to a value the wire can carry. Fields a command does not carry are set
// too; the round-trip tests clear them from the expectation.
inline T_NAS_INFO SampleNasInfo(uint8_t byCommand) {
  T_NAS_INFO in;
  std::memset(&in, 0, sizeof in);
  in.byCommand = byCommand;
  in.byReserved = 0x5A;
  in.byDiskCount = 16;
  in.byNetifCount = 7;
  in.byLinkAggr = 3;
  in.byHttps = 1;
  in.byDateFormat = 2;
  in.byTimeFormat = 1;
  in.byTimeMode = 1;
  in.byNtpInterval = 2;
  in.byPowerAction = 2;
  in.byRaidLevel = 5;
  in.bySelDiskCount = 16;
  in.byInitialized = 1;
  in.bySleepSupport = 1;
  in.dwWebPort = 5001;
  in.dwUpdateMask = kNasUpdName | kNasUpdDns | kNasUpdNetif | kNasUpdNetif2;
  in.dwMemoryMB = 8192;
  in.nResult = -266;
  for (int i = 0; i < kNasMaxDisks; ++i) {
    T_NAS_DISK& d = in.tDisk[i];
    d.bySlot = uint8_t(i);
    d.byHealth = i == 3 ? 2 : 1;
    d.dwSizeMB = 3815447u + uint32_t(i);
    char model[48];
    std::snprintf(model, sizeof model, "WDC WD40EFRX-%02d", i);
    CopyTextField(d.szModel, model);
    in.bySelDisk[i] = uint8_t(i == 15 ? 0xFE : i);  // a negative slot byte travels sign-extended
  }
  for (int i = 0; i < kNasMaxNetifs; ++i) {
    T_NAS_NETIF& n = in.tNetif[i];
    const uint32_t kind = i < 5 ? 0 : (i == 5 ? 1 : 2);
    // kind, number, DHCP, carried bits 10-11, link, carried bits 14-25, bonding mode 4.
    n.dwFlags = kind | uint32_t(i) << 4 | 1u << 8 | 2u << 10 | 1u << 12 | 0xABCu << 14 | 4u << 26;
    char text[32];
    std::snprintf(text, sizeof text, "10.1.%d.20", i);
    n.dwIpAddr = Ipv4Word(text);
    n.dwNetmask = Ipv4Word("255.255.255.0");
    std::snprintf(text, sizeof text, "10.1.%d.1", i);
    n.dwGateway = Ipv4Word(text);
    std::snprintf(text, sizeof text, "10.1.%d.21", i);
    n.dwCurIpAddr = Ipv4Word(text);
    n.dwAddr5 = Ipv4Word("10.9.9.9");
    CopyTextField(n.szText13, "t13");
    std::snprintf(text, sizeof text, kind == 1 ? "LAGG%d" : "LAN%d", i + 1);
    CopyTextField(n.szName, text);
    std::snprintf(text, sizeof text, "00:11:32:AB:CD:%02X", i);
    CopyTextField(n.szMac, text);
  }
  in.dwDns[0] = Ipv4Word("192.168.1.2");
  in.dwDns[1] = Ipv4Word("8.8.4.4");
  CopyTextField(in.szModel, "TS-X64U");
  CopyTextField(in.szHostId, "00:11:32:AB:CD:00");
  CopyTextField(in.szFwVersion, "5.1.3.2450");
  CopyTextField(in.szText3, "t3");
  CopyTextField(in.szServerName, "Office-NAS");
  CopyTextField(in.szText6, "t6");
  CopyTextField(in.szTimeZone, "GMT+01:00");
  CopyTextField(in.szDateTime, "031514302024.26");
  CopyTextField(in.szUser, "admin");
  CopyTextField(in.szPassword, "old secret");
  CopyTextField(in.szNewPassword, "new secret");
  CopyTextField(in.szNtpServer, "pool.ntp.org");
  CopyTextField(in.szGwNetif, "LAN1");
  CopyTextField(in.szGateway, "10.1.0.1");
  CopyTextField(in.szCpu, "Celeron N5105 2.0GHz");
  CopyTextField(in.szUptime, "12 days 03:14");
  CopyTextField(in.szClientIp, "10.1.0.99");
  CopyTextField(in.szSerial, "Q21XB12345");
  return in;
}

}  // namespace quorvix::test
