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
