// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmarks of the desktop's file managers, the places where the user finds a shared folder or
// an FTP site again: the GTK bookmarks file ($XDG_CONFIG_HOME/gtk-3.0/bookmarks, one
// "URI NAME" line each, read by the GTK-based file managers) and KDE's places
// ($XDG_DATA_HOME/user-places.xbel, XBEL), the latter only where it exists already.
//
//   if (AddFileManagerBookmark("ftp://bob@192.168.1.20/Public", "192.168.1.20") != EBookmarkResult::kWritten)
//   ...
//
// Each file is written atomically (a new file renamed over the old one), keeps every line or
// element it had, and never gets a second bookmark of the same URI: an existing one takes the
// new name. Texts that would break a file's format are refused before anything is written.
#pragma once

#include <QString>

namespace quorvix {

enum class EBookmarkResult {
  kWritten,
  kBadText,      // a name or URI with a control character or line break (or a URI with a space)
  kWriteFailed,  // the file could not be read or written; it is as it was
};

// A bookmark's name: not empty, no control character, no line or paragraph separator.
bool IsBookmarkName(const QString& name);
// A bookmark's URI: a name as above without any white space.
bool IsBookmarkUri(const QString& uri);

QString GtkBookmarksPath();  // $XDG_CONFIG_HOME (else ~/.config) /gtk-3.0/bookmarks
QString KdePlacesPath();     // $XDG_DATA_HOME (else ~/.local/share) /user-places.xbel

// One file each; the GTK file (and its folder) is made when missing, the XBEL file must exist
// and be well-formed (a broken one is left alone: kWriteFailed).
EBookmarkResult AddGtkBookmark(const QString& path, const QString& uri, const QString& name);
EBookmarkResult AddKdePlace(const QString& path, const QString& uri, const QString& name,
                            const QString& description = {});

// The XBEL text with the place of `uri` named `name`: its title replaced when the URI has a
// bookmark, else a new bookmark as the root's last child; every other character as it was. False
// (and `out` untouched) for a text that is not well-formed XML with a root element.
bool SpliceKdePlace(const QString& xbel, const QString& uri, const QString& name, const QString& description,
                    QString& out);

// The GTK bookmark, and KDE's place when KDE's file exists. kWritten when the GTK file was
// written and KDE's (if any) too.
EBookmarkResult AddFileManagerBookmark(const QString& uri, const QString& name,
                                       const QString& description = {});

}  // namespace quorvix
