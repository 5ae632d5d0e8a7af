// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The batch tests stamp text, which needs a running QGuiApplication.

#include <gtest/gtest.h>

#include "engine/TextRaster.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TFontSession fonts;
  return RUN_ALL_TESTS();
}
