// SPDX-License-Identifier: GPL-3.0-or-later
// COutgoingQueue: the records waiting for one console, first in first out, with the rules that
// keep it from growing with the traffic of the servers rather than with what the console asked
// for. A hostile peer that announces a thousand changing servers a second would otherwise fill
// the queue of every console that reads slower than that; with these rules each server has at
// most one record of each kind waiting, whatever it sends.
//
// Rules, applied to records not yet sent, per server (host id):
//   - a newer Updated replaces an older Updated, a newer Status Updated an older Status Updated:
//     the old one goes, the new one joins the end, so what a console applies last is always the
//     latest state;
//   - a Removed drops the server's waiting Updated and Status Updated; when the server's Added
//     (one of its own, not part of a table re-send) is still waiting too, the console never
//     learns of the server, so the Added goes and the Removed is not queued at all.
// Nothing else moves: a server's Added stays before its updates, a scan's Added records before
// its "finished", and every other record keeps its place.
//
// Not locked inside: the console server guards each queue with its client lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ipc/records.h"
#include "service/hostkey.h"
#include "service/packedrecord.h"

namespace quorvix::service {

// One record for consoles: kind and code, and the server's record unless the kind has none.
struct CFeedbackItem {
  std::uint32_t dwKind = 0;
  std::uint32_t dwCode = 0;
  CPackedRecord data;

  // The record as it goes over the wire.
  void Expand(ipc::T_NAS_FEEDBACK& out) const;
};

// A run of records: one notification, or a table re-send. Shared by every console it goes to.
using FeedbackRun = std::vector<CFeedbackItem>;

class COutgoingQueue {
 public:
  explicit COutgoingQueue(std::size_t nMaxRecords) : m_nMax(nMaxRecords) {}
  COutgoingQueue(const COutgoingQueue&) = delete;
  COutgoingQueue& operator=(const COutgoingQueue&) = delete;

  // Queues a run under the rules above (they apply to a run of one record; a longer run, a
  // table re-send, is queued as it is). False, with nothing more queued, when the queue would
  // then hold more than nMaxRecords records.
  bool Push(const std::shared_ptr<const FeedbackRun>& run);

  // The next record to send; the queue must not be empty.
  const CFeedbackItem& Front() const;
  // The front record was sent.
  void PopFront();

  bool empty() const { return m_queue.empty(); }
  // Records waiting.
  std::size_t size() const { return m_nRecords; }
  void clear();

 private:
  struct CEntry {
    std::shared_ptr<const FeedbackRun> run;
    std::size_t next = 0;  // records of the run already sent
  };
  using Entries = std::list<CEntry>;
  // A server's waiting records that a later one may replace or drop (end(): none).
  struct CWaiting {
    Entries::iterator added, updated, status;
  };

  // Forgets the entry as a server's waiting record, if it is one.
  void Unmark(Entries::iterator it);
  void Erase(Entries::iterator& slot);
  CWaiting& WaitingOf(const CHostKey& hostId);

  const std::size_t m_nMax;
  Entries m_queue;
  std::size_t m_nRecords = 0;
  std::unordered_map<CHostKey, CWaiting, CHostKeyHash> m_waiting;
};

}  // namespace quorvix::service
