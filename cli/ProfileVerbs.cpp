// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// profile: what a profile file gives.

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>

#include "cli/Json.h"
#include "cli/Verbs.h"
#include "common/FileUtil.h"
#include "engine/RobustMark.h"
#include "settings/Profile.h"

// Recasts the two errors CheckProfileFile raises as TUsageError, so main answers with exit status
// 2 and the usage text instead of status 1.
void CheckProfileArgument(const std::string& path) {
  try {
    CheckProfileFile(path);
  } catch (const TProfileError& e) {
    throw TUsageError("--profile " + path + " is not a profile: " + e.what());
  } catch (const TFileError& e) {
    throw TUsageError(std::string("--profile: ") + e.what());
  }
}

void CheckRobustCode(const std::string& profile, const TWatermarkSettings& settings) {
  // Passes when the robust mark is off, whatever its code holds, or when NormalRobustCode accepts
  // the code.
  if (!settings.RobustApply || NormalRobustCode(settings.RobustCode)) return;
  // False: the call itself is well formed, so the usage text would only bury the profile's fault.
  throw TUsageError(profile + ": [Robust] Code=" + settings.RobustCode +
                        " is no code: one to eight of A-Z, 0-9, space, - and .",
                    false);
}

namespace {

int CmdProfile(const TVerbOptions& options) {
  // ExpectFiles refuses any count but one with this message as a usage error.
  const auto& args = ExpectFiles(options, 1, "profile takes one file");
  const std::string& path = args[0];
  // A missing profile would read as all defaults; a mistyped name must not look like that.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw TFileError(FileNameOf(path) + ": no such file");

  const std::string pictures = PicturesFolder();
  // Defaults come first and LoadProfile then overwrites them with what the file gives, so a key
  // the file lacks reports its default.
  TWatermarkSettings settings = DefaultWatermarkSettings(pictures, "");
  TMarkSwitches switches;
  LoadProfile(path, settings, pictures, switches);

  TJsonObject json;
  for (const TProfileValue& value : ProfileValues(settings, switches, BatchOptionsOf(settings))) {
    // Each JSON key is the section and the key joined by a slash.
    const std::string name = std::string(value.Section) + "/" + value.Key;
    switch (value.Type) {
      case TProfileType::String: json.Add(name, value.String); break;
      case TProfileType::Integer: json.Add(name, value.Integer); break;
      case TProfileType::Boolean: json.Add(name, value.Boolean); break;
    }
  }
  std::cout << json.Text() << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> ProfileVerbs() {
  return {
      {"profile", "print every value a profile gives (defaults for missing keys), as JSON",
       {"FILE", {}}, CmdProfile},
  };
}
