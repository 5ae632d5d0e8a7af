// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QTest>

#include "app/Splash.h"
#include "tests/app/ScriptedPrompts.h"

// The fade waits for every window to exist, then takes one step per tick; a click ends it.
TEST(Splash, FadesOnlyAtFullProgressAndHidesOnAClick) {
  TScriptedPrompts prompts;
  TSplashForm splash;
  EXPECT_EQ(splash.size(), QSize(353, 222));
  splash.show();
  EXPECT_TRUE(splash.Timer.isActive());
  EXPECT_EQ(splash.Timer.interval(), 10);
  for (int progress : {20, 40, 50, 60, 80}) {
    splash.SetProgress(progress);
    splash.TimerTimer();
    EXPECT_EQ(splash.Opacity(), 255) << progress;
  }
  splash.SetProgress(100);
  for (int tick = 0; tick < 3; ++tick) splash.TimerTimer();
  EXPECT_EQ(splash.Opacity(), 252);
  EXPECT_TRUE(splash.isVisible());
  QTest::mouseClick(&splash, Qt::LeftButton);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Timer.isActive());
  EXPECT_EQ(prompts.Opened, std::vector<std::string>{"https://www.example.com/"});
}

TEST(Splash, HidesItselfOnceFadedOut) {
  TSplashForm splash;
  splash.show();
  splash.SetProgress(100);
  for (int tick = 0; tick < 256; ++tick) splash.TimerTimer();
  EXPECT_EQ(splash.Opacity(), 0);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Timer.isActive());
}
