// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line tool as a script would use it: output, exit status, errors.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/Version.h"
#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestUtil.h"

TEST(Cli, InfoPrintsOneJsonObject) {
  TTempDir dir;
  const std::string path = dir.File("photo.jpg");
  TIOParams params;
  params.JpegQuality = 77;
  params.SetCopyright("© Jörg \"J\" Müller");
  params.SetSoftware("Camera 1.0");
  SaveImageFile(path, MakeTestImage(30, 20), params);

  const TCliResult r = RunCli("info " + ShellQuote(path));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "{\"type\": \"JPEG\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, "
            "\"jpeg_quality\": 77, \"copyright\": \"© Jörg \\\"J\\\" Müller\", "
            "\"software\": \"Camera 1.0\", \"xp_comment\": \"\", \"has_exif\": true, \"warnings\": []}\n");
}

// A file read past damage loads, and info says what was repaired.
TEST(Cli, InfoListsWhatTheReaderRepaired) {
  TTempDir dir;
  const std::string path = dir.File("damaged.png");
  SaveImageFile(path, MakeTestImage(8, 8), TIOParams{});
  std::vector<uint8_t> png = ReadBytes(path);
  // A text chunk whose checksum is wrong, right after the header.
  const std::vector<uint8_t> chunk = {0, 0, 0, 7, 't', 'E', 'X', 't', 'T', 'i', 't', 'l', 'e', 0, 'x', 0, 0, 0, 0};
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  WriteBytes(path, png);

  const TCliResult r = RunCli("info " + ShellQuote(path));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"warnings\": [\"skipped a damaged part of the PNG file: tEXt: CRC error\"]}"),
            std::string::npos) << r.Out;
}

// The quality read back: JPEG's is estimated; a lossy WebP, AVIF or JPEG XL names none (the
// default), a lossless WebP or JPEG XL (quality 100) reads as 100, and info says so.
TEST(Cli, ConvertWritesTheTypeOfTheOutputExtension) {
  TTempDir dir;
  const std::string in = dir.File("in.png");
  SaveImageFile(in, MakeTestImage(30, 20), TIOParams{});
  struct TCase {
    const char* Out;
    const char* Quality;
    TFileTypeId Type;
    const char* Info;
  } cases[] = {
      {"out.jpg", "42", TFileTypeId::Jpeg, "\"type\": \"JPEG\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 42"},
      {"out.webp", "42", TFileTypeId::Webp, "\"type\": \"WebP\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 80"},
      {"lossless.webp", "100", TFileTypeId::Webp, "\"type\": \"WebP\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 100"},
      {"out.avif", "60", TFileTypeId::Avif, "\"type\": \"AVIF\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 80"},
      {"out.jxl", "60", TFileTypeId::Jxl, "\"type\": \"JXL\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 80"},
      {"lossless.jxl", "100", TFileTypeId::Jxl, "\"type\": \"JXL\", \"width\": 30, \"height\": 20, \"bits_per_pixel\": 24, \"jpeg_quality\": 100"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Out);
    const TCliResult r = RunCli("convert " + ShellQuote(in) + " " + ShellQuote(dir.File(c.Out)) +
                                " --quality " + c.Quality);
    ASSERT_EQ(r.Status, 0) << r.Err;
    TImage image;
    TIOParams params;
    LoadImageFile(dir.File(c.Out), image, params);
    EXPECT_EQ(params.SourceType, c.Type);
    const TCliResult info = RunCli("info " + ShellQuote(dir.File(c.Out)));
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find(c.Info), std::string::npos) << info.Out;
  }
}

TEST(Cli, FailuresGoToStandardErrorWithANonZeroStatus) {
  TTempDir dir;
  SaveImageFile(dir.File("in.png"), MakeTestImage(4, 4), TIOParams{});
  const std::string in = ShellQuote(dir.File("in.png"));
  struct TCase {
    std::string Args;
    int Status;
    std::string ErrPart;
  } cases[] = {
      {"info " + ShellQuote(dir.File("missing.png")), 1, "missing.png: cannot open file"},
      {"convert " + in + " " + ShellQuote(dir.File("out.xyz")), 1, "out.xyz: cannot write files of type"},
      {"convert " + in + " " + ShellQuote(dir.File("out.jpg")) + " --quality 0", 2, "quality must be a whole number from 1 to 100"},
      {"convert " + in, 2, "convert takes an input and an output file"},
      {"frobnicate", 2, "unknown verb"},
      {"", 2, "usage:"},
  };
  for (const auto& c : cases) {
    const TCliResult r = RunCli(c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args;
    EXPECT_TRUE(r.Out.empty()) << c.Args;
    EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << c.Args << ": " << r.Err;
  }
}

// Both programs state their version and their use, with status 0 and on standard output, the
// window program without a display; a verb's --help is that verb's part of the help.
TEST(Cli, BothProgramsAnswerVersionAndHelp) {
  struct TCase {
    const char* Program;
    const char* Args;
    const char* OutPart;
  } cases[] = {
      {VANTORIA_CLI_PATH, "--version", "vantoria-cli 1."},
      {VANTORIA_CLI_PATH, "-V", "vantoria-cli 1."},
      {VANTORIA_CLI_PATH, "--help", "  batch [FILES...|-|-0] [OPTIONS]"},
      {VANTORIA_CLI_PATH, "batch --help", "--on-collision refuse|number"},
      {VANTORIA_CLI_PATH, "detect -h", "  detect FILE..."},
      {VANTORIA_GUI_PATH, "--version", "vantoria 1."},
      {VANTORIA_GUI_PATH, "--help", "usage: vantoria [FILE]"},
  };
  for (const TCase& c : cases) {
    const TCliResult r = RunProgram(c.Program, c.Args, "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    EXPECT_NE(r.Out.find(c.OutPart), std::string::npos) << c.Args << ": " << r.Out;
    EXPECT_TRUE(r.Err.empty()) << c.Args << ": " << r.Err;
  }
  const TCliResult verb = RunCli("detect --help");
  EXPECT_EQ(verb.Out.find("  batch "), std::string::npos) << "one verb only: " << verb.Out;
  EXPECT_NE(RunCli("--version").Out.find(kProgramVersion), std::string::npos);
}

// The completion script offers the verbs, the options of a verb (asked of the tool), the values
// of an option and the extensions of exactly the types the table reads and writes.
TEST(Cli, TheCompletionOffersVerbsOptionsAndTheTypesOfTheTable) {
  const auto complete = [](const std::string& words, int current) {
    return ::Run("bash -c " +
                 ShellQuote("shopt -s extglob; source " + ShellQuote(VANTORIA_COMPLETION) +
                            "; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                            std::to_string(current) +
                            "; _vantoria_cli; printf '%s\\n' \"${COMPREPLY[@]}\" | sort"));
  };
  const std::string cli = ShellQuote(VANTORIA_CLI_PATH);
  EXPECT_EQ(complete(cli + " ''", 1),
            "--help\n--version\nbatch\nconvert\ndetect\nhidden\ninfo\nmark\nprofile\n");
  const std::string batch = complete(cli + " batch --", 2);
  for (const char* option : {"--profile\n", "--overwrite\n", "--convert\n", "--on-collision\n",
                             "--shard\n", "--manifest\n", "--help\n"})
    EXPECT_NE(batch.find(option), std::string::npos) << option << " in " << batch;
  EXPECT_EQ(complete(cli + " batch --on-collision ''", 3), "number\nrefuse\n");
  EXPECT_NE(complete(cli + " batch --convert j", 3).find("jxl\n"), std::string::npos);

  const auto listed = [](const char* name) {
    const std::string text = ::Run("bash -c " + ShellQuote("source " + ShellQuote(VANTORIA_COMPLETION) +
                                                           "; echo $" + name));
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  };
  std::vector<std::string> reads, writes;
  for (const TFileType& type : FileTypes())
    for (std::string_view ext : type.Extensions) {
      if (type.HasReader()) reads.emplace_back(ext);
      if (type.HasWriter()) writes.emplace_back(ext);
    }
  EXPECT_EQ(listed("_vantoria_cli_read_exts"), reads);
  EXPECT_EQ(listed("_vantoria_cli_write_exts"), writes);
}

// The manual page is written by hand: it names every verb and option the help names, and the
// version the program states.
TEST(Cli, TheManualPageNamesEveryVerbAndOption) {
  std::ifstream in(VANTORIA_MAN_PAGE);
  std::stringstream page;
  page << in.rdbuf();
  // roff writes a minus as \-.
  std::string text = page.str();
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  const std::string help = RunCli("--help").Out;
  std::istringstream lines(help);
  int named = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first == "usage:") continue;
    if (line.rfind("      ", 0) == 0 && first[0] != '-') continue;  // a verb's description
    if (first.back() == ',') first.pop_back();
    EXPECT_NE(text.find(first), std::string::npos) << first << " is not in the manual page";
    ++named;
  }
  EXPECT_GT(named, 20) << help;
  EXPECT_NE(text.find(std::string("\"Vantoria ") + kProgramVersion + "\""), std::string::npos);
}

// Qt's notes about the session it runs in (no XDG_RUNTIME_DIR in a cron job or a container) are
// not the tool's output: drawing text prints nothing but what was asked for.
TEST(Cli, MarkingWithTextWritesNothingButItsOwnOutput) {
  TTempDir dir;
  SaveImageFile(dir.File("in.png"), MakeTestImage(120, 60), TIOParams{});
  std::ofstream(dir.File("text.prw")) << "[Water]\nApply=1\nText=Vantoria\n[Logo]\nApply=0\n"
                                      << "[Hidden]\nApply=0\n[EXIF]\nApply=0\n";
  const TCliResult r = RunCli("mark --profile " + ShellQuote(dir.File("text.prw")) + " " +
                                  ShellQuote(dir.File("in.png")) + " " + ShellQuote(dir.File("out.png")),
                              "env -u XDG_RUNTIME_DIR");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "");
}
