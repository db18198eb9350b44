// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/shareselpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QUrl>
#include <memory>

#include "common/langstring.h"
#include "common/shares/bookmarks.h"
#include "common/shares/smbmount.h"
#include "common/shares/smbshares.h"
#include "console/wizards/netdrivewizard.h"
#include "console/wizards/shareworker.h"
#include "console/wizards/websitepage.h"
#include "platform/trace.h"
#include "widgets/basepropsheet.h"

namespace quorvix {
namespace {

// Role stored on box entry 0 only when that entry is the share's new place name; entries without
// it are places of existing mounts, so every index sum below must know whether entry 0 carries it.
constexpr int kNewPlaceRole = Qt::UserRole + 1;  // the box entry that names the new place

}  // namespace

CShareSelPage::CShareSelPage() : CBasePropPage(kTemplateId) {
  // Spacings and minimum sizes are given in dialog units and turned into pixels here, so the page
  // scales with the wizard's font.
  const CDialogUnits dlu = DialogUnits();
  m_pTitle = new QLabel(this);
  m_pTitle->setWordWrap(true);
  m_pShareLabel = new QLabel(this);
  m_pShares = new QListWidget(this);
  m_pShares->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pPlaceLabel = new QLabel(this);
  m_pPlace = new QComboBox(this);
  m_pOpen = new QCheckBox(this);
  m_pReconnect = new QCheckBox(this);
  m_pWaitText = new QLabel(this);
  m_pWaitBar = new QProgressBar(this);
  // A range of 0 to 0 makes the bar a busy indicator with no percentage, since how long the
  // listing or mount takes is not known.
  m_pWaitBar->setRange(0, 0);
  m_pWaitBar->setTextVisible(false);
  // Plain text keeps server and share names, which come from the network and the language strings,
  // from being read as rich text.
  for (QLabel* label : {m_pTitle, m_pShareLabel, m_pPlaceLabel, m_pWaitText})
    label->setTextFormat(Qt::PlainText);
  // The buddies let each label's mnemonic move focus to its field.
  m_pShareLabel->setBuddy(m_pShares);
  m_pPlaceLabel->setBuddy(m_pPlace);
  SetDlgCtrlID(m_pTitle, IDC_TITLE);
  SetDlgCtrlID(m_pShareLabel, IDC_SHARE_LABEL);
  SetDlgCtrlID(m_pShares, IDC_SHARES);
  SetDlgCtrlID(m_pPlaceLabel, IDC_PLACE_LABEL);
  SetDlgCtrlID(m_pPlace, IDC_PLACE);
  SetDlgCtrlID(m_pOpen, IDC_OPEN);
  SetDlgCtrlID(m_pReconnect, IDC_RECONNECT);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(4));
  grid->addWidget(m_pTitle, 0, 0, 1, 2);
  grid->addWidget(m_pShareLabel, 1, 0, Qt::AlignTop);
  grid->addWidget(m_pShares, 1, 1);
  grid->addWidget(m_pPlaceLabel, 2, 0);
  grid->addWidget(m_pPlace, 2, 1);
  grid->addWidget(m_pOpen, 3, 1);
  grid->addWidget(m_pReconnect, 4, 1);
  grid->addWidget(m_pWaitText, 5, 0, 1, 2);
  grid->addWidget(m_pWaitBar, 6, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);
  m_pShares->setMinimumSize(dlu.ToPixels(130, 50));
  setMinimumSize(dlu.ToPixels(300, 130));
  m_pWaitText->hide();
  m_pWaitBar->hide();
  // Each change of the chosen share renames or creates the new place entry and re-checks Finish.
  connect(m_pShares, &QListWidget::itemSelectionChanged, this, &CShareSelPage::OnShareChanged);
}

bool CShareSelPage::OnInitDialog() {
  // Only a network drive wizard supplies the server and the login page; under any other sheet the
  // page keeps its empty texts.
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  if (!wizard) return true;
  m_pTitle->setText(LoadLangString(textid::kSelectShareAndPlace, wizard->GetServerName()));
  m_pOpen->setChecked(true);
  m_pReconnect->setChecked(true);
  // The web address is read once, when the dialog is set up; a later change on an earlier page
  // does not reach this value.
  m_strServerUNC = QStringLiteral("smb://") + wizard->GetWebAddress();
  m_pShareLabel->setText(LoadLangString(textid::kShareFolderLabel));
  m_pPlaceLabel->setText(LoadLangString(textid::kPlaceNameLabel));
  m_pOpen->setText(LoadLangString(textid::kOpenSharedFolder));
  m_pReconnect->setText(LoadLangString(textid::kRememberAndBookmark));
  m_pWaitText->setText(LoadLangString(textid::kConnectingPleaseWait));
  // The accessible names repeat the labels' texts, so they must be set after the texts are loaded.
  m_pShares->setAccessibleName(m_pShareLabel->text());
  m_pPlace->setAccessibleName(m_pPlaceLabel->text());
  m_pWaitBar->setAccessibleName(m_pWaitText->text());
  return true;
}

bool CShareSelPage::OnSetActive() {
  // The listing runs on the first activation only: going Back and Next again keeps the shares and
  // places already shown.
  if (!m_bListed) {
    m_bListed = true;
    StartListing();
  }
  return true;
}

void CShareSelPage::StartListing() {
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  if (!wizard) return;
  struct T_LISTING {
    T_SHARE_ACCOUNT account;
    std::vector<std::string> vecUnmount;
    int nResult = 0;
    std::vector<std::string> vecShares;
    std::vector<T_CONNECTION> vecMounts;
  };
  // Shared by the worker job, which fills it, and the done callback, which reads it on the GUI
  // thread; a shared pointer keeps it alive for both, and the callback is dropped if the page is
  // gone.
  auto listing = std::make_shared<T_LISTING>();
  listing->account = T_SHARE_ACCOUNT(wizard->GetWebAddress().toStdString(),
                                     wizard->GetLoginPage().m_strUserName.toStdString(),
                                     wizard->GetLoginPage().m_strUserPwd.toStdString());
  const CAccountCheckPage& check = wizard->GetAccountCheckPage();
  // Other connections are unmounted only when the account check page was shown and choice 1 was
  // made there; kernel mounts are left and only traced.
  if (check.WasShown() && check.m_nCredentialChoice == 1) {
    for (const T_CONNECTION& c : check.GetListed()) {
      if (c.bKernelMount)
        platform::Trace("[CShareSelPage] %s is a kernel mount: only its owner can unmount it",
                        c.strLocalName.c_str());
      else
        listing->vecUnmount.push_back(c.strUri);
    }
  }
  // The list, box and check boxes are disabled and Finish withheld until OnListed ends the wait.
  SetWaiting(true);
  RunShareJob(
      this,
      [listing] {
        // Unmounting comes before the listing and the enumeration, so the mounts read afterwards
        // no longer hold the ones just removed.
        for (const std::string& uri : listing->vecUnmount) UnmountShare(uri);
        // Nothing stays connected: the listing's connection closes when it is done.
        listing->nResult = ListShares(listing->account, listing->vecShares);
        // The account is wiped as soon as the listing no longer needs it, before the slower
        // enumeration.
        listing->account.Wipe();
        EnumConnections(listing->vecMounts);
      },
      [this, listing] { OnListed(listing->nResult, listing->vecShares, listing->vecMounts); });
}

void CShareSelPage::OnListed(int result, const std::vector<std::string>& shares,
                             const std::vector<T_CONNECTION>& mounts) {
  SetWaiting(false);
  // A failed listing is only traced: the list stays empty and UpdateFinish keeps Finish disabled,
  // so the user can still cancel.
  if (result != 0) platform::Trace("[CShareSelPage] no share listed: error %d", result);
  for (const std::string& share : shares) m_pShares->addItem(QString::fromStdString(share));
  // Existing mounts of other shares: their place can be taken over. GVfs mounts only; a kernel
  // mount belongs to its owner.
  m_vecMounts.clear();
  // Clearing the box and the vector together keeps their order in step, since m_vecMounts[i] is
  // box entry i until a new place name is put in front.
  m_pPlace->clear();
  for (const T_CONNECTION& c : mounts) {
    // GVfs mounts with a URI are kept, because only they can be unmounted and replaced by this
    // user.
    if (c.bKernelMount || c.strUri.empty()) continue;
    m_vecMounts.push_back(c);
    m_pPlace->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(c.strLocalName),
                                                    QString::fromStdString(c.strRemoteName)));
  }
  m_pPlace->setCurrentIndex(-1);  // none until a share gives the new place its name
  UpdateFinish();
}

// Example: choosing share "docs" puts "docs on SERVER" (from the language string) at entry 0 and
// marks it; choosing "media" later renames that same entry instead of adding another.
void CShareSelPage::OnShareChanged() {
  const QList<QListWidgetItem*> selected = m_pShares->selectedItems();
  if (!selected.isEmpty()) {
    auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
    const QString name = LoadLangString(textid::kShareOnServer, selected.first()->text(),
                                        wizard ? wizard->GetServerName() : QString());
    const bool hasNew = m_pPlace->count() > 0 && m_pPlace->itemData(0, kNewPlaceRole).toBool();
    // Read before any insert: -1 (nothing chosen) or 0 (the new name chosen) means the new name
    // should be chosen afterwards, while a chosen mount place is left as it is.
    const bool newChosen = m_pPlace->currentIndex() <= 0;
    if (hasNew) {
      m_pPlace->setItemText(0, name);
    } else {
      m_pPlace->insertItem(0, name);
      m_pPlace->setItemData(0, true, kNewPlaceRole);
    }
    if (newChosen) m_pPlace->setCurrentIndex(0);
  }
  UpdateFinish();
}

void CShareSelPage::OnWizardButtonsUpdated() {
  UpdateFinish();
}

void CShareSelPage::UpdateFinish() {
  // The wizard buttons belong to the sheet and serve whichever page is active, so a page in the
  // background must not change them.
  if (!GetSheet() || GetSheet()->GetActivePage() != this) return;
  // Finish needs the wait to be over and a share to be chosen; Cancel is taken away only while a
  // mount runs.
  const bool ready = !m_bWaiting && !m_pShares->selectedItems().isEmpty();
  // The listing may be left with Cancel; a mount runs to its end.
  GetSheet()->EnableWizardButtons((ready ? PSWIZB_FINISH : 0) | (m_bMounting ? 0 : PSWIZB_CANCEL),
                                  PSWIZB_FINISH | PSWIZB_CANCEL);
}

void CShareSelPage::SetWaiting(bool waiting) {
  // Every wait change ends in UpdateFinish, so the buttons follow m_bWaiting without each caller
  // having to re-check them.
  m_bWaiting = waiting;
  m_pShares->setEnabled(!waiting);
  m_pPlace->setEnabled(!waiting);
  m_pOpen->setEnabled(!waiting);
  m_pReconnect->setEnabled(!waiting);
  m_pWaitText->setVisible(waiting);
  m_pWaitBar->setVisible(waiting);
  setCursor(waiting ? Qt::BusyCursor : Qt::ArrowCursor);
  UpdateFinish();
}

void CShareSelPage::ShowBox(const QString& text) {
  WizardMessage(this, text);
}

bool CShareSelPage::OnWizardFinish() {
  // Set by the mount's callback just before it presses Finish again; this second call returns true
  // and lets the wizard close.
  if (m_bFinished) return true;
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  const QList<QListWidgetItem*> selected = m_pShares->selectedItems();
  // Finish pressed during a listing or without a chosen share does nothing.
  if (m_bWaiting || !wizard || selected.isEmpty()) return false;

  struct T_MOUNTING {
    T_MOUNT_REQUEST request;
    T_MOUNT_RESULT result;
  };
  // Shared between the worker, which mounts and wipes the account, and the GUI callback that reads
  // the result.
  auto mounting = std::make_shared<T_MOUNTING>();
  const QString share = selected.first()->text();
  mounting->request.account = T_SHARE_ACCOUNT(wizard->GetWebAddress().toStdString(),
                                              wizard->GetLoginPage().m_strUserName.toStdString(),
                                              wizard->GetLoginPage().m_strUserPwd.toStdString());
  mounting->request.strShare = share.toStdString();
  mounting->request.bRemember = m_pReconnect->isChecked();
  // An existing mount chosen as the place is unmounted first.
  const int place = m_pPlace->currentIndex();
  const bool hasNew = m_pPlace->count() > 0 && m_pPlace->itemData(0, kNewPlaceRole).toBool();
  // Example: with the new name at entry 0 and two mounts, choosing entry 2 gives mountIndex 1,
  // m_vecMounts[1]; choosing entry 0 gives -1, so the new name is used and nothing is replaced.
  const int mountIndex = place - (hasNew ? 1 : 0);
  // Without a new place entry the share's own name becomes the bookmark's name, unless a mount
  // place is chosen below.
  QString placeName = hasNew ? m_pPlace->itemText(0) : share;
  if (place >= 0 && mountIndex >= 0 && mountIndex < static_cast<int>(m_vecMounts.size())) {
    mounting->request.strReplaceUri = m_vecMounts[mountIndex].strUri;
    placeName = QString::fromStdString(m_vecMounts[mountIndex].strLocalName);
  }
  // The check boxes are read now, on the GUI thread, because the callback runs after the mount and
  // the user could change them meanwhile.
  const bool open = m_pOpen->isChecked();
  const bool bookmark = m_pReconnect->isChecked();
  // Set before SetWaiting, so the UpdateFinish that SetWaiting calls already takes Cancel away.
  m_bMounting = true;
  SetWaiting(true);
  RunShareJob(
      this,
      [mounting] {
        mounting->result = MountShare(mounting->request);
        // The account is wiped on the worker, right after the mount; the server and user remain
        // for the bookmark's URI in the callback.
        mounting->request.account.Wipe();
      },
      [this, mounting, open, bookmark, placeName] {
        m_bMounting = false;
        SetWaiting(false);
        const T_MOUNT_RESULT& r = mounting->result;
        if (r.eResult == EMountResult::kPermissionDenied) {
          ShowBox(LoadLangString(textid::kNoPermissionForFolder));
          // m_bFinished stays false, so the wizard stays on this page with the list enabled again.
          return;  // the user may choose another share
        }
        // A failed mount is reported but still ends the wizard, like a success, through the lines
        // below.
        if (r.eResult == EMountResult::kFailed) {
          ShowBox(LoadLangString(textid::kShareNotConnected, QString::fromStdString(r.strError)));
        } else {
          m_strMountedUri = QString::fromStdString(r.strUri);
          if (bookmark) {
            const T_SHARE_ACCOUNT& a = mounting->request.account;
            const QString uri =
                QString::fromStdString(ShareUri(a.strServer, mounting->request.strShare, a.strUser));
            if (AddFileManagerBookmark(uri, placeName) != EBookmarkResult::kWritten)
              ShowBox(LoadLangString(textid::kBookmarkNotWritten));
          }
          if (open) {
            // A local mount path is opened as a file; without one the mounted URI is handed to the
            // desktop.
            const QUrl url = r.strLocalPath.empty()
                                 ? QUrl(m_strMountedUri)
                                 : QUrl::fromLocalFile(QString::fromStdString(r.strLocalPath));
            if (!QDesktopServices::openUrl(url))
              platform::Trace("[CShareSelPage] the desktop cannot open %s", qUtf8Printable(url.toString()));
          }
        }
        m_bFinished = true;
        // Pressing Finish again re-enters OnWizardFinish, which now returns true at once and
        // closes the wizard.
        GetSheet()->PressButton(PSWIZB_FINISH);
      });
  // The first Finish only starts the mount: false keeps the wizard open until the callback ends
  // it.
  return false;
}

}  // namespace quorvix
