// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <filesystem>

#include "app/Global.h"
#include "tests/support/TestUtil.h"

TEST(Global, WithTrailingBackslashAppendsTheSeparatorOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"}, {"/", "/"}, {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}, {"a\\", "a\\/"}};
  for (auto [in, out] : cases) {
    std::string path = in;
    WithTrailingBackslash(path);
    EXPECT_EQ(path, out) << in;
  }
}

// A program beside its own data (a build or unpacked folder) keeps "Vnt.INI" beside itself where
// it can write; an installed one, even in a writable prefix such as ~/.local, and one that
// cannot write beside itself use the user's configuration folder.
TEST(Global, SettingsLiveBesideTheProgramOnlyWhenItIsNotInstalled) {
  QStandardPaths::setTestModeEnabled(true);
  TTempDir dir;
  const std::string config = AppSettingsFolder("/nonexistent/vantoria/bin/");
  EXPECT_NE(config, "/nonexistent/vantoria/bin/");
  EXPECT_EQ(config.back(), '/');
  EXPECT_TRUE(QDir(QString::fromStdString(config)).exists());

  const std::string loose = dir.Path().string() + "/loose/";
  std::filesystem::create_directories(loose);
  EXPECT_EQ(AppSettingsFolder(loose), loose);

  // A --prefix ~/.local install: bin/ is writable, share/vantoria beside it holds the data.
  const std::filesystem::path prefix = dir.Path() / "local";
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share/vantoria/help");
  EXPECT_EQ(AppSettingsFolder((prefix / "bin").string() + "/"), config);
  QStandardPaths::setTestModeEnabled(false);
}
