// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/outgoingqueue.h"

namespace quorvix::service {

void CFeedbackItem::Expand(ipc::T_NAS_FEEDBACK& out) const {
  out.dwKind = dwKind;
  out.dwCode = dwCode;
  out.dwReserved = 0;
  data.Unpack(out.tData);
}

// Creates the host's bookkeeping on first use, with all three marks at end(), which means nothing
// of that kind is waiting.
COutgoingQueue::CWaiting& COutgoingQueue::WaitingOf(const CHostKey& hostId) {
  auto [it, bNew] = m_waiting.try_emplace(hostId);
  if (bNew) it->second = {m_queue.end(), m_queue.end(), m_queue.end()};
  return it->second;
}

// Takes off only the records of the entry not yet sent (size minus next) and resets the slot to
// end(). For example, a one-record run with next 0 takes off 1.
void COutgoingQueue::Erase(Entries::iterator& slot) {
  if (slot == m_queue.end()) return;
  m_nRecords -= slot->run->size() - slot->next;
  m_queue.erase(slot);
  slot = m_queue.end();
}

// Runs as an entry leaves the queue. It clears any mark that still points at the entry and drops
// the host's bookkeeping once no mark is left.
void COutgoingQueue::Unmark(Entries::iterator it) {
  const FeedbackRun& run = *it->run;
  if (run.size() != 1 || run.front().dwKind != ipc::kFeedbackNas) return;
  auto w = m_waiting.find(CHostKey(run.front().data.HostId()));
  if (w == m_waiting.end()) return;
  CWaiting& waiting = w->second;
  for (Entries::iterator* slot : {&waiting.added, &waiting.updated, &waiting.status})
    if (*slot == it) *slot = m_queue.end();
  if (waiting.added == m_queue.end() && waiting.updated == m_queue.end() && waiting.status == m_queue.end())
    m_waiting.erase(w);
}

// Single-record server notifications are merged per host. A new Updated or StatusUpdated replaces
// the one still waiting, and an Added is marked. A Removed drops the waiting updates, and when the
// Added is still unsent it is dropped too and nothing is queued.
bool COutgoingQueue::Push(const std::shared_ptr<const FeedbackRun>& run) {
  if (!run || run->empty()) return true;
  Entries::iterator* mark = nullptr;
  CHostKey host;
  if (run->size() == 1 && run->front().dwKind == ipc::kFeedbackNas && !run->front().data.empty()) {
    const CFeedbackItem& item = run->front();
    host = CHostKey(item.data.HostId());
    switch (item.dwCode) {
      case ipc::kNasUpdated:
        mark = &WaitingOf(host).updated;
        Erase(*mark);
        break;
      case ipc::kNasStatusUpdated:
        mark = &WaitingOf(host).status;
        Erase(*mark);
        break;
      case ipc::kNasAdded:
        mark = &WaitingOf(host).added;
        break;
      case ipc::kNasRemoved: {
        auto w = m_waiting.find(host);
        if (w == m_waiting.end()) break;
        CWaiting& waiting = w->second;
        Erase(waiting.updated);
        Erase(waiting.status);
        const bool bUnseen = waiting.added != m_queue.end();
        Erase(waiting.added);
        m_waiting.erase(w);
        if (bUnseen) return true;  // the console never learns of it
        break;
      }
      default:
        break;
    }
  }
  // Returns false when the records would pass m_nMax; entries erased above stay erased.
  if (m_nRecords + run->size() > m_nMax) {
    // The console is dropped for it; no empty bookkeeping is left behind meanwhile.
    if (auto w = m_waiting.find(host); mark != nullptr && w != m_waiting.end()) {
      const CWaiting& waiting = w->second;
      if (waiting.added == m_queue.end() && waiting.updated == m_queue.end() &&
          waiting.status == m_queue.end())
        m_waiting.erase(w);
    }
    return false;
  }
  m_queue.push_back({run, 0});
  m_nRecords += run->size();
  if (mark != nullptr) *mark = std::prev(m_queue.end());
  return true;
}

const CFeedbackItem& COutgoingQueue::Front() const {
  const CEntry& head = m_queue.front();
  return (*head.run)[head.next];
}

// Steps through a run one record at a time. The entry is popped only after its last record, and is
// unmarked first so that no mark points at it.
void COutgoingQueue::PopFront() {
  CEntry& head = m_queue.front();
  --m_nRecords;
  if (++head.next < head.run->size()) return;
  Unmark(m_queue.begin());
  m_queue.pop_front();
}

void COutgoingQueue::clear() {
  m_queue.clear();
  m_waiting.clear();
  m_nRecords = 0;
}

}  // namespace quorvix::service
