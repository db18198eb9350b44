// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/initstartpage.h"

#include <QVBoxLayout>

#include "common/langstring.h"
#include "common/textids.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

// The button ids 0 and 1 equal the setup modes, so a click stores the mode at once through
// idClicked. 1-click is ticked from the start.
CInitStartPage::CInitStartPage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pIntro = NewTextLabel(this, IDC_INTRO, true);
  m_pOneClick = new QRadioButton(this);
  m_pCustom = new QRadioButton(this);
  SetDlgCtrlID(m_pOneClick, IDC_ONE_CLICK);
  SetDlgCtrlID(m_pCustom, IDC_CUSTOM);
  m_pOneClickText = NewTextLabel(this, IDC_ONE_CLICK_TEXT, true);
  m_pCustomText = NewTextLabel(this, IDC_CUSTOM_TEXT, true);
  m_pGroup = new QButtonGroup(this);
  m_pGroup->addButton(m_pOneClick, 0);
  m_pGroup->addButton(m_pCustom, 1);
  m_pOneClick->setChecked(true);
  connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int id) { m_nSetupMode = id; });

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(dlu.ToPixelsY(3));
  layout->addWidget(m_pIntro);
  layout->addSpacing(dlu.ToPixelsY(8));
  // Each choice's explanation sits under it, indented to the radio's text.
  const int indent = dlu.ToPixelsX(12);
  for (auto [radio, explanation] :
       {std::pair{m_pOneClick, m_pOneClickText}, std::pair{m_pCustom, m_pCustomText}}) {
    layout->addWidget(radio);
    auto* row = new QHBoxLayout;
    row->addSpacing(indent);
    row->addWidget(explanation, 1);
    layout->addLayout(row);
    layout->addSpacing(dlu.ToPixelsY(6));
  }
  layout->addStretch(1);
}

// Each initialisation starts again from 1-click, with the mode matching the radio.
bool CInitStartPage::OnInitDialog() {
  m_pIntro->setText(LoadLangString(textid::kInitStartIntro));
  m_pOneClick->setText(LoadLangString(textid::kOneClickSetup));
  m_pOneClickText->setText(LoadLangString(textid::kOneClickText));
  m_pCustom->setText(LoadLangString(textid::kCustomSetup));
  m_pCustomText->setText(LoadLangString(textid::kCustomText));
  m_pOneClick->setChecked(true);
  m_nSetupMode = 0;
  return true;
}

// The radios are read again because setChecked called from code emits no idClicked. The method
// returns 0 in every case, whereas the volume page returns -1 to refuse.
int CInitStartPage::OnWizardNext() {
  m_nSetupMode = m_pCustom->isChecked() ? 1 : 0;
  return 0;
}

}  // namespace quorvix
