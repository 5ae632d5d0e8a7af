// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The headless batch as scripts and job runners call it: jobs, shards, skipping, the manifest,
// exit statuses, and sources that survive a killed run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchJob.h"
#include "engine/HiddenText.h"
#include "imagelib/ImageFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/PlanCases.h"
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

// The run is planned over the whole list first: colliding names are refused before any work
// (or numbered on request), the same file by a link is marked once, and a missing target
// folder is made with its parents.
TEST_F(BatchCliTest, CollisionsAreRefusedOrNumberedBeforeAnyWork) {
  for (const char* folder : {"DCIM/100CANON", "DCIM/101CANON"}) {
    fs::create_directories(Dir.Path() / folder);
    SaveImageFile(Dir.File(std::string(folder) + "/IMG_0001.JPG"), MakePhotoLikeImage(120, 90),
                  TIOParams{});
  }
  fs::create_symlink(Dir.File("DCIM/100CANON/IMG_0001.JPG"), Dir.File("link.jpg"));
  const std::string inputs = " " + ShellQuote(Dir.File("DCIM/100CANON/IMG_0001.JPG")) + " " +
                             ShellQuote(Dir.File("DCIM/101CANON/IMG_0001.JPG")) + " " +
                             ShellQuote(Dir.File("link.jpg"));
  const std::string to = " --to " + ShellQuote(Dir.File("neu/tief"));
  const TCliResult refused = RunCli("batch --profile " + ShellQuote(Profile) + to + inputs);
  EXPECT_EQ(refused.Status, 2) << refused.Err;
  EXPECT_NE(refused.Err.find("DCIM/100CANON/IMG_0001.JPG, " + Dir.File("DCIM/101CANON/IMG_0001.JPG") +
                             " would all be written to " + Dir.File("neu/tief/IMG_0001.JPG")),
            std::string::npos)
      << refused.Err;
  EXPECT_FALSE(fs::exists(Dir.File("neu")));

  const TCliResult numbered = RunCli("batch --profile " + ShellQuote(Profile) + to +
                                     " --on-collision number" + inputs);
  EXPECT_EQ(numbered.Status, 0) << numbered.Err;
  EXPECT_NE(numbered.Err.find("link.jpg is the same file as an earlier input"), std::string::npos)
      << numbered.Err;
  EXPECT_NE(numbered.Err.find("2 written, 0 skipped, 0 failed"), std::string::npos) << numbered.Err;
  EXPECT_TRUE(fs::exists(Dir.File("neu/tief/IMG_0001.JPG")));
  EXPECT_TRUE(fs::exists(Dir.File("neu/tief/IMG_0001-2.JPG")));
}

// The plan's cases through the command line: a collision exits 2 before any work, and is
// numbered with --on-collision number; a file given twice is marked once; a missing folder is
// made.
TEST_F(BatchCliTest, ThePlansCasesHoldOnTheCommandLine) {
  for (const TPlanCallerCase& c : PlanCallerCases()) {
    SCOPED_TRACE(c.Name);
    const TTempDir caseDir;
    const fs::path root = caseDir.Path();
    std::string listed;
    for (const std::string& path : LayOutPlanCase(c, root)) listed += " " + ShellQuote(path);
    const std::vector<std::string> before = FilesBelow(root);
    std::string options = " --profile " + ShellQuote(Profile);
    if (c.Mode == TPlanCaseMode::ToOut) options += " --to " + ShellQuote((root / "out").string());
    if (c.Mode == TPlanCaseMode::Overwrite) options += " --overwrite";
    if (c.ToPng) options += " --convert png";
    if (c.Collides) {
      const TCliResult refused = RunCli("batch" + options + listed);
      EXPECT_EQ(refused.Status, 2) << refused.Err;
      EXPECT_NE(refused.Err.find("vantoria-cli: collision: "), std::string::npos) << refused.Err;
      EXPECT_EQ(refused.Err.find("usage:"), std::string::npos) << refused.Err;
      EXPECT_EQ(FilesBelow(root), before);
    }
    // Twice: a second run writes the same names, not new numbers past the first run's.
    for (int run = 0; run < 2; ++run) {
      const TCliResult numbered = RunCli("batch" + options + " --on-collision number" + listed);
      EXPECT_EQ(numbered.Status, 0) << numbered.Err;
      EXPECT_EQ(FilesBelow(root), FilesAfterNumberedRun(c, before)) << "run " << run + 1;
    }
  }
}

// Placeholders are resolved for each file: its name and size in the hidden text, which a PNG
// keeps; the record of the run stays the one of the settings as written.
TEST_F(BatchCliTest, PlaceholdersAreResolvedForEachFile) {
  const std::vector<std::string> sources = MakeSources();
  const std::string profile = Dir.File("placeholders.prw");
  std::ofstream(profile) << "[Water]\nApply=0\n[Logo]\nApply=0\n[EXIF]\nApply=0\n"
                         << "[Hidden]\nApply=1\nText={filename} {width}x{height} {unknown}\n";
  const TCliResult result = RunCli("batch --profile " + ShellQuote(profile) + " --to " +
                                   ShellQuote(Dir.File("out")) + " --convert png" +
                                   Join({sources[0], sources[1]}));
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::pair<const char*, const char*> expected[] = {{"out/a.png", "a.jpg 160x120 {unknown}"},
                                                           {"out/b.png", "b.png 170x115 {unknown}"}};
  for (const auto& [output, text] : expected) {
    const TCliResult hidden = RunCli("hidden " + ShellQuote(Dir.File(output)));
    EXPECT_EQ(hidden.Out, std::string(text) + "\n") << output;
  }
}

// The README's resume recipe: killed while overwriting, then run again with --if-exists skip,
// every photo ends marked exactly once; one more run changes no byte.
TEST_F(BatchCliTest, AnOverwriteRunResumedAfterAKillMarksEveryPhotoOnce) {
  std::vector<std::string> sources, references;
  fs::create_directories(Dir.Path() / "ref");
  for (int i = 0; i < 8; ++i) {
    sources.push_back(Dir.File("in/big" + std::to_string(i) + ".png"));
    SaveImageFile(sources.back(), MakePhotoLikeImage(1200, 900), TIOParams{});
    references.push_back(Dir.File("ref/big" + std::to_string(i) + ".png"));
    fs::copy_file(sources.back(), references.back());
  }
  const std::string call = "batch --profile " + ShellQuote(Profile) + " --jobs 2 --overwrite";
  ASSERT_EQ(RunCli(call + Join(references)).Status, 0);
  RunCli(call + Join(sources), "timeout -s KILL 0.6");
  const TCliResult resumed = RunCli(call + " --if-exists skip" + Join(sources));
  EXPECT_EQ(resumed.Status, 0) << resumed.Err;
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(ReadBytes(sources[i]), ReadBytes(references[i])) << sources[i];
  // A kill in the middle of a write leaves that write's temporary; it is removed by a run ten
  // minutes later (a younger one may be another shard's at work). Nothing else may be there.
  size_t others = 0;
  for (const auto& [name, bytes] : Contents(Dir.Path() / "in"))
    others += name.rfind(".vantoria-", 0) == 0 ? 0 : 1;
  EXPECT_EQ(others, sources.size());

  const TCliResult again = RunCli(call + Join(sources));
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_NE(again.Err.find("0 written, 8 skipped, 0 failed"), std::string::npos) << again.Err;
  EXPECT_NE(again.Err.find("skipped: " + sources[0] + ": already marked with these settings"),
            std::string::npos)
      << again.Err;
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(ReadBytes(sources[i]), ReadBytes(references[i])) << sources[i];
  const TCliResult remark = RunCli(call + " --remark" + Join({sources[0]}));
  EXPECT_NE(remark.Err.find("1 written"), std::string::npos) << remark.Err;
}

// A photo, an empty file or a file of other sections given as the profile is a wrong call.
TEST_F(BatchCliTest, AFileThatIsNoProfileIsRefused) {
  const auto sources = MakeSources();
  std::ofstream(Dir.File("leer.prw")) << "";
  std::ofstream(Dir.File("notiz.prw")) << "[Einkauf]\nBrot=1\n";
  // A camera photo is far larger than the small ones made here.
  std::ofstream(Dir.File("IMG_0001.JPG")) << std::string(12 << 20, '\xFF');
  for (const std::string& profile :
       {sources[0], Dir.File("leer.prw"), Dir.File("notiz.prw"), Dir.File("IMG_0001.JPG")}) {
    const TCliResult r = RunCli("batch --profile " + ShellQuote(profile) + Join(sources));
    EXPECT_EQ(r.Status, 2) << profile;
    EXPECT_NE(r.Err.find("is not a profile"), std::string::npos) << r.Err;
  }
  EXPECT_FALSE(fs::exists(Dir.File("in/a_w.jpg")));
}

// Values that would make a mark vanish are brought into range with a note; a mark that lands
// off the photo and a hidden text that does not fit are noted per file, in the manifest too.
TEST_F(BatchCliTest, OutOfRangeValuesAndMarksOffThePhotoGiveNotes) {
  const std::string photo = Dir.File("in/klein.png");
  SaveImageFile(photo, MakePhotoLikeImage(40, 30), TIOParams{});
  std::ofstream(Dir.File("wild.prw"))
      << "[Global]\nJPEGQuality=0\n[Font]\nName=DejaVu Sans\nSize=0\n"
      << "[Water]\nApply=1\nText=Probe\nPos=12\nIntensity=300\nIndentX=5000\n"
      << "[Logo]\nApply=0\n[Hidden]\nApply=1\nText=" << std::string(500, 'x') << "\n";
  const TCliResult r = RunCli("batch --profile " + ShellQuote(Dir.File("wild.prw")) +
                              " --manifest " + ShellQuote(Dir.File("m.jsonl")) + " " +
                              ShellQuote(photo));
  EXPECT_EQ(r.Status, 0) << r.Err;
  for (const char* note : {"[Global] JPEGQuality=0 is outside 1 to 100; 1 is used",
                           "[Font] Size=0 is outside 1 to 1000; 1 is used",
                           "[Water] Pos=12 is outside 0 to 8; 8 is used",
                           "[Water] Intensity=300 is outside 0 to 255; 255 is used",
                           "the text lies outside the photo",
                           "the hidden text does not fit into the photo"})
    EXPECT_NE(r.Err.find(note), std::string::npos) << note << "\n" << r.Err;
  std::ifstream manifest(Dir.File("m.jsonl"));
  std::string line;
  std::getline(manifest, line);
  EXPECT_NE(line.find("\"status\": \"written with notes\""), std::string::npos) << line;
}

// Special files are refused at once, as source and as logo.
TEST_F(BatchCliTest, AFifoOrADeviceFailsAtOnce) {
  const auto sources = MakeSources();
  const std::string fifo = Dir.File("in/pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TCliResult r = RunCli("batch --profile " + ShellQuote(Profile) + " " + ShellQuote(fifo) +
                                  " /dev/zero " + ShellQuote(sources[1]),
                              "timeout 20");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("failed: " + fifo + ": is not a regular file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("failed: /dev/zero: is not a regular file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("1 written, 0 skipped, 2 failed"), std::string::npos) << r.Err;

  std::ofstream(Dir.File("zero.prw")) << "[Global]\nLogo=/dev/zero\n[Logo]\nApply=1\n";
  const TCliResult logo =
      RunCli("batch --profile " + ShellQuote(Dir.File("zero.prw")) + Join(sources), "timeout 20");
  EXPECT_EQ(logo.Status, 1) << logo.Err;
  EXPECT_NE(logo.Err.find("the logo /dev/zero cannot be loaded"), std::string::npos) << logo.Err;
}

// Replacing a photo keeps who owns it; a 250-byte name is written like any other.
TEST_F(BatchCliTest, OverwritingKeepsTheOwnerAndLongNamesAreWritten) {
  const std::string owned = Dir.File("in/fremd.png");
  SaveImageFile(owned, MakePhotoLikeImage(64, 48), TIOParams{});
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown(owned.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
  const std::string longName = Dir.File("in/" + std::string(246, 'n') + ".png");
  SaveImageFile(longName, MakePhotoLikeImage(64, 48), TIOParams{});
  const TCliResult r = RunCli("batch --profile " + ShellQuote(Profile) + " --overwrite " +
                              ShellQuote(owned) + " " + ShellQuote(longName));
  EXPECT_EQ(r.Status, 0) << r.Err;
  struct stat st {};
  ASSERT_EQ(::stat(owned.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  TImage image;
  TIOParams params;
  LoadImageFile(longName, image, params);
  EXPECT_FALSE(params.Marking.IsEmpty());
}

// A manifest that cannot be written fails the run; shards append to one manifest whole lines;
// a name that is not UTF-8 is kept recoverable.
TEST_F(BatchCliTest, TheManifestFailsLoudlyAndSharesWell) {
  const auto sources = MakeSources();
  const TCliResult full = RunCli("batch --profile " + ShellQuote(Profile) +
                                 " --manifest /dev/full" + Join(sources));
  EXPECT_EQ(full.Status, 1) << full.Err;
  EXPECT_NE(full.Err.find("cannot write the manifest /dev/full"), std::string::npos) << full.Err;

  const std::string odd = Dir.File("in/caf\xe9.png");
  SaveImageFile(odd, MakePhotoLikeImage(50, 40), TIOParams{});
  std::vector<std::string> all = sources;
  all.push_back(odd);
  const std::string manifest = Dir.File("shared.jsonl");
  ::Run("/usr/bin/parallel --will-cite " + ShellQuote(VANTORIA_CLI_PATH) + " batch --profile " +
        ShellQuote(Profile) + " --remark --to " + ShellQuote(Dir.File("out")) + " --manifest " +
        ShellQuote(manifest) + " --shard {}/4" + Join(all) + " ::: 0 1 2 3 2>/dev/null");
  std::ifstream in(manifest);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(line.starts_with("{\"input\": ") && line.ends_with("}")) << line;
    EXPECT_NE(line.find("\"status\": \"written\""), std::string::npos) << line;
  }
  EXPECT_EQ(lines, static_cast<int>(all.size()));
  const std::string text = ::Run("cat " + ShellQuote(manifest));
  EXPECT_NE(text.find("caf\\udce9.png"), std::string::npos) << text;
}

// --convert keeps the extension asked for; a resize to nothing is a wrong call.
TEST_F(BatchCliTest, ConversionKeepsTheExtensionAskedFor) {
  const auto sources = MakeSources();
  const TCliResult r = RunCli("batch --profile " + ShellQuote(Profile) + " --convert ppm " +
                              ShellQuote(sources[1]));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::exists(Dir.File("in/b_w.ppm")));
  for (const char* size : {"0x0", "-5x100", "100x-1"})
    EXPECT_EQ(RunCli("batch --profile " + ShellQuote(Profile) + " --resize " + size + " " +
                     ShellQuote(sources[1]))
                  .Status,
              2)
        << size;
}

// The formats of today by --convert: each output is of its type, carries the run's copyright and
// record, and a second run skips every one of them as already marked; the hidden text lives on
// only where the quality makes the file lossless, and the run says where it does not.
TEST_F(BatchCliTest, ConversionWritesTheFormatsOfToday) {
  const std::string source = MakeSources()[1];
  struct TCase {
    const char* Ext;
    const char* Quality;
    TFileTypeId Type;
    bool KeepsHidden;
  } cases[] = {
      {"webp", "90", TFileTypeId::Webp, false}, {"webp", "100", TFileTypeId::Webp, true},
      {"avif", "100", TFileTypeId::Avif, false}, {"jxl", "90", TFileTypeId::Jxl, false},
      {"jxl", "100", TFileTypeId::Jxl, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + " at " + c.Quality);
    const std::string profile = Dir.File(std::string("q") + c.Quality + ".prw");
    std::string text = ::Run("cat " + ShellQuote(Profile));
    text.replace(text.find("[Global]\n"), 9, std::string("[Global]\nJPEGQuality=") + c.Quality + "\n");
    std::ofstream(profile) << text;
    const std::string out = Dir.File(std::string("out-") + c.Ext + c.Quality);
    const TCliResult r = RunCli("batch --profile " + ShellQuote(profile) + " --to " + ShellQuote(out) +
                                " --convert " + c.Ext + " " + ShellQuote(source));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err.find("hidden text") == std::string::npos, c.KeepsHidden) << r.Err;
    TImage image;
    TIOParams params;
    LoadImageFile(out + "/b." + c.Ext, image, params);
    EXPECT_EQ(params.SourceType, c.Type);
    EXPECT_EQ(params.Copyright(), "Fotograf");
    EXPECT_FALSE(params.Marking.SettingsDigest.empty());
    EXPECT_EQ(ReadHiddenText(image) == "verborgen", c.KeepsHidden);
    // Marked once: the record is read back from the format, so a run over the file repeated
    // leaves it alone the second time.
    const std::string over = "batch --profile " + ShellQuote(profile) + " --overwrite " +
                             ShellQuote(out + "/b." + c.Ext);
    ASSERT_EQ(RunCli(over).Status, 0);
    const TCliResult again = RunCli(over);
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_NE((again.Out + again.Err).find(kAlreadyMarked), std::string::npos) << again.Out << again.Err;
  }
}

}  // namespace

// A batch embeds the robust code after its resize; detect finds it in the JPEGs it wrote and
// nothing in the photos it was given, and says which file it could not read.
TEST_F(BatchCliTest, TheRobustCodeOfABatchIsDetectedInItsOutputs) {
  const std::vector<std::string> sources = {Dir.File("in/wide.png"), Dir.File("in/tall.png")};
  SaveImageFile(sources[0], MakePhotoLikeImage(2000, 1300), TIOParams{});
  SaveImageFile(sources[1], MakePhotoLikeImage(1300, 2000), TIOParams{});
  const std::string profile = Dir.File("robust.prw");
  std::ofstream(profile) << "[Global]\nJPEGQuality=75\n[Water]\nApply=0\n[Logo]\nApply=0\n"
                         << "[Hidden]\nApply=0\n[EXIF]\nApply=0\n"
                         << "[Robust]\nApply=1\nCode=jana-26\n";
  const TCliResult batch = RunCli("batch --profile " + ShellQuote(profile) + " --to " +
                                  ShellQuote(Dir.File("out")) + " --convert jpg" + Join(sources));
  ASSERT_EQ(batch.Status, 0) << batch.Err;

  const std::string missing = Dir.File("in/missing.jpg");
  const TCliResult found = RunCli("detect" + Join({Dir.File("out/wide.jpg"), Dir.File("out/tall.jpg"),
                                                   sources[0], missing}));
  EXPECT_EQ(found.Status, 1);
  std::istringstream lines(found.Out);
  std::string line;
  const std::pair<std::string, const char*> expected[] = {
      {Dir.File("out/wide.jpg"), "\"code\": \"JANA-26\""},
      {Dir.File("out/tall.jpg"), "\"code\": \"JANA-26\""},
      {sources[0], "\"code\": null"},
      {missing, "\"code\": null"}};
  for (const auto& [file, code] : expected) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("{\"file\": \"" + file + "\", " + code + ", \"confidence\": ", 0), 0u)
        << line;
  }
  EXPECT_NE(line.find("\"error\": "), std::string::npos) << line;
  EXPECT_NE(found.Err.find("missing.jpg"), std::string::npos) << found.Err;
}

// A code the alphabet does not allow is refused before any file is touched.
TEST_F(BatchCliTest, ARobustCodeOutsideItsAlphabetIsRefused) {
  const auto sources = MakeSources();
  const std::string profile = Dir.File("bad.prw");
  std::ofstream(profile) << "[Robust]\nApply=1\nCode=Müller\n";
  const TCliResult r = RunCli("batch --profile " + ShellQuote(profile) + " --to " +
                              ShellQuote(Dir.File("out")) + Join(sources));
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("[Robust] Code=Müller is no code"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Dir.File("out")));
}
