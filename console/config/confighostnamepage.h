// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigHostNamePage: the configuration sheet's "Server" page. It shows the server's name in an
// edit that takes at most 32 letters, digits and '-' while the user types; an empty name is
// refused before anything is sent ("Please enter the host name."), and the name goes into the
// request only when it differs from the server's current one.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "console/config/configpage.h"
#include "widgets/maskededit.h"

namespace quorvix {

class CConfigHostNamePage : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 142;
  static constexpr int kTextId = 1014;
  static constexpr int kLabelId = 1015;
  static constexpr int kNameEditId = 1016;
  static constexpr int kPictureId = 1164;

  explicit CConfigHostNamePage(CConfigPropSheet& sheet);

  bool Validate() override;
  bool Apply() override;
  // Texts, picture and layout for the sheet's font.
  void OnSheetInitDialog() override;

  CMaskedEdit* GetNameEdit() const { return m_pName; }

 protected:
  // The server's name, at the page's first display.
  bool OnInitDialog() override;

 private:
  QLabel* m_pPicture;
  QLabel* m_pText;
  QLabel* m_pLabel;
  CMaskedEdit* m_pName;
  QHBoxLayout* m_pLayout;
  QVBoxLayout* m_pColumn;
  QGridLayout* m_pGrid;
};

}  // namespace quorvix
