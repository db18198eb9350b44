// SPDX-License-Identifier: GPL-3.0-or-later
// Sample windows built on the console's bases, for the screenshot review: they use the real
// texts, pictures and controls the later dialogs and wizards will.
#pragma once

#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <memory>

#include "widgets/animimage.h"
#include "widgets/basebutton.h"
#include "widgets/basedlg.h"
#include "widgets/basepropsheet.h"
#include "widgets/popuptext.h"

namespace quorvix {

class CVantorixApp;

// A login-style dialog: texts, two labelled edits, OK and Cancel.
class CSampleLoginDlg : public CBaseDlg {
 public:
  CSampleLoginDlg(const CVantorixApp& app, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  QLineEdit* m_pUser;
  QLineEdit* m_pPassword;
};

// A three-page wizard: start (choice), basic settings (edits, warning mark, popup hint),
// progress (busy marks, step pictures).
class CSampleWizard : public CBasePropSheet {
 public:
  explicit CSampleWizard(const CVantorixApp& app, QWidget* parent = nullptr);
  ~CSampleWizard() override;
  // Shows the password mismatch hint on the basic page (the page must be active).
  void ShowMismatch();

 private:
  std::unique_ptr<CBasePropPage> m_pStart;
  std::unique_ptr<CBasePropPage> m_pBasic;
  std::unique_ptr<CBasePropPage> m_pProgress;
};

// A tabbed sheet with two configuration-style pages, one of them modified.
class CSampleConfigSheet : public CBasePropSheet {
 public:
  explicit CSampleConfigSheet(const CVantorixApp& app, QWidget* parent = nullptr);
  ~CSampleConfigSheet() override;
  void MarkModified();

 private:
  std::unique_ptr<CBasePropPage> m_pName;
  std::unique_ptr<CBasePropPage> m_pPassword;
};

// The picture buttons of the main view in their four states, the menu buttons, a picture button
// with text, the warning mark and a check list with its check-all header.
std::unique_ptr<QWidget> MakeButtonPanel(const CVantorixApp& app);

}  // namespace quorvix
