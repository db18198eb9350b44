// SPDX-License-Identifier: GPL-3.0-or-later
// vantorix: the desktop console.
#include <QApplication>

#include "console/vantorixapp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  quorvix::CVantorixApp app;
  // When initialisation fails, the application's exit code is returned without entering the event
  // loop.
  if (!app.InitInstance()) return app.GetExitCode();
  const int rc = QApplication::exec();
  // Runs after the event loop ends.
  app.ExitInstance();
  return rc;
}
