// SPDX-License-Identifier: GPL-3.0-or-later
// skinsheet: renders the console's pictures for review (see contactsheet.h).
#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

#include "tools/skinsheet/contactsheet.h"

// Exit codes are 2 for a wrong number of folders, 1 when WritePictureSet fails and 0 on success;
// parser.process already ends the program for --help or an unknown option, before anything is
// written.
int main(int argc, char** argv) {
  // The tool never shows a window, so it runs the same with or without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform variable has to be set before QGuiApplication is constructed, because the
  // platform plugin is chosen then; a value already in the environment is kept.
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("skinsheet"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Renders every console picture at its real size into <folder>/pictures/<id>.png, a labelled "
      "contact sheet per display class (sheet-class<N>.png) and a main-view mock-up per class "
      "(scene-class<N>.png)."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("svg-dir"),
                    QStringLiteral("Read the SVG sources from <dir> instead of the built-in pictures."),
                    QStringLiteral("dir")});
  parser.addPositionalArgument(QStringLiteral("folder"),
                               QStringLiteral("Output folder (created if missing)."));
  parser.process(app);

  const QStringList args = parser.positionalArguments();
  if (args.size() != 1) {
    std::fprintf(stderr, "skinsheet: give exactly one output folder (see --help)\n");
    return 2;
  }
  QString error;
  // parser.value gives an empty string when --svg-dir is not on the command line.
  const int written = WritePictureSet(args.front(), parser.value(QStringLiteral("svg-dir")), &error);
  // Only a negative count means failure, and then `error` holds the text printed below.
  if (written < 0) {
    std::fprintf(stderr, "skinsheet: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("skinsheet: wrote %d files to %s\n", written, qPrintable(args.front()));
  return 0;
}
