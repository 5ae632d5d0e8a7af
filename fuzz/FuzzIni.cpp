// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The INI loader and the profile reader and writer on hostile bytes: nothing may crash, and
// whatever the profile writer stores must read back as written.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/Profile.h"

namespace {

// A folder that does not exist: the stores never write a file.
constexpr const char* kNowhere = "/nonexistent-vantoria-fuzz/profile.prw";

bool SameValues(const std::vector<TProfileValue>& a, const std::vector<TProfileValue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].String != b[i].String || a[i].Integer != b[i].Integer || a[i].Boolean != b[i].Boolean)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBigIniFile ini(kNowhere, std::string_view(reinterpret_cast<const char*>(data), size));
  TWatermarkSettings settings;
  TMarkSwitches switches;
  ReadProfile(ini, settings, "/pictures/", switches);
  ini.ReadString("Profiles", "LastSaveDir", "");

  WriteProfile(ini, settings, switches, BatchOptionsOf(settings));
  TBigIniFile again(kNowhere, ini.FileBytes());
  TWatermarkSettings reread;
  TMarkSwitches rereadSwitches;
  ReadProfile(again, reread, "/elsewhere/", rereadSwitches);
  if (!SameValues(ProfileValues(settings, switches, BatchOptionsOf(settings)),
                  ProfileValues(reread, rereadSwitches, BatchOptionsOf(reread))))
    std::abort();
  return 0;
}
