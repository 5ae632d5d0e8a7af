// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Module.h"

#include <gtest/gtest.h>

#include <string>

// The modules of the build tree are found through the run path, by their names alone.
TEST(ModuleTest, OpensTheBuildsModulesAndNamesWhyNotOthers) {
  std::string why;
  EXPECT_NE(OpenModuleEntry("libvantoria_metadata.so", "VantoriaMetadata1", why), nullptr) << why;

  EXPECT_EQ(OpenModuleEntry("libvantoria_metadata.so", "VantoriaMetadata0", why), nullptr);
  EXPECT_NE(why.find("has no VantoriaMetadata0"), std::string::npos) << why;

  EXPECT_EQ(OpenModuleEntry("libvantoria_nothing.so", "Anything", why), nullptr);
  EXPECT_NE(why.find("libvantoria_nothing.so"), std::string::npos) << why;
}

TEST(ModuleTest, CandidatesStartAtTheProgramsPrefix) {
  const auto candidates = ModuleCandidates("/opt/vantoria/bin/vantoria-cli", "libvantoria_x.so");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].rfind("/opt/vantoria/lib", 0), 0u) << candidates[0];
  EXPECT_TRUE(candidates[0].ends_with("/vantoria/libvantoria_x.so")) << candidates[0];
  EXPECT_EQ(candidates[1], "libvantoria_x.so");
}
