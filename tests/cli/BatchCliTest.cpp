// The headless batch as scripts and job runners call it: jobs, shards, skipping, the manifest,
// exit statuses, and sources that survive a killed run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

class BatchCliTest : public ::testing::Test {
 protected:
  BatchCliTest() {
    fs::create_directories(Dir.Path() / "in");
    SaveImageFile(Dir.File("logo.png"), MakeTestImage(40, 20), TIOParams{});
    Profile = Dir.File("run.prw");
    std::ofstream(Profile) << "[Global]\nLogo=" << Dir.File("logo.png") << "\n"
                           << "[Font]\nName=DejaVu Sans\nSize=11\n"
                           << "[Water]\nApply=1\nText=Vantoria Probe\nPos=8\n"
                           << "[Logo]\nApply=1\nPos=0\nIntensity=120\n"
                           << "[Hidden]\nApply=1\nText=verborgen\n"
                           << "[EXIF]\nApply=1\nCopyright=Fotograf\n";
  }

  // Six small photos of differing sizes and types.
  std::vector<std::string> MakeSources() {
    std::vector<std::string> files;
    const char* names[] = {"a.jpg", "b.png", "c.tif", "d.bmp", "e.png", "f.jpg"};
    for (int i = 0; i < 6; ++i) {
      files.push_back(Dir.File(std::string("in/") + names[i]));
      SaveImageFile(files.back(), MakePhotoLikeImage(160 + 10 * i, 120 - 5 * i), TIOParams{});
    }
    return files;
  }

  static std::string Join(const std::vector<std::string>& files) {
    std::string text;
    for (const auto& f : files) text += " " + ShellQuote(f);
    return text;
  }

  // Every file of a folder by name, with its bytes.
  static std::map<std::string, std::vector<uint8_t>> Contents(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(dir))
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
  }

  TTempDir Dir;
  std::string Profile;
};

TEST_F(BatchCliTest, OneJobTwoJobsAndTwoShardsWriteTheSameFiles) {
  const auto sources = MakeSources();
  for (const char* out : {"one", "two", "shards"}) fs::create_directories(Dir.Path() / out);
  const std::string common = "batch --profile " + ShellQuote(Profile) + " --resize 100x0 ";
  const TCliResult one =
      RunCli(common + "--jobs 1 --to " + ShellQuote(Dir.File("one")) + Join(sources));
  ASSERT_EQ(one.Status, 0) << one.Err;
  const TCliResult two =
      RunCli(common + "--jobs 2 --to " + ShellQuote(Dir.File("two")) + Join(sources));
  ASSERT_EQ(two.Status, 0) << two.Err;
  // Two shards as a job runner starts them: GNU parallel, one process per index.
  ::Run("/usr/bin/parallel --will-cite " + ShellQuote(VANTORIA_CLI_PATH) + " " + common +
        "--jobs 1 --to " + ShellQuote(Dir.File("shards")) + " --shard {}/2" + Join(sources) +
        " ::: 0 1 2>/dev/null");

  const auto expected = Contents(Dir.Path() / "one");
  ASSERT_EQ(expected.size(), sources.size());
  EXPECT_TRUE(expected == Contents(Dir.Path() / "two"));
  EXPECT_TRUE(expected == Contents(Dir.Path() / "shards"));
  TImage image;
  TIOParams params;
  LoadImageFile(Dir.File("one/b.png"), image, params);
  EXPECT_EQ(image.Width(), 100);
  EXPECT_NE(one.Err.find("JPEG files cannot keep the hidden text"), std::string::npos) << one.Err;
}

TEST_F(BatchCliTest, ShardsSplitTheSortedListWithoutOverlap) {
  const auto sources = MakeSources();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const TCliResult r =
        RunCli("batch --profile " + ShellQuote(Profile) + " --shard " + std::to_string(i) +
               "/4 --manifest " + ShellQuote(Dir.File("m" + std::to_string(i))) + Join(sources));
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::ifstream manifest(Dir.File("m" + std::to_string(i)));
    for (std::string line; std::getline(manifest, line);)
      seen.push_back(line.substr(0, line.find(',')));
  }
  ASSERT_EQ(seen.size(), sources.size());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(BatchCliTest, ManifestSkipAndStandardInput) {
  auto sources = MakeSources();
  sources.insert(sources.begin() + 2, Dir.File("in/kaputt.png"));
  WriteBytes(sources[2], Noise(300, 3));
  const std::string list = Dir.File("list");
  {
    std::ofstream out(list, std::ios::binary);
    for (const auto& s : sources) out << s << '\0';
  }
  const std::string call = "batch --profile " + ShellQuote(Profile) + " --convert PNG --manifest " +
                           ShellQuote(Dir.File("m.jsonl")) + " -0 < " + ShellQuote(list);
  const TCliResult first = RunCli(call);
  EXPECT_EQ(first.Status, 1) << first.Err;
  EXPECT_NE(first.Err.find("failed: " + sources[2]), std::string::npos) << first.Err;
  EXPECT_NE(first.Err.find("6 written, 0 skipped, 1 failed"), std::string::npos) << first.Err;
  std::ifstream manifest(Dir.File("m.jsonl"));
  int lines = 0;
  for (std::string line; std::getline(manifest, line); ++lines) {
    if (line.find(Dir.File("in/a_w.png")) == std::string::npos) continue;
    const std::string sum = ::Run("sha256sum " + ShellQuote(Dir.File("in/a_w.png")));
    EXPECT_NE(line.find("\"status\": \"written\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"sha256\": \"" + sum.substr(0, 64) + "\""), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 7);
  EXPECT_FALSE(fs::exists(Dir.File("in/kaputt_w.png")));

  // A re-run skips what exists; the broken file still fails.
  const auto before = ReadBytes(Dir.File("in/b_w.png"));
  std::ofstream(Profile, std::ios::app) << "[Water]\nText=Anders\n";
  {
    std::ofstream out(Dir.File("lines"));
    for (const auto& s : sources) out << s << "\n";
  }
  const TCliResult skip =
      RunCli("batch --profile " + ShellQuote(Profile) + " --convert png --if-exists skip - < " +
             ShellQuote(Dir.File("lines")));
  EXPECT_EQ(skip.Status, 1) << skip.Err;
  EXPECT_NE(skip.Err.find("0 written, 6 skipped, 1 failed"), std::string::npos) << skip.Err;
  EXPECT_EQ(ReadBytes(Dir.File("in/b_w.png")), before);
}

TEST_F(BatchCliTest, WrongCallsExitWithTwo) {
  const std::string p = "--profile " + ShellQuote(Profile);
  const std::vector<std::string> calls = {
      "batch a.jpg",
      "batch " + p,
      "batch " + p + " --overwrite --suffix a.jpg",
      "batch " + p + " --convert xyz a.jpg",
      "batch " + p + " --resize 800 a.jpg",
      "batch " + p + " --jobs 0 a.jpg",
      "batch " + p + " --shard 2/2 a.jpg",
      "batch " + p + " --if-exists maybe a.jpg",
      "batch " + p + " --frobnicate a.jpg",
      "batch " + p + " - a.jpg",
  };
  for (const auto& call : calls) EXPECT_EQ(RunCli(call).Status, 2) << call;
}

// Overwriting the sources and killed at some moment: every source is either the old or the new
// file, whole.
TEST_F(BatchCliTest, KilledWhileOverwritingLeavesEverySourceWhole) {
  std::vector<std::string> sources;
  for (int i = 0; i < 8; ++i) {
    sources.push_back(Dir.File("in/big" + std::to_string(i) + ".png"));
    SaveImageFile(sources.back(), MakePhotoLikeImage(1200, 900), TIOParams{});
  }
  for (const char* delay : {"0.3", "0.9"}) {
    RunCli("batch --profile " + ShellQuote(Profile) + " --jobs 2 --overwrite" + Join(sources),
           "timeout -s KILL " + std::string(delay));
    for (const auto& source : sources) {
      TImage image;
      TIOParams params;
      ASSERT_NO_THROW(LoadImageFile(source, image, params)) << source;
      EXPECT_TRUE(params.Warnings.empty()) << source;
      EXPECT_EQ(image.Width(), 1200);
    }
  }
}

}  // namespace
