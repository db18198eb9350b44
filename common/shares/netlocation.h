// SPDX-License-Identifier: GPL-3.0-or-later
// The remote file folder of an FTP site: its default name and the file-manager bookmark that
// makes it a place the user opens like a folder.
//
//   QString name = DefaultFolderName("ftp://192.168.1.20:2121/Public");   // "192.168.1.20:2121"
//   CreateNetworkLocation("ftp://192.168.1.20/Public", name, "bob");      // ftp://bob@192.168.1.20/Public
//
// No password is ever written: the file manager asks for it when the place is opened.
#pragma once

#include <QString>

#include "common/shares/bookmarks.h"

namespace quorvix {

// The address without a leading "ftp://", "http://" or "https://" (the first that matches,
// letter case counting), cut before its first '/' unless that '/' is its first character.
QString DefaultFolderName(const QString& address);

// The bookmark URI of an FTP address: the user name (when given) before the host, any password
// the address carries dropped, escaped as a URI. Empty when the address is no ftp:// URL with a
// host.
QString FtpLocationUri(const QString& address, const QString& userName);

// The bookmark of the address under the name, the address as typed kept as its description
// where the file format has one. kBadText when the name, the address or the user name holds a
// control character or line break, or the address is no usable ftp:// URL.
EBookmarkResult CreateNetworkLocation(const QString& address, const QString& name, const QString& userName);

}  // namespace quorvix
