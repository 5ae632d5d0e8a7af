// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The help pages: one HTML page per shipped language, with an anchor for each help context,
// opened in the user's browser.

#include <string>

#include <QUrl>

// The help page for the language on show, under dataFolder (ending in "/"): the German page
// without a language file, otherwise the page of the first letter of the language's name ("E"
// English, "D" Deutsch); a letter with no page of its own gives the English one.
std::string HelpPageFile(const std::string& dataFolder, bool translated,
                         const std::string& languageName);

// The address of the help page at a help context (100 main window, 200 open dialog, 400 text
// page, 500 logo page); context 0 is the page's top, where its contents are.
QUrl HelpUrl(const std::string& helpFile, int context);

// The address the help is opened at. For a context, a small page of its own in forwardFolder
// that sends the browser on to the section, since openers drop an address's fragment on many
// desktops (Debian's xdg-open outside GNOME, KDE and XFCE opens the page at its top). Without a
// context, or when that page cannot be written, the help page's own address, fragment and all.
QUrl HelpAddress(const std::string& helpFile, int context, const std::string& forwardFolder);

// Where those pages go: the user's cache folder for the program ("~/.cache/Vantoria/help/").
std::string HelpForwardFolder();
