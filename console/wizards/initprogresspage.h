// SPDX-License-Identifier: GPL-3.0-or-later
// CInitProgressPage: the initialisation wizard's last page. It sends the initialisation and
// follows the server through four steps (volume, name and password, network, date and time),
// each with a busy, a success and a failure picture. The server's notices move the steps on;
// without them steps 1-3 pass when their time runs out and step 4 then counts as failed.
//
// Timers (one runs at a time), at the tick period (1000 ms; 500 ms for the start wait):
//   5  the start notice: 10 ticks, then step 1 begins anyway
//   4  step 1 volume, 120 ticks     1  step 2 name and password, 30 ticks
//   3  step 3 network, 30 ticks      2  step 4 date and time, 30 ticks
#pragma once

#include <QBasicTimer>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QPointer>

#include "widgets/animimage.h"
#include "widgets/baseproppage.h"

namespace quorvix {

class CNasInitWizard;

class CInitProgressPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 259;
  static constexpr int IDC_INTRO = 1096;
  static constexpr int IDC_LABEL_BASIC = 1097;
  static constexpr int IDC_LABEL_DATETIME = 1098;
  static constexpr int IDC_LABEL_NETWORK = 1099;
  static constexpr int IDC_LABEL_VOLUME = 1100;
  static constexpr int IDC_RESULT = 1101;
  static constexpr int IDC_OPEN_PORTAL = 1103;
  static inline const QColor kErrorColor{255, 0, 0};
  // Busy, success and failure pictures of steps 1 (volume), 2 (name and password), 3 (network)
  // and 4 (date and time).
  static constexpr int kBusyIds[4] = {1112, 1105, 1111, 1110};
  static constexpr int kDoneIds[4] = {1108, 1109, 1107, 1106};
  static constexpr int kFailIds[4] = {1114, 1115, 1116, 1113};

  enum : int { kStateNotStarted = 0, kStateRunning = 1, kStateDone = 2, kStateFailed = 3 };
  static constexpr int kStartTimer = 5;
  static constexpr int kStartTicks = 10;
  static constexpr int kStepTimers[5] = {0, 4, 1, 3, 2};
  static constexpr int kStepTicks[5] = {0, 120, 30, 30, 30};
  static constexpr int kFrameMs = 50;

  explicit CInitProgressPage(CNasInitWizard& wizard);
  ~CInitProgressPage() override;

  // The tick periods; before the page is first shown. Tests shorten them.
  void SetTickPeriods(int stepMs, int startMs);

  int GetInitState() const { return m_nInitState; }
  int GetStep() const { return m_nStep; }
  int GetTicks() const { return m_nTicks; }
  // The timer that runs (1-5, numbered as above), 0 when none does.
  int GetRunningTimer() const { return m_timer.isActive() ? m_nTimerId : 0; }
  bool GetOpenPortal() const { return m_bOpenPortal; }
  // Whether the run has ended (finished or failed): Finish is enabled.
  bool IsOver() const { return m_bOver; }

  CAnimImage* GetBusyPicture(int step) const { return m_pBusy[step - 1]; }
  QLabel* GetDonePicture(int step) const { return m_pDone[step - 1]; }
  QLabel* GetFailPicture(int step) const { return m_pFail[step - 1]; }
  QLabel* GetResultText() const { return m_pResult; }
  QCheckBox* GetPortalBox() const { return m_pPortal; }

  // A notice of the server (NAS_INIT_* code, step), as the init callback delivers it.
  void OnInitFeedback(int nCode, int nStep);

 protected:
  bool OnInitDialog() override;
  void OnWizardButtonsUpdated() override;
  bool OnWizardFinish() override;
  bool OnQueryCancel() override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void StartTimer(int timerId, int periodMs);
  void StopTimer();
  void BeginStep(int step);
  void ShowStepsDone(int upTo);
  void OnFinished();
  void OnFailed();
  void EndRun();
  void RegisterCallback(bool on);

  CNasInitWizard& m_wizard;
  int m_nTicks = 0;
  int m_nInitState = kStateNotStarted;
  int m_nStep = 0;
  bool m_bOpenPortal = false;
  bool m_bOver = false;
  bool m_bRegistered = false;
  int m_nStepMs = 1000;
  int m_nStartMs = 500;
  QBasicTimer m_timer;
  int m_nTimerId = 0;

  QLabel* m_pIntro;
  QLabel* m_pLabels[4];
  CAnimImage* m_pBusy[4];
  QLabel* m_pDone[4];
  QLabel* m_pFail[4];
  QLabel* m_pResult;
  QCheckBox* m_pPortal;
};

}  // namespace quorvix
