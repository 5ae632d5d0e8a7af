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

// The bar is part of the picture: each step fills more of it. A step repaints only part of the
// window, and what is repainted must match the picture drawn whole.
TEST(Splash, DrawsItsProgressIntoThePicture) {
  TSplashForm splash;
  const QImage empty = splash.grab().toImage();
  EXPECT_EQ(empty.size(), QSize(353, 222));
  const QPoint left(40, 157), right(290, 157);
  EXPECT_EQ(empty.pixel(left), empty.pixel(right));
  splash.SetProgress(50);
  const QImage half = splash.grab().toImage();
  EXPECT_NE(half.pixel(left), empty.pixel(left));
  EXPECT_EQ(half.pixel(right), empty.pixel(right));
  EXPECT_EQ(half.copy(0, 0, 353, 140), empty.copy(0, 0, 353, 140));

  // The bar alone, or with a part of the window uncovered at the same time: a band through the
  // words, a corner with the maker's line.
  const QRect bar(6, 152, 307, 10);
  for (const QRect& part : {bar, QRect(0, 90, 353, 30), QRect(300, 190, 53, 32)}) {
    QImage repainted = empty;
    const QRegion region = QRegion(part).united(bar);
    splash.render(&repainted, region.boundingRect().topLeft(), region);
    EXPECT_TRUE(repainted == half) << part.x() << "," << part.y();
  }
}
