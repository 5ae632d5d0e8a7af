// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Global.h"

#include <cstdlib>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TWatermarkSettings WatermarkSettings;
std::string ProgramFolder;

void WithTrailingBackslash(std::string& path) {
  if (path.empty() || path.back() != '/') path += '/';
}

std::string ProgramFolderOfExecutable() {
  if (!QCoreApplication::instance()) return {};
  std::string folder = QCoreApplication::applicationDirPath().toStdString();
  WithTrailingBackslash(folder);
  return folder;
}

std::string AppSettingsFolder(const std::string& programFolder) {
  // An installed program (its data in ../share/vantoria) keeps the user's settings in the
  // configuration folder even where it could write beside itself (~/.local/bin); a program run
  // from its build or unpacked folder keeps them beside itself, as long as it can write there.
  const bool installed = !programFolder.empty() && DataFolder(programFolder) != programFolder;
  if (!installed && !programFolder.empty() && access(programFolder.c_str(), W_OK) == 0)
    return programFolder;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (config.isEmpty()) return programFolder;
  QDir().mkpath(config);
  std::string folder = QDir::cleanPath(config).toStdString();
  WithTrailingBackslash(folder);
  return folder;
}

namespace {

bool FolderHolds(const std::string& folder, const char* name) {
  return !folder.empty() && QFileInfo::exists(QString::fromStdString(folder + name));
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string DataFolder(const std::string& programFolder) {
  if (programFolder.empty() || FolderHolds(programFolder, "help")) return programFolder;
  std::string installed =
      QDir::cleanPath(QString::fromStdString(programFolder + "../share/vantoria")).toStdString();
  WithTrailingBackslash(installed);
  return QFileInfo(QString::fromStdString(installed)).isDir() ? installed : programFolder;
}

bool GermanUserLanguage(const std::string& language, const std::string& lcAll,
                        const std::string& lcMessages, const std::string& lang) {
  const std::string& locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  if (locale.empty() && language.empty()) return true;
  const bool cLocale = locale == "C" || locale == "POSIX" || locale.starts_with("C.");
  // LANGUAGE lists languages in order of preference, but the C library ignores it when the
  // locale is set to C; its first entry is the one the user reads.
  std::string chosen = locale;
  if (!language.empty() && !cLocale) chosen = language.substr(0, language.find(':'));
  if (chosen.empty()) return true;
  return chosen == "de" || chosen.starts_with("de_") || chosen.starts_with("de.") ||
         chosen.starts_with("de@");
}

bool GermanUserLanguage() {
  return GermanUserLanguage(EnvironmentValue("LANGUAGE"), EnvironmentValue("LC_ALL"),
                            EnvironmentValue("LC_MESSAGES"), EnvironmentValue("LANG"));
}

std::string LanguageFolder(const std::string& programFolder, bool germanUser) {
  if (FolderHolds(programFolder, "english.lng")) return programFolder;
  const std::string data = DataFolder(programFolder);
  if (data != programFolder && !germanUser && FolderHolds(data, "english.lng")) return data;
  return programFolder;
}
