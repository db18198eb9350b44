// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of wizard pages for review, taken while a test drives them: only when
// QUORVIX_SHOTS_DIR names a folder; QUORVIX_SHOTS_LANGUAGE (a settings code such as JPN) picks
// the texts' language. The wizard then runs in the console's user-interface font.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "common/languagetable.h"
#include "widgets/basepropsheet.h"

inline QString ShotsDir() {
  return qEnvironmentVariable("QUORVIX_SHOTS_DIR");
}

// Publishes the shots' language, once, before any window is made.
inline void SetShotsLanguage() {
  static quorvix::CLanguageTable table;
  const QString code = qEnvironmentVariable("QUORVIX_SHOTS_LANGUAGE");
  if (!ShotsDir().isEmpty() && !code.isEmpty()) table.SetLanguage(code);
}

// Shows the sheet in the UI font the console uses (its settings' face at 10 points).
inline void CreateForShots(quorvix::CBasePropSheet& sheet) {
  if (ShotsDir().isEmpty())
    sheet.CreateWithFont(0, QString());
  else
    sheet.CreateWithFont(10, QStringLiteral("Microsoft Sans Serif"));
}

inline void Shot(QWidget& window, const QString& name) {
  const QString dir = ShotsDir();
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  const QString language = qEnvironmentVariable("QUORVIX_SHOTS_LANGUAGE", QStringLiteral("ENG")).toLower();
  window.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + language + QStringLiteral(".png"));
}
