// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A run planned before it works: each input once, every collision found up front, refused or
// numbered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/BatchPlan.h"
#include "tests/support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// The PNG entry of the output file-type list, as in the naming tests.
constexpr int32_t kPngIndex = 6;

// One row of the table. It gives what the Refuse policy plans, drops as duplicates and refuses,
// and what outputs the Number policy gives, all relative to the case's folder.
struct TPlanCase {
  const char* Name;
  std::vector<std::string> Inputs;   // relative to the case's folder; "link:x=y" makes x a link to y
  TOutputOptions Options;            // TargetDir relative to the case's folder
  std::vector<std::string> Planned;  // sources planned, in order
  std::vector<std::string> Duplicates;
  std::vector<std::vector<std::string>> Refused;  // the sources of each collision
  std::vector<std::string> Numbered;              // outputs under the numbering policy, in order
};

// Strips the case's root prefix. This holds because inputs are built as root plus a relative name
// and every output lands under root.
std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(p.substr(root.size()));
  return out;
}

}  // namespace

TEST(BatchPlan, DuplicatesAndCollisionsAreFoundBeforeAnyWork) {
  const TOutputOptions suffix{TNameMode::Suffix, "", true, 0};
  const TOutputOptions toOut{TNameMode::ToDir, "out", true, 0};
  const TOutputOptions suffixPng{TNameMode::Suffix, "", false, kPngIndex};
  const TOutputOptions overwritePng{TNameMode::Overwrite, "", false, kPngIndex};
  // For example, in the camera case both IMG_0001.JPG files map to out/IMG_0001.JPG. Refuse keeps
  // only IMG_0002, while Number gives the second one "-2". In "a result over another input", a.png
  // would write a_w.png, which is itself an input, so only a.png is refused and a_w.png still
  // plans a_w_w.png.
  const TPlanCase cases[] = {
      {"the same file by two paths", {"a.jpg", "sub/../a.jpg"}, suffix, {"a.jpg"}, {"sub/../a.jpg"},
       {}, {"a_w.jpg"}},
      {"the same file by a link", {"a.jpg", "link:l.jpg=a.jpg"}, suffix, {"a.jpg"}, {"l.jpg"}, {},
       {"a_w.jpg"}},
      {"one name from two camera folders",
       {"DCIM/100CANON/IMG_0001.JPG", "DCIM/101CANON/IMG_0001.JPG", "DCIM/101CANON/IMG_0002.JPG"},
       toOut, {"DCIM/101CANON/IMG_0002.JPG"}, {},
       {{"DCIM/100CANON/IMG_0001.JPG", "DCIM/101CANON/IMG_0001.JPG"}},
       {"out/IMG_0001.JPG", "out/IMG_0001-2.JPG", "out/IMG_0002.JPG"}},
      {"two types converted to one", {"y.jpg", "y.tif"}, suffixPng, {}, {}, {{"y.jpg", "y.tif"}},
       {"y_w.png", "y_w-2.png"}},
      {"a result over another input", {"a.png", "a_w.png"}, suffix, {"a_w.png"}, {}, {{"a.png"}},
       {"a_w-2.png", "a_w_w.png"}},
      {"a conversion over another input", {"y.jpg", "y.png"}, overwritePng, {}, {},
       {{"y.jpg", "y.png"}}, {"y-2.png", "y.png"}},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string root = dir.Path().string() + "/";
    fs::create_directories(dir.Path() / "sub");
    std::vector<std::string> inputs;
    // Taken by value, because a link entry is rewritten to its own name.
    for (std::string input : c.Inputs) {
      if (input.starts_with("link:")) {
        const size_t eq = input.find('=');
        // For "link:l.jpg=a.jpg", substr(5, eq - 5) is "l.jpg" and substr(eq + 1) is "a.jpg", so
        // l.jpg becomes a link to a.jpg.
        fs::create_symlink(dir.Path() / input.substr(eq + 1), dir.Path() / input.substr(5, eq - 5));
        input = input.substr(5, eq - 5);
      } else {
        fs::create_directories((dir.Path() / input).parent_path());
        // Each file's content is its own relative name.
        std::ofstream(dir.File(input)) << input;
      }
      inputs.push_back(root + input);
    }
    TOutputOptions options = c.Options;
    // Made absolute only when the case sets a target folder.
    if (!options.TargetDir.empty()) options.TargetDir = root + options.TargetDir;

    const TBatchPlan refused = PlanBatch(inputs, options, TCollisionPolicy::Refuse);
    std::vector<std::string> planned;
    for (const TPlannedFile& f : refused.Files) planned.push_back(f.Source);
    EXPECT_EQ(Relative(planned, root), c.Planned);
    EXPECT_EQ(Relative(refused.Duplicates, root), c.Duplicates);
    // Asserted so that the indexing below stays within both lists.
    ASSERT_EQ(refused.Collisions.size(), c.Refused.size());
    for (size_t i = 0; i < c.Refused.size(); ++i)
      EXPECT_EQ(Relative(refused.Collisions[i].Sources, root), c.Refused[i]);

    const TBatchPlan numbered = PlanBatch(inputs, options, TCollisionPolicy::Number);
    // Numbering resolves every collision that Refuse reported.
    EXPECT_FALSE(numbered.HasCollisions());
    std::vector<std::string> outputs;
    for (const TPlannedFile& f : numbered.Files) outputs.push_back(f.Output);
    EXPECT_EQ(Relative(outputs, root), c.Numbered);
  }
}

// "--to" a folder that does not exist yet: the plan says so, and it is made with its parents.
TEST(BatchPlan, AMissingTargetFolderIsMadeWithItsParents) {
  TTempDir dir;
  std::ofstream(dir.File("a.jpg")) << "a";
  // The trailing slash is kept, so the planned output is the target plus the file name.
  const std::string target = dir.File("neu/tief/");
  const TBatchPlan plan =
      PlanBatch({dir.File("a.jpg")}, {TNameMode::ToDir, target, true, 0}, TCollisionPolicy::Refuse);
  EXPECT_EQ(plan.FolderToCreate, target);
  ASSERT_EQ(plan.Files.size(), 1u);
  EXPECT_EQ(plan.Files[0].Output, target + "a.jpg");
  CreateTargetFolder(plan);
  EXPECT_TRUE(fs::is_directory(target));
  // Once the folder exists, the plan no longer asks for it to be made.
  EXPECT_TRUE(PlanBatch({dir.File("a.jpg")}, {TNameMode::ToDir, target, true, 0},
                        TCollisionPolicy::Refuse)
                  .FolderToCreate.empty());
  // A plain file named "datei" blocks the path, so creating a folder under it must throw.
  std::ofstream(dir.File("datei")) << "x";
  TBatchPlan blocked = plan;
  blocked.FolderToCreate = dir.File("datei/unter/");
  EXPECT_THROW(CreateTargetFolder(blocked), std::runtime_error);
}
