// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/accountcheckpage.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/langstring.h"
#include "console/wizards/netdrivewizard.h"

namespace quorvix {

// The two radios join one button group with ids 0 and 1, the same values m_nCredentialChoice
// takes; the group keeps exactly one of them checked.
CAccountCheckPage::CAccountCheckPage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pPrompt->setWordWrap(true);
  m_pKeep = new QRadioButton(this);
  m_pDisconnect = new QRadioButton(this);
  m_pList = new QTreeWidget(this);
  SetDlgCtrlID(m_pPrompt, IDC_PROMPT);
  SetDlgCtrlID(m_pKeep, IDC_KEEP);
  SetDlgCtrlID(m_pDisconnect, IDC_DISCONNECT);
  SetDlgCtrlID(m_pList, IDC_LIST);
  auto* group = new QButtonGroup(this);
  group->addButton(m_pKeep, 0);
  group->addButton(m_pDisconnect, 1);
  m_pList->setColumnCount(2);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setAlternatingRowColors(true);
  m_pList->header()->setSectionsMovable(true);
  m_pList->setMinimumHeight(dlu.ToPixelsY(50));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(dlu.ToPixelsY(5));
  layout->addWidget(m_pPrompt);
  layout->addWidget(m_pKeep);
  layout->addWidget(m_pDisconnect);
  // Stretch factor 1 gives the list all extra height, so the prompt and radios keep their size
  // when the page grows.
  layout->addWidget(m_pList, 1);
  setMinimumSize(dlu.ToPixels(300, 130));
}

// Fills the page from the network drive wizard; in any other sheet the page stays blank and still
// reports success.
bool CAccountCheckPage::OnInitDialog() {
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  if (!wizard) return true;
  const QString user = wizard->GetLoginPage().m_strUserName;
  m_pPrompt->setText(LoadLangString(textid::kConnectingWithOtherAccount, wizard->GetServerName()));
  m_pDisconnect->setText(LoadLangString(textid::kDisconnectAndConnectWith, user));
  // Reset to 0 to match the Keep radio, which is checked below.
  m_nCredentialChoice = 0;
  m_pList->setHeaderLabels({LoadLangString(textid::kRemotePath), LoadLangString(textid::kLocalPath)});
  m_pList->setColumnWidth(0, 200);
  m_pList->setColumnWidth(1, 200);
  m_pList->setAccessibleName(m_pPrompt->text());
  // Each listed connection is pushed together with its tree row, so within one call entries and
  // rows are in the same order.
  m_vecListed.clear();
  QString otherUser;
  // Only mounts of this server by another named account are listed. Example: login user "alice"
  // with mounts by "bob", by an empty user name and by "alice" lists only bob's mount, and
  // otherUser becomes "bob".
  for (const T_CONNECTION& c : wizard->m_vecConnections) {
    if (!IsConnectionToServer(c, wizard->GetWebAddress().toStdString()) || c.strUserName.empty() ||
        c.strUserName == user.toStdString())
      continue;
    otherUser = QString::fromStdString(c.strUserName);  // the last such account names the choice
    m_vecListed.push_back(c);
    auto* row = new QTreeWidgetItem(m_pList);
    row->setText(0, QString::fromStdString(c.strRemoteName));
    row->setText(1, QString::fromStdString(c.strLocalName));
  }
  // The other mounts stay as they are and the new one is made beside them with this account: a
  // server can be mounted under two accounts here, so "current credentials" are not borrowed.
  m_pKeep->setText(LoadLangString(textid::kKeepConnectionsAndConnect, otherUser, user));
  m_pKeep->setChecked(true);
  return true;
}

// The choice is read when the page is left: 1 only when Disconnect is checked, any other state
// counts as keep (0).
bool CAccountCheckPage::OnKillActive() {
  m_nCredentialChoice = m_pDisconnect->isChecked() ? 1 : 0;
  return true;
}

}  // namespace quorvix
