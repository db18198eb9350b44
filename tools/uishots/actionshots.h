// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the Action menu's dialogs: the Wake-on-LAN setting and the Wake dialog, the
// firmware file choice, upload, progress, and the wait while the portal answers.
#pragma once

#include <QDir>

namespace quorvix {

class CVantorixApp;

// Writes wolsetting.png, wake.png, fwselect.png, fwupload.png, fwupdate.png and portalwait.png;
// false when one could not be written. `save` takes the window and the file name.
bool ShootActionDialogs(CVantorixApp& app, const QDir& dir, bool (*save)(QWidget&, const QString&));

}  // namespace quorvix
