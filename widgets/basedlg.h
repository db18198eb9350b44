// SPDX-License-Identifier: GPL-3.0-or-later
// CBaseDlg: the base of every modal dialog of the console.
//
// It gives the dialog the console's user-interface font and its background look: the window
// colour over the content, and a button-face strip under it that starts 5 dialog units above
// the OK button (the control with id IDOK). A derived dialog builds its controls in its
// constructor, sets their texts from string ids in OnInitDialog, and reacts in OnOK / OnCancel:
//
//   class CHelloDlg : public CBaseDlg {
//    public:
//     CHelloDlg(int size, const QString& face, QWidget* parent)
//         : CBaseDlg(size, face, kTemplateId, parent) {
//       ContentLayout()->addWidget(m_label = new QLabel(this));
//       AddDlgButton(IDOK);
//       AddDlgButton(IDCANCEL);
//     }
//    protected:
//     bool OnInitDialog() override {
//       CBaseDlg::OnInitDialog();
//       setWindowTitle(LoadLangString(307));
//       m_label->setText(LoadLangString(308));
//       return true;
//     }
//   };
//   CHelloDlg dlg(app.GetUIFontSize(), app.GetUIFontFace(), parent);
//   if (dlg.DoModal() == IDOK) ...
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/dialogunits.h"
#include "widgets/dlgitem.h"

namespace quorvix {

class CBaseDlg : public QDialog {
  Q_OBJECT

 public:
  // The font is the settings' face and point size (see MakeUIFont); the template id names the
  // dialog as the design does (100 the About box, 141 the login...).
  CBaseDlg(int fontSize, const QString& fontFace, int templateId, QWidget* parent = nullptr);
  ~CBaseDlg() override;

  // Runs OnInitDialog (once) and the modal loop. Returns IDOK (1), IDCANCEL (2) or the value
  // given to EndDialog.
  int DoModal();
  // Modeless: runs OnInitDialog (once) and shows the dialog. False when it was created already.
  bool Create();
  // Ends a modal run (or hides a modeless dialog) with that result.
  void EndDialog(int result);

  int GetTemplateId() const { return m_nTemplateId; }
  bool IsInitialized() const { return m_bInitialized; }
  QWidget* GetDlgItem(int id) const { return FindDlgItem(this, id); }
  // Sets the text of a label, button or edit found by id; false when there is none of those.
  bool SetDlgItemText(int id, const QString& text);

  // Dialog units of this dialog's font, and the conversions every layout uses.
  CDialogUnits DialogUnits() const { return CDialogUnits(font()); }
  QRect MapDialogRect(int left, int top, int right, int bottom) const {
    return DialogUnits().MapDialogRect(left, top, right, bottom);
  }

  // The content colour (the window colour once OnInitDialog has run).
  QColor GetBackgroundColor() const { return m_clrBackground; }
  // Where the button-face strip begins, in dialog coordinates: 5 vertical dialog units above
  // the OK button, or the bottom edge (no strip) when the dialog has no OK button.
  int ButtonStripTop() const;

 protected:
  // First thing after the dialog's controls exist and before it is shown: set texts, fill
  // controls. The base sets the background colour; derived dialogs call it first. Returns
  // true to give the focus to the first control, false when the dialog set it itself.
  virtual bool OnInitDialog();
  // The OK button, Enter on the default button: the base ends the dialog with IDOK.
  virtual void OnOK();
  // The Cancel button, Escape and the close box: the base ends the dialog with IDCANCEL.
  virtual void OnCancel();
  // A button made by AddDlgButton other than OK and Cancel was clicked.
  virtual void OnCommand(int id);

  // The standard layout: content above, a right-aligned row of buttons in the strip below. Made
  // on first use; a dialog that places its controls itself uses neither.
  QVBoxLayout* ContentLayout();
  QHBoxLayout* ButtonRow();
  // A push button of the usual size in the button row: IDOK (text 316 "Ok", the default button),
  // IDCANCEL (317 "Cancel") or another id with the given text. Its clicks go to OnOK, OnCancel
  // or OnCommand.
  QPushButton* AddDlgButton(int id, const QString& text = {});

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  void EnsureInitialized();
  void EnsureStandardLayout();

  const int m_nTemplateId;
  bool m_bInitialized = false;
  bool m_bHasBackground = false;  // false until OnInitDialog: the style paints the background
  QColor m_clrBackground;
  QVBoxLayout* m_pContent = nullptr;
  QHBoxLayout* m_pButtons = nullptr;
};

}  // namespace quorvix
