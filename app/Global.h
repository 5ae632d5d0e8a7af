// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The folders the program works with: its own, and the user's pictures and documents.

#include <string>

#include "common/FileUtil.h"

#include "engine/WatermarkSettings.h"

// The settings record and the program's folder every window shares.
extern TWatermarkSettings WatermarkSettings;
extern std::string ProgramFolder;

// Appends the platform's separator ("/") unless the path ends in one; an empty path becomes "/".
void WithTrailingBackslash(std::string& path);

// The folder of the running program file, ending in "/". Empty before QCoreApplication exists.
std::string ProgramFolderOfExecutable();

// Where "Vnt.INI" lives, ending in "/": for an installed program (its data in
// ../share/vantoria) the user's configuration folder; otherwise beside the program when that
// folder can be written, else the configuration folder too.
std::string AppSettingsFolder(const std::string& programFolder);

// Where the language file and the help pages live, ending in "/": the program folder when it
// holds the help pages (the build tree, or a program copied with its data), otherwise an
// installed program's share/vantoria/ beside its bin/ folder; the program folder when neither
// has them.
std::string DataFolder(const std::string& programFolder);

// Whether the user's desktop asks for German texts, from the values of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG as the C library weighs them. Nothing set at all keeps the program's own
// German; the C locale's messages are English.
bool GermanUserLanguage(const std::string& language, const std::string& lcAll,
                        const std::string& lcMessages, const std::string& lang);
// The same for the running process's environment.
bool GermanUserLanguage();

// The folder to hand to InitLanguage: the program folder when "english.lng" is beside the
// program (that file always wins); an installed program's data folder when the user's language
// is not German; otherwise the program folder, which then has no language file (German).
std::string LanguageFolder(const std::string& programFolder, bool germanUser);
