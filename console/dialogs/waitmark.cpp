// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/waitmark.h"

#include <QHBoxLayout>

#include "common/langstring.h"
#include "widgets/skinpictures.h"

namespace quorvix {

CWaitMark::CWaitMark(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_pBusy = new CAnimImage(this);
  std::vector<int> frames;
  // There is one skin image for each frame, taken from consecutive slots that start at
  // kSlotBusyFirst.
  for (int i = 0; i < kBusyFrameCount; ++i) frames.push_back(GetCurrentSkinImageId(kSlotBusyFirst + i));
  m_pBusy->SetAnimation(frames);
  m_pText = new QLabel(LoadLangString(textid::kWaitingForServer), this);
  m_pText->setTextFormat(Qt::PlainText);
  // The animation has no text of its own, so it takes the label's text as its accessible name.
  m_pBusy->setAccessibleName(m_pText->text());
  row->addWidget(m_pBusy);
  row->addWidget(m_pText, 1);
  // Keeps its room while hidden, so the window does not jump when a call starts.
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  // The mark starts hidden and is shown only while a worker that it follows is busy.
  hide();
}

void CWaitMark::Follow(CPortalWorker* worker) {
  // The previous worker's connection is dropped first, so that only one worker drives the mark.
  disconnect(m_connection);
  m_pWorker = worker;
  if (worker) m_connection = connect(worker, &CPortalWorker::busyChanged, this, &CWaitMark::SetWaiting);
  // busyChanged reports only changes, so the mark is first matched to the worker's present state.
  SetWaiting(worker && worker->IsBusy());
}

void CWaitMark::SetWaiting(bool waiting) {
  m_bWaiting = waiting;
  if (waiting) {
    m_pBusy->StartAnimation(100);
    show();
  } else {
    m_pBusy->StopAnimation();
    hide();
  }
}

}  // namespace quorvix
