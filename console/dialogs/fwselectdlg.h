// SPDX-License-Identifier: GPL-3.0-or-later
// CFWSelectDlg: the choice of the firmware image file. A path field with a browse button that
// opens a file dialog for "*.img" files, and a red note that the server restarts afterwards. OK
// is usable while the field holds a path; a file that cannot be read is reported on OK and the
// dialog stays open.
//
//   CFWSelectDlg dlg(size, face, view, app.GetDisplayClass());
//   if (dlg.DoModal() == IDOK) upload(dlg.GetPath());
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "widgets/basedlg.h"

namespace quorvix {

class CFWSelectDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 446;
  static constexpr int kPathId = 1172;
  static constexpr int kBrowseId = 1173;
  static constexpr int kNoteId = 1174;
  static constexpr int kPromptId = 1175;
  static inline const QColor kNoteColor{255, 0, 0};

  CFWSelectDlg(int fontSize, const QString& fontFace, QWidget* owner, int displayClass);

  QString GetPath() const { return m_strPath; }
  QLineEdit* GetPathEdit() const { return m_pPath; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnBrowse();

  const int m_nDisplayClass;
  QString m_strPath;
  QLabel* m_pPrompt;
  QLineEdit* m_pPath;
  QToolButton* m_pBrowse;
  QLabel* m_pNote;
  QPushButton* m_pOk;
};

}  // namespace quorvix
