// SPDX-License-Identifier: GPL-3.0-or-later
// Review pages of the console's pictures: every picture file at its real size, a labelled contact
// sheet per display class, and a mock-up of the main view built from the pictures, so people can
// judge the set as a whole and each picture where it sits.
#pragma once

#include <QImage>
#include <QString>

// Every slot of a display class on one labelled page; small pictures also shown enlarged.
// `svgDir` reads edited sources from that folder instead of the built-in ones.
QImage RenderContactSheet(int displayClass, const QString& svgDir = {});

// The main view of a display class as the console lays it out (background, logo, server list
// with its tiles, status icons and arrow, an information page with a model picture, and the
// toolbar showing its button states), at the class's window size.
QImage RenderMainViewScene(int displayClass, const QString& svgDir = {});

// Writes <outDir>/pictures/<id>.png for every picture id at its own size, and
// <outDir>/sheet-class<N>.png and <outDir>/scene-class<N>.png for each display class.
// Returns the number of files written, or -1 with `error` set.
int WritePictureSet(const QString& outDir, const QString& svgDir, QString* error);
