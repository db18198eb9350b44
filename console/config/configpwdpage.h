// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigPwdPage: the configuration sheet's "Password" page: the new administrator password and
// its confirmation, each at most 32 letters, digits, spaces and "~!@#$%^&*" (other characters
// are refused while typing) and shown as dots. While the two entries differ a warning mark stands
// beside the confirmation and, once the typing pauses, a hint says so. An empty or unconfirmed
// password is refused before anything is sent; the password goes into the request when both
// entries are equal, and leaves the page once the request was handed over.
#pragma once

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "console/config/configpage.h"
#include "widgets/basebutton.h"
#include "widgets/maskededit.h"
#include "widgets/popuptext.h"

namespace quorvix {

// The page's note to itself that the confirmation changed (handled from the event loop, after
// the edit has finished its change).
inline constexpr int UM_CHECK_PASSWORD = 0x0400 + 10011;

class CConfigPwdPage : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 143;
  static constexpr int kLabelConfirmId = 1016;
  static constexpr int kTextId = 1017;
  static constexpr int kNewEditId = 1018;
  static constexpr int kConfirmEditId = 1019;
  static constexpr int kLabelNewId = 1020;
  static constexpr int kPictureId = 1165;
  static constexpr int kWarningId = 1180;
  static constexpr int kPopupId = 1181;
  // The hint shows when the typing has paused this long.
  static constexpr int kPopupDelayMs = 500;
  // Gap between the edits and the warning mark, in pixels.
  static constexpr int kWarningGapPx = 5;

  explicit CConfigPwdPage(CConfigPropSheet& sheet);
  ~CConfigPwdPage() override;

  bool Validate() override;
  bool Apply() override;
  // The typed password leaves the page.
  void OnChangesSent() override;
  // Texts, pictures, the hint and the layout for the sheet's font. The edits start empty.
  void OnSheetInitDialog() override;

  CMaskedEdit* GetNewEdit() const { return m_pNew; }
  CMaskedEdit* GetConfirmEdit() const { return m_pConfirm; }
  CBaseButton* GetWarningButton() const { return m_pWarning; }
  CPopupText* GetPopup() const { return m_pPopup.get(); }
  bool IsMismatch() const { return m_bMismatch; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void PostMessage(int message);
  // UM_CHECK_PASSWORD: the mark and the hint follow whether the entries differ.
  void OnCheckPassword();

  QLabel* m_pPicture;
  QLabel* m_pText;
  QLabel* m_pLabelNew;
  QLabel* m_pLabelConfirm;
  CMaskedEdit* m_pNew;
  CMaskedEdit* m_pConfirm;
  CBaseButton* m_pWarning;
  std::unique_ptr<CPopupText> m_pPopup;
  QHBoxLayout* m_pLayout;
  QVBoxLayout* m_pColumn;
  QGridLayout* m_pGrid;
  bool m_bMismatch = false;
};

}  // namespace quorvix
