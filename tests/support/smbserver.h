// SPDX-License-Identifier: GPL-3.0-or-later
// A real SMB server for the share tests: Samba's smbd with a private configuration and
// directories, on a lab address, and a D-Bus session of the test's own in which GVfs mounts.
// Lab only (it listens on port 445 of the address it adds to lo).
//
//   SmbServer smb;                          // once per test program: smbd takes a second to start
//   ASSERT_TRUE(smb.Start()) << smb.error();
//   ASSERT_TRUE(StartSessionBus(dir)) ...   // before the first GIO call of the process
//
// Its shares, in this order: Public (readme.txt in it) and Media, plain; Secret, which the
// accounts may not open; Admin$, hidden; Printer, a printer. Accounts: kSmbUser and
// kSmbOtherUser, both with kSmbPassword. As a normal user smbd runs under uid_wrapper.
#pragma once

#include <memory>
#include <string>

#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

namespace quorvix::test {

inline constexpr char kSmbAddress[] = "127.0.0.2";
inline constexpr char kSmbUser[] = "admin";
inline constexpr char kSmbOtherUser[] = "otheruser";
inline constexpr char kSmbPassword[] = "admin";
inline constexpr char kSmbReadme[] = "hello from the lab\n";

class SmbServer {
 public:
  SmbServer() = default;
  ~SmbServer();
  SmbServer(const SmbServer&) = delete;
  SmbServer& operator=(const SmbServer&) = delete;

  // Adds the address to lo, writes the configuration and the accounts, starts smbd and waits
  // until it accepts connections.
  bool Start(const std::string& address = kSmbAddress);
  const std::string& error() const { return m_strError; }
  std::string SharePath(const std::string& share) const;

 private:
  std::unique_ptr<TempDir> m_dir;
  ChildProcess m_smbd;
  std::string m_strError;
};

// Starts a D-Bus session daemon of the test's own (GVfs is activated in it) with the XDG
// directories under `home`, and points this process at it (DBUS_SESSION_BUS_ADDRESS, XDG_*).
// Remote volume monitors are switched off: only GVfs's own mounts matter here. The daemon and
// what it started end with the returned process.
std::unique_ptr<ChildProcess> StartSessionBus(const std::string& home, std::string* error);

}  // namespace quorvix::test
