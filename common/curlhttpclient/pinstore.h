// SPDX-License-Identifier: GPL-3.0-or-later
// Where the public keys of the servers' https portals are remembered, by host id.
//
// A server's portal certificate is self-signed, so nothing vouches for it but our memory of it:
// on the first https contact the key the server shows is recorded; every later contact must show
// the same key. The caller chooses where that memory lives (the console's settings store, or
// CMemoryPinStore for one session) and hands it to the HTTP client.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// A pin is the text CURLOPT_PINNEDPUBLICKEY takes: "sha256//" and the base64 of the SHA-256 of
// the certificate's DER SubjectPublicKeyInfo (see publickeypin.h).
class CPinStore {
 public:
  virtual ~CPinStore() = default;

  // The pin recorded for the host id, nullopt when there is none. The text is returned as
  // stored; the client refuses it when it is not a well-formed pin.
  virtual std::optional<std::string> GetPin(std::string_view hostId) = 0;
  // Records (or replaces) the pin of the host id; false when it could not be stored.
  virtual bool SetPin(std::string_view hostId, std::string_view pin) = 0;
  // Forgets the pin of the host id (a server whose certificate was legitimately renewed);
  // false when it could not be removed. Forgetting a host without a pin succeeds.
  virtual bool ForgetPin(std::string_view hostId) = 0;
};

// Pins kept in memory for the life of the object: for a conversation that has no lasting store.
// Safe from several threads.
class CMemoryPinStore final : public CPinStore {
 public:
  std::optional<std::string> GetPin(std::string_view hostId) override;
  bool SetPin(std::string_view hostId, std::string_view pin) override;
  bool ForgetPin(std::string_view hostId) override;

 private:
  std::mutex m_lock;  // guards m_mapPins; a leaf: nothing else is locked while it is held
  std::map<std::string, std::string, std::less<>> m_mapPins;
};

}  // namespace quorvix
