#pragma once
// The plan's cases that both batch callers, the dialog and vantoria-cli batch, are checked with:
// each input once, colliding names refused before any work or numbered, a missing target folder
// made. Paths are relative to a test's folder.

#include <string>
#include <vector>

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
