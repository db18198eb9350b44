// SPDX-License-Identifier: GPL-3.0-or-later
// CVantorixApp: the console's application object. One per process, made in main() after the
// QApplication. It keeps the console to one instance per user, measures the user-interface font
// to choose the display class and scale factor, selects the language, and opens the main frame.
//
// Every window sizes itself with ScaleSize and picks its pictures with GetSkinImageId(slot);
// dialogs and sheets get the UI font face and size from GetUIFontFace / GetUIFontSize.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTranslator>
#include <memory>

#include "common/appsettings.h"
#include "common/languagetable.h"
#include "console/pinnotice.h"
#include "console/quitsignals.h"
#include "console/singleinstance.h"

namespace quorvix {

class CMainFrame;

class CVantorixApp : public QObject {
  Q_OBJECT

 public:
  // Exit codes of a start that ends in InitInstance.
  static constexpr int kExitActivatedOther = 0;  // another console runs and came to the front
  static constexpr int kExitFailed = 1;          // the console could not start (message on stderr)
  static constexpr int kExitOtherSilent = 2;     // another console runs but did not answer

  // With the user's settings, or with those of an INI file (tests, tools).
  CVantorixApp();
  explicit CVantorixApp(const QString& settingsPath);
  ~CVantorixApp() override;
  CVantorixApp(const CVantorixApp&) = delete;
  CVantorixApp& operator=(const CVantorixApp&) = delete;

  // The application object of this process; null before it is made and after it is gone.
  static CVantorixApp* Instance();

  // Start-up: single instance, display class, language, main frame. False when this process
  // is to end at once, with GetExitCode().
  bool InitInstance();
  // The end: the main frame goes, the instance locks are released. Returns the exit code.
  int ExitInstance();
  int GetExitCode() const { return m_nExitCode; }

  CAppSettings& GetSettings() { return *m_pSettings; }
  const CAppSettings& GetSettings() const { return *m_pSettings; }
  CLanguageTable& GetLanguageTable() { return m_languageTable; }
  // The UI font (the desktop's general font at the settings' size when the face is missing),
  // and the face and size every dialog and sheet is given.
  const QFont& GetUIFont() const { return m_fontUI; }
  QString GetUIFontFace() const { return m_pSettings->GetUIFontFace(); }
  int GetUIFontSize() const { return m_pSettings->GetUIFontSize(); }

  // Measures 10 horizontal dialog units of the UI font, picks the display class and factor,
  // and selects the language of the settings.
  void MeasureDisplayClass();
  // 0, 1 or 2, and the factor 1.0, 1.1 or 1.2 that goes with it.
  int GetDisplayClass() const { return m_nDisplayClass; }
  double GetScaleFactor() const { return m_nScaleTenths / 10.0; }
  // For tools and tests that show a class other than the measured one.
  void SetDisplayClass(int displayClass);

  // n times the scale factor, truncated toward zero.
  int ScaleSize(int n) const { return ScaleSize(n, m_nScaleTenths); }
  // The picture resource id of a slot in the current display class; 0 for an unknown slot.
  int GetSkinImageId(int slot) const;

  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
  // The About box, modal over `parent`.
  void ShowAboutDialog(QWidget* parent);

  // The table of the measured width: over 27.5 px class 2 (1.2), over 22.5 px class 1 (1.1),
  // else class 0 (1.0). The factor is given in tenths.
  static void DisplayClassOfWidth(int widthPx, int* displayClass, int* scaleTenths);
  static int ScaleSize(int n, int scaleTenths);

 private:
  void InstallQtTranslations();

  std::unique_ptr<CAppSettings> m_pSettings;
  CLanguageTable m_languageTable;
  QFont m_fontUI;
  int m_nDisplayClass = 0;
  int m_nScaleTenths = 10;
  int m_nExitCode = 0;
  CSingleInstance m_instance;
  std::unique_ptr<CQuitSignals> m_pQuitSignals;
  std::unique_ptr<QTranslator> m_pQtTranslator;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::unique_ptr<CPinNotice> m_pPinNotice;  // after the frame: the frame is its box's parent
};

// The same through the application object (factor 1.0 and class 0 when there is none).
int ScaleSize(int n);
int GetSkinImageId(int slot);

}  // namespace quorvix
