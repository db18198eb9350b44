// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/initprogresspage.h"

#include <QGridLayout>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <vector>

#include "common/langstring.h"
#include "common/textids.h"
#include "console/wizards/nasinitwizard.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/basepropsheet.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// Runs on the kernel's feedback thread: the notice is posted to the page, never handled there.
void OnInitCallback(void* pUser, int nCode, int nStep) {
  // The kernel hands back the pointer given at registration, which RegisterCallback sets to the
  // page itself. The queued call moves the notice to the page's thread, where timerEvent also
  // runs.
  auto* page = static_cast<CInitProgressPage*>(pUser);
  QMetaObject::invokeMethod(
      page, [page, nCode, nStep] { page->OnInitFeedback(nCode, nStep); }, Qt::QueuedConnection);
}

// Label texts of steps 1-4, indexed from 0 like the picture arrays.
constexpr int kStepLabelTexts[4] = {textid::kStepVolume, textid::kStepBasic, textid::kStepNetwork,
                                    textid::kStepDateTime};
constexpr int kStepLabelIds[4] = {CInitProgressPage::IDC_LABEL_VOLUME, CInitProgressPage::IDC_LABEL_BASIC,
                                  CInitProgressPage::IDC_LABEL_NETWORK,
                                  CInitProgressPage::IDC_LABEL_DATETIME};
// Indexed by step number 1-4. Entry 0 is never read, because OnFailed looks up a text only for a
// step in that range.
constexpr int kStepFailTexts[5] = {0, textid::kInitVolumeFailed, textid::kInitAccountFailed,
                                   textid::kInitNetworkFailed, textid::kInitDateTimeFailed};

}  // namespace

// Builds the layout only; pictures, texts and the run itself wait for OnInitDialog. Each step is
// one grid row: column 0 holds its three stacked pictures, and column 1 holds its label, which
// takes the spare width.
CInitProgressPage::CInitProgressPage(CNasInitWizard& wizard) : CBasePropPage(kTemplateId), m_wizard(wizard) {
  const CDialogUnits dlu = DialogUnits();
  m_pIntro = NewTextLabel(this, IDC_INTRO, true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(dlu.ToPixelsY(4));
  layout->addWidget(m_pIntro);
  layout->addSpacing(dlu.ToPixelsY(6));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(4));
  grid->setContentsMargins(dlu.ToPixelsX(10), 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    m_pBusy[i] = new CAnimImage(this);
    m_pDone[i] = new QLabel(this);
    m_pFail[i] = new QLabel(this);
    m_pLabels[i] = NewTextLabel(this, kStepLabelIds[i], true);
    SetDlgCtrlID(m_pBusy[i], kBusyIds[i]);
    SetDlgCtrlID(m_pDone[i], kDoneIds[i]);
    SetDlgCtrlID(m_pFail[i], kFailIds[i]);
    // A step's row keeps its height whichever of its pictures shows, or none.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pBusy[i], m_pDone[i], m_pFail[i]}) {
      QSizePolicy keep = w->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      w->setSizePolicy(keep);
    }
    // Only the busy picture shows at first; ShowStepsDone, OnFinished and OnFailed swap in the
    // done and failure pictures.
    m_pDone[i]->hide();
    m_pFail[i]->hide();
    // The three pictures of a step share one place.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pBusy[i], m_pDone[i], m_pFail[i]})
      grid->addWidget(w, i, 0, Qt::AlignCenter);
    grid->addWidget(m_pLabels[i], i, 1, Qt::AlignVCenter);
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addSpacing(dlu.ToPixelsY(8));
  m_pResult = NewTextLabel(this, IDC_RESULT, true);
  m_pResult->hide();
  // The result line keeps its place while hidden, so showing it at the end does not move the
  // portal box below it.
  QSizePolicy keep = m_pResult->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_pResult->setSizePolicy(keep);
  layout->addWidget(m_pResult);
  m_pPortal = new QCheckBox(this);
  SetDlgCtrlID(m_pPortal, IDC_OPEN_PORTAL);
  // The portal box appears only on success, and OnWizardFinish counts it only while it is shown.
  m_pPortal->hide();
  layout->addWidget(m_pPortal);
  layout->addStretch(1);
}

CInitProgressPage::~CInitProgressPage() {
  // The kernel keeps a pointer to this page, and dropping the registration here stops notices
  // aimed at a deleted page. This does nothing when EndRun has already dropped it.
  RegisterCallback(false);
}

// Zero or negative periods become 1 ms. Example: SetTickPeriods(0, 20) gives 1 ms step ticks and
// 20 ms start ticks.
void CInitProgressPage::SetTickPeriods(int stepMs, int startMs) {
  m_nStepMs = std::max(1, stepMs);
  m_nStartMs = std::max(1, startMs);
}

void CInitProgressPage::RegisterCallback(bool on) {
  // A repeated call with the same value does nothing, so EndRun and the destructor can both
  // unregister.
  if (on == m_bRegistered) return;
  m_bRegistered = on;
  if (on)
    m_wizard.Kernel().SetInitCallback(&OnInitCallback, this);
  else
    m_wizard.Kernel().SetInitCallback(nullptr, nullptr);
}

bool CInitProgressPage::OnInitDialog() {
  std::vector<int> frames;
  for (int i = 0; i < kBusyFrameCount; ++i) frames.push_back(GetCurrentSkinImageId(kSlotBusyFirst + i));
  const QPixmap done = LoadResourceImage(GetCurrentSkinImageId(kSlotStepDone));
  const QPixmap failed = LoadResourceImage(GetCurrentSkinImageId(kSlotStepFailed));
  for (int i = 0; i < 4; ++i) {
    m_pBusy[i]->SetAnimation(frames);
    m_pDone[i]->setPixmap(done);
    m_pFail[i]->setPixmap(failed);
    const QString name = LoadLangString(kStepLabelTexts[i]);
    m_pBusy[i]->setAccessibleName(name);
    m_pDone[i]->setAccessibleName(name);
    m_pFail[i]->setAccessibleName(name);
    m_pBusy[i]->StartAnimation(kFrameMs);
  }
  // The callback is registered and the start wait armed before the request goes out, so a notice
  // that comes at once finds the page listening.
  RegisterCallback(true);
  m_nTicks = kStartTicks;
  StartTimer(kStartTimer, m_nStartMs);
  const bool sent = m_wizard.StartInitialization();
  m_pIntro->setText(LoadLangString(textid::kInitWillBegin));
  for (int i = 0; i < 4; ++i) m_pLabels[i]->setText(LoadLangString(kStepLabelTexts[i]));
  m_pResult->setText(LoadLangString(textid::kInitCongratulations));
  m_pPortal->setText(LoadLangString(textid::kConnectPortalOnClose));
  // Nothing reached the server: no notice will come, so the run ends here rather than
  // after three minutes of steps that cannot happen.
  if (!sent) OnInitFeedback(kNasInitFailed, 0);
  return true;
}

void CInitProgressPage::OnWizardButtonsUpdated() {
  // Finish is enabled only once the run is over and stays disabled until then.
  if (CBasePropSheet* sheet = GetSheet())
    sheet->EnableWizardButtons(m_bOver ? PSWIZB_FINISH : 0, PSWIZB_FINISH);
}

void CInitProgressPage::StartTimer(int timerId, int periodMs) {
  // m_nTimerId records which logical timer the single QBasicTimer serves; starting it again
  // replaces the previous one.
  m_nTimerId = timerId;
  m_timer.start(periodMs, this);
}

void CInitProgressPage::StopTimer() {
  m_timer.stop();
  m_nTimerId = 0;
}

void CInitProgressPage::BeginStep(int step) {
  m_nStep = step;
  m_nInitState = kStateRunning;
  m_nTicks = kStepTicks[step];
  StartTimer(kStepTimers[step], m_nStepMs);
}

void CInitProgressPage::timerEvent(QTimerEvent* event) {
  // Timer events that do not come from m_timer go to the base class.
  if (event->timerId() != m_timer.timerId()) {
    CBasePropPage::timerEvent(event);
    return;
  }
  if (m_nTimerId == kStartTimer) {
    if (--m_nTicks > 0) return;
    StopTimer();
    // A failure may have been reported before the start notice: it is shown, not run over.
    if (m_nInitState == kStateFailed)
      OnFailed();
    else
      BeginStep(1);
    return;
  }
  // A step ends on the first tick after its state leaves running, through its done notice or a
  // failure, or when its ticks run out. Example: step 2 has 30 ticks, and a done notice after tick
  // 5 ends it at tick 6.
  --m_nTicks;
  if (m_nTicks > 0 && m_nInitState == kStateRunning) return;
  StopTimer();
  if (m_nInitState == kStateFailed) {
    OnFailed();
  } else if (m_nStep < 4) {
    ShowStepsDone(m_nStep);
    BeginStep(m_nStep + 1);
  } else if (m_nInitState == kStateRunning) {
    // Step 4 ran out of time without its notice.
    OnFailed();
  } else {
    // This branch does not call EndRun; only OnFinished and OnFailed end the run.
    ShowStepsDone(4);
  }
}

void CInitProgressPage::ShowStepsDone(int upTo) {
  // Marks steps 1 to upTo done (indices 0 to upTo-1). Values above 4 stop at 4, and 0 marks
  // nothing.
  for (int i = 0; i < upTo && i < 4; ++i) {
    m_pBusy[i]->StopAnimation();
    m_pBusy[i]->hide();
    m_pFail[i]->hide();
    m_pDone[i]->show();
  }
}

void CInitProgressPage::OnInitFeedback(int nCode, int nStep) {
  // Once the run has ended, every notice is dropped, including late ones queued before the
  // callback was unregistered.
  if (m_bOver) return;
  switch (nCode) {
    case kNasInitStarted:
      // A repeated or late start notice is ignored, whether a step has already begun or a failure
      // was noted.
      if (m_nInitState != kStateNotStarted) return;
      platform::Trace("[On_Init_Feedback] start init");
      StopTimer();
      BeginStep(1);
      break;
    case kNasInitFinished:
      platform::Trace("[On_Init_Feedback] init finish");
      OnFinished();
      break;
    case kNasInitFailed:
      platform::Trace("[On_Init_Feedback] init fail");
      // A failure within steps 1-4 is only noted here. The step timer's next tick, or the end of
      // the start wait, sees the failed state and calls OnFailed.
      m_nStep = nStep;
      m_nInitState = kStateFailed;
      // A failure that names no step (a refused request) has no step timer to wait for.
      if (nStep < 1 || nStep > 4) OnFailed();
      break;
    case kNasInitStepDone:
      // Only a notice for the current step counts; a notice for another step leaves the state
      // running.
      if (nStep == m_nStep) {
        platform::Trace("[On_Init_Feedback] step success step = %d", nStep);
        m_nInitState = kStateDone;
      }
      break;
    default:
      break;  // a step has begun: nothing to show
  }
}

// Example: a finish notice with m_nStep 3 marks steps 1-3 done and hides step 4's still-turning
// busy mark. The portal box is shown ticked, and the result text goes back to the page's normal
// colours.
void CInitProgressPage::OnFinished() {
  StopTimer();
  m_nInitState = kStateDone;
  ShowStepsDone(m_nStep);
  // Steps the server never reported were not part of this run: no mark keeps turning.
  for (int i = std::max(0, m_nStep); i < 4; ++i) {
    m_pBusy[i]->StopAnimation();
    m_pBusy[i]->hide();
  }
  m_pPortal->setChecked(true);
  m_pPortal->show();
  m_pResult->setText(LoadLangString(textid::kInitCongratulations));
  m_pResult->setPalette(palette());
  m_pResult->show();
  EndRun();
}

// Example: a failure in step 3 marks steps 1-2 done, stops and hides the busy marks of steps 3 and
// 4, and shows step 3's failure picture with the network failure text in kErrorColor. With no
// valid step, no step is marked and the general text is shown.
void CInitProgressPage::OnFailed() {
  platform::Trace("[Stop_Update] stop update");
  StopTimer();
  m_nInitState = kStateFailed;
  const int failed = (m_nStep >= 1 && m_nStep <= 4) ? m_nStep : 0;
  ShowStepsDone(failed > 0 ? failed - 1 : 0);
  for (int i = failed > 0 ? failed - 1 : 0; i < 4; ++i) {
    m_pBusy[i]->StopAnimation();
    m_pBusy[i]->hide();
  }
  if (failed > 0) m_pFail[failed - 1]->show();
  // A failure without a step has no step message; the general one says that nothing was set up.
  m_pResult->setText(LoadLangString(failed > 0 ? kStepFailTexts[failed] : textid::kUpdateFailed));
  QPalette error = m_pResult->palette();
  error.setColor(QPalette::WindowText, kErrorColor);
  m_pResult->setPalette(error);
  m_pResult->show();
  EndRun();
}

void CInitProgressPage::EndRun() {
  // m_bOver is set before the buttons update, so Finish becomes enabled. The kernel ends the
  // host's initialisation only if it still finds the host, and the callback is dropped last.
  m_bOver = true;
  OnWizardButtonsUpdated();
  const int index = m_wizard.Kernel().FindIndex(m_wizard.HostId());
  if (index >= 0) m_wizard.Kernel().EndInitialization(index);
  RegisterCallback(false);
}

bool CInitProgressPage::OnWizardFinish() {
  // True only when the box was shown, which happens only on success, and was left ticked.
  m_bOpenPortal = !m_pPortal->isHidden() && m_pPortal->isChecked();
  return true;
}

bool CInitProgressPage::OnQueryCancel() {
  // The server is being set up: the wizard stays until the run is over.
  return m_bOver;
}

}  // namespace quorvix
