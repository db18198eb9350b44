// SPDX-License-Identifier: GPL-3.0-or-later
// CWaitDlg: the small progress dialog a window shows while it waits for the servers (the scan of
// the main view, the configuration sheet's apply). The bar runs round its range once every tick
// of 100 ms; the dialog closes by itself after `range` ticks, or at the next tick after Finish.
// Its Cancel button starts disabled; the opener enables it when waiting longer is pointless
// (EnableCancel), and then it finishes the wait. Enter, Escape and the close box do nothing.
//
//   CWaitDlg wait(app.GetUIFontSize(), app.GetUIFontFace(), view, 100);
//   m_pWaitDlg = &wait;          // so that the event that ends the wait can reach it
//   wait.DoModal();              // always IDCANCEL: the dialog reports no choice
//   m_pWaitDlg = nullptr;
#pragma once

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "common/langstring.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CWaitDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 238;
  static constexpr int kProgressId = 1078;
  static constexpr int kCancelId = 1159;
  static constexpr int kTickMs = 100;

  // `range` ticks at most (100 lasts about 10 s, 600 about 60 s); the caption is a string id.
  CWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int range,
           int captionId = textid::kAppTitle);
  ~CWaitDlg() override;

  // The dialog closes at its next tick.
  void Finish();
  // Makes the Cancel button usable.
  void EnableCancel();

  bool IsFinishing() const { return m_bFinish; }
  int GetRange() const { return m_nRange; }
  int GetPosition() const { return m_nPosition; }
  int GetRemainingTicks() const { return m_nRemaining; }

 protected:
  bool OnInitDialog() override;
  // Enter and Escape do not close the dialog: only the wait's end or Cancel does.
  void OnOK() override {}
  void OnCancel() override {}
  void OnCommand(int id) override;

 private:
  void OnTick();

  const int m_nRange;
  const int m_nCaptionId;
  int m_nPosition = 0;
  int m_nRemaining = 0;
  bool m_bFinish = false;
  QTimer m_timer;
  QProgressBar* m_pProgress;
  QPushButton* m_pCancel;
};

}  // namespace quorvix
