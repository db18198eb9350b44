// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/vantorixapp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdio>

#include "common/langstring.h"
#include "console/aboutdlg.h"
#include "console/mainframe.h"
#include "console/programversion.h"
#include "platform/trace.h"
#include "widgets/dialogunits.h"
#include "widgets/foreground.h"
#include "widgets/skinpictures.h"
#include "widgets/uifont.h"

namespace quorvix {
namespace {

CVantorixApp* g_pApp = nullptr;

// Qt's own texts (the standard wizard captions) in the console's language, where Qt has them.
const char* QtLocaleOfLanguage(LANGID langId) {
  switch (langId) {
    case 2052:
      return "zh_CN";
    case 1028:
      return "zh_TW";
    case 1043:
      return "nl";
    case 1036:
      return "fr";
    case 1031:
      return "de";
    case 1040:
      return "it";
    case 1041:
      return "ja";
    case 1049:
      return "ru";
    case 1042:
      return "ko";
    case 1045:
      return "pl";
    default:
      return nullptr;
  }
}

}  // namespace

CVantorixApp::CVantorixApp() : m_pSettings(std::make_unique<CAppSettings>()) {
  g_pApp = this;
}

CVantorixApp::CVantorixApp(const QString& settingsPath)
    : m_pSettings(std::make_unique<CAppSettings>(settingsPath)) {
  g_pApp = this;
}

CVantorixApp::~CVantorixApp() {
  m_pMainFrame.reset();
  if (g_pApp == this) g_pApp = nullptr;
}

CVantorixApp* CVantorixApp::Instance() {
  return g_pApp;
}

bool CVantorixApp::InitInstance() {
  QCoreApplication::setOrganizationName(QStringLiteral("QUORVIX"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantorix"));
  QCoreApplication::setApplicationVersion(GetProgramVersionText());
  // The installed desktop entry's id: the desktop shows its name and icon for our windows.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvix.Vantorix"));

  QString error;
  switch (m_instance.Start(&error)) {
    case CSingleInstance::Outcome::kFirst:
      break;
    case CSingleInstance::Outcome::kOtherActivated:
      m_nExitCode = kExitActivatedOther;
      return false;
    case CSingleInstance::Outcome::kOtherSilent:
      m_nExitCode = kExitOtherSilent;
      return false;
    case CSingleInstance::Outcome::kFailed:
      std::fprintf(stderr, "vantorix: %s\n", error.toLocal8Bit().constData());
      m_nExitCode = kExitFailed;
      return false;
  }

  MeasureDisplayClass();

  m_pMainFrame = std::make_unique<CMainFrame>(*this);
  if (!m_pMainFrame->Create()) {
    m_pMainFrame.reset();
    m_instance.Stop();
    m_nExitCode = kExitFailed;
    return false;
  }
  connect(&m_instance, &CSingleInstance::activationRequested, m_pMainFrame.get(),
          &CMainFrame::ActivateFromAnotherInstance);
  // An https key that cannot be saved is told to the user, once.
  m_pPinNotice = std::make_unique<CPinNotice>(m_pMainFrame.get());
  m_pMainFrame->show();
  BringWindowToForeground(m_pMainFrame.get());
  // Ended by the session (logout, kill): the window closes as by its close box, so its position
  // is kept and the service hears the goodbye; open dialogs end with the event loops.
  m_pQuitSignals = std::make_unique<CQuitSignals>();
  connect(m_pQuitSignals.get(), &CQuitSignals::quitRequested, this, [this] {
    if (m_pMainFrame) m_pMainFrame->close();
    QCoreApplication::quit();
  });
  // The window is up at once; the service connection and the first scan follow.
  m_pMainFrame->InitKernel();
  return true;
}

int CVantorixApp::ExitInstance() {
  m_pPinNotice.reset();
  if (m_pMainFrame) m_pMainFrame->ShutdownKernel();
  m_pMainFrame.reset();
  m_pQuitSignals.reset();
  m_instance.Stop();
  return m_nExitCode;
}

void CVantorixApp::MeasureDisplayClass() {
  m_fontUI = MakeUIFont(GetUIFontFace(), GetUIFontSize());
  const int width = CDialogUnits(m_fontUI).MapDialogRect(0, 0, 10, 0).width();
  DisplayClassOfWidth(width, &m_nDisplayClass, &m_nScaleTenths);
  SetSkinDisplayClass(m_nDisplayClass);
  // Windows measure their layouts while they are built, before a sheet run hands them the font:
  // with the UI font as the application's font they measure with the font they will show.
  QApplication::setFont(m_fontUI);
  platform::Trace("[MeasureDisplayClass] font %s %d pt: 10 dialog units = %d px, display class %d",
                  m_fontUI.family().toUtf8().constData(), m_fontUI.pointSize(), width, m_nDisplayClass);
  m_languageTable.SetLanguage(m_pSettings->GetLanguage());
  InstallQtTranslations();
}

void CVantorixApp::InstallQtTranslations() {
  if (m_pQtTranslator) {
    QCoreApplication::removeTranslator(m_pQtTranslator.get());
    m_pQtTranslator.reset();
  }
  const char* locale = QtLocaleOfLanguage(m_languageTable.GetTableLangId());
  if (!locale) return;
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QLocale(QString::fromLatin1(locale)), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator.get())) {
    m_pQtTranslator = std::move(translator);
  }
}

void CVantorixApp::SetDisplayClass(int displayClass) {
  if (displayClass < 0 || displayClass >= kDisplayClassCount) return;
  m_nDisplayClass = displayClass;
  m_nScaleTenths = 10 + displayClass;
  SetSkinDisplayClass(displayClass);
}

int CVantorixApp::GetSkinImageId(int slot) const {
  return ::GetSkinImageId(slot, m_nDisplayClass);
}

void CVantorixApp::ShowAboutDialog(QWidget* parent) {
  CAboutDlg dlg(GetUIFontSize(), GetUIFontFace(), *this, parent);
  dlg.DoModal();
}

void CVantorixApp::DisplayClassOfWidth(int widthPx, int* displayClass, int* scaleTenths) {
  // Thresholds at half pixels: 28 and more is class 2, 23 to 27 class 1, 22 and less class 0.
  const int doubled = 2 * widthPx;
  int cls = 0;
  if (doubled > 55)
    cls = 2;
  else if (doubled > 45)
    cls = 1;
  if (displayClass) *displayClass = cls;
  if (scaleTenths) *scaleTenths = 10 + cls;
}

int CVantorixApp::ScaleSize(int n, int scaleTenths) {
  // In integers, so that 10 x 1.1 is 11 and never 10.999...
  return static_cast<int>(static_cast<long long>(n) * scaleTenths / 10);
}

int ScaleSize(int n) {
  const CVantorixApp* app = CVantorixApp::Instance();
  return app ? app->ScaleSize(n) : n;
}

int GetSkinImageId(int slot) {
  const CVantorixApp* app = CVantorixApp::Instance();
  return app ? app->GetSkinImageId(slot) : ::GetSkinImageId(slot, 0);
}

}  // namespace quorvix
