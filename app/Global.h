#pragma once
// The folders the program works with: its own, and the user's pictures and documents.

#include <string>

// Appends the platform's separator ("/") unless the path ends in one; an empty path becomes "/".
void WithTrailingBackslash(std::string& path);

// The folder of the running program file, ending in "/". Empty before QCoreApplication exists.
std::string ProgramFolderOfExecutable();

// The user's pictures and documents folders, each ending in "/"; empty when the desktop names
// none (the dialogs then open in Qt's default folder).
std::string PicturesFolder();
std::string DocumentsFolder();

// Where "Vnt.INI" lives: beside the program when that folder can be written, otherwise (an
// installed program) in the user's configuration folder, ending in "/".
std::string AppSettingsFolder(const std::string& programFolder);
