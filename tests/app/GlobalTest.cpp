#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include "app/Global.h"

TEST(Global, WithTrailingBackslashAppendsTheSeparatorOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"}, {"/", "/"}, {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}, {"a\\", "a\\/"}};
  for (auto [in, out] : cases) {
    std::string path = in;
    WithTrailingBackslash(path);
    EXPECT_EQ(path, out) << in;
  }
}

// An installed program cannot write beside itself: its settings go to the user's configuration
// folder instead.
TEST(Global, SettingsLiveBesideTheProgramOnlyWhereItCanWrite) {
  QStandardPaths::setTestModeEnabled(true);
  const std::string temp = QDir::tempPath().toStdString() + "/";
  EXPECT_EQ(AppSettingsFolder(temp), temp);
  const std::string installed = AppSettingsFolder("/nonexistent/vantoria/bin/");
  EXPECT_NE(installed, "/nonexistent/vantoria/bin/");
  EXPECT_EQ(installed.back(), '/');
  EXPECT_TRUE(QDir(QString::fromStdString(installed)).exists());
  QStandardPaths::setTestModeEnabled(false);
}
