// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The plan's cases that both batch callers, the dialog and vantoria-cli batch, are checked with:
// each input once, colliding names refused before any work or numbered, a missing target folder
// made. Paths are relative to a test's folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

enum class TPlanCaseMode { Suffix, ToOut, Overwrite };

struct TPlanCallerCase {
  const char* Name;
  // Photos to make, then the list as given: "=" in front of an entry makes it a symbolic link
  // to the first photo.
  std::vector<std::string> Photos;
  std::vector<std::string> Listed;
  TPlanCaseMode Mode;
  bool ToPng;                        // converted to PNG
  bool Collides;                     // refused unless numbered
  std::vector<std::string> Outputs;  // the files written when numbering is allowed
};

inline const std::vector<TPlanCallerCase>& PlanCallerCases() {
  static const std::vector<TPlanCallerCase> cases = {
      {"the same photo by two paths and a link", {"a.png"}, {"a.png", "sub/../a.png", "=l.png"},
       TPlanCaseMode::Suffix, false, false, {"a_w.png"}},
      {"one name from two camera folders into a missing folder",
       {"DCIM/100CANON/IMG_0001.png", "DCIM/101CANON/IMG_0001.png"},
       {"DCIM/100CANON/IMG_0001.png", "DCIM/101CANON/IMG_0001.png"}, TPlanCaseMode::ToOut, false,
       true, {"out/IMG_0001.png", "out/IMG_0001-2.png"}},
      {"two types converted to one", {"y.bmp", "y.tif"}, {"y.bmp", "y.tif"},
       TPlanCaseMode::Suffix, true, true, {"y_w.png", "y_w-2.png"}},
      {"a result over another input", {"a.png", "a_w.png"}, {"a.png", "a_w.png"},
       TPlanCaseMode::Suffix, false, true, {"a_w-2.png", "a_w_w.png"}},
      {"a conversion over another input", {"y.bmp", "y.png"}, {"y.bmp", "y.png"},
       TPlanCaseMode::Overwrite, true, true, {"y-2.png", "y.png"}},
  };
  return cases;
}

// Every file below a folder, by its path there, links left out.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink())
      files.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

// A case laid out below root (with an empty "sub" folder for paths through ".."): its photos
// made, its links; returns the list as given, as full paths.
inline std::vector<std::string> LayOutPlanCase(const TPlanCallerCase& c,
                                               const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "sub");
  for (const std::string& photo : c.Photos) {
    fs::create_directories((root / photo).parent_path());
    SaveImageFile((root / photo).string(), MakePhotoLikeImage(64, 48), TIOParams{});
  }
  std::vector<std::string> listed;
  for (const std::string& entry : c.Listed) {
    const bool link = entry.starts_with("=");
    const std::string name = link ? entry.substr(1) : entry;
    if (link) fs::create_symlink(root / c.Photos.front(), root / name);
    listed.push_back((root / name).string());
  }
  return listed;
}

// The files below the case's folder after a run that numbers its collisions.
inline std::vector<std::string> FilesAfterNumberedRun(const TPlanCallerCase& c,
                                                      std::vector<std::string> before) {
  for (const std::string& output : c.Outputs)
    if (std::find(before.begin(), before.end(), output) == before.end()) before.push_back(output);
  std::sort(before.begin(), before.end());
  return before;
}
