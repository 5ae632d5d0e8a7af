#include "app/Global.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

std::string StandardFolder(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty() || !QDir(path).exists()) return {};
  std::string folder = QDir::cleanPath(path).toStdString();
  WithTrailingBackslash(folder);
  return folder;
}

}  // namespace

void WithTrailingBackslash(std::string& path) {
  if (path.empty() || path.back() != '/') path += '/';
}

std::string ProgramFolderOfExecutable() {
  if (!QCoreApplication::instance()) return {};
  std::string folder = QCoreApplication::applicationDirPath().toStdString();
  WithTrailingBackslash(folder);
  return folder;
}

std::string PicturesFolder() { return StandardFolder(QStandardPaths::PicturesLocation); }

std::string DocumentsFolder() { return StandardFolder(QStandardPaths::DocumentsLocation); }

std::string AppSettingsFolder(const std::string& programFolder) {
  if (!programFolder.empty() && access(programFolder.c_str(), W_OK) == 0) return programFolder;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (config.isEmpty()) return programFolder;
  QDir().mkpath(config);
  std::string folder = QDir::cleanPath(config).toStdString();
  WithTrailingBackslash(folder);
  return folder;
}
