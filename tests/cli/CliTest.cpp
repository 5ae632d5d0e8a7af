// The command-line tool as a script would use it: output, exit status, errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "imagelib/ImageFile.h"
#include "tests/imagelib/TestUtil.h"

namespace {

struct TResult {
  int Status;
  std::string Out;
  std::string Err;
};

TResult RunCli(const std::string& args, const TTempDir& dir) {
  const std::string err = dir.File("stderr.txt");
  const std::string command = std::string(VANTORIA_CLI) + " " + args + " 2>" + ShellQuote(err);
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  const int status = pclose(pipe);
  const auto errBytes = ReadBytes(err);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, std::string(errBytes.begin(), errBytes.end())};
}

}  // namespace

TEST(Cli, InfoPrintsOneJsonObject) {
  TTempDir dir;
  const std::string path = dir.File("photo.jpg");
  TIOParams params;
  params.JpegQuality = 77;
  params.SetCopyright("© Jörg \"J\" Müller");
  params.SetSoftware("Camera 1.0");
  SaveImageFile(path, MakeTestImage(30, 20), params);

  const TResult r = RunCli("info " + ShellQuote(path), dir);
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

  const TResult r = RunCli("info " + ShellQuote(path), dir);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"warnings\": [\"skipped a damaged part of the PNG file: tEXt: CRC error\"]}"),
            std::string::npos) << r.Out;
}

TEST(Cli, ConvertWritesTheTypeOfTheOutputExtension) {
  TTempDir dir;
  const std::string in = dir.File("in.png");
  SaveImageFile(in, MakeTestImage(30, 20), TIOParams{});
  const TResult r = RunCli("convert " + ShellQuote(in) + " " + ShellQuote(dir.File("out.jpg")) + " --quality 42", dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  TImage image;
  TIOParams params;
  LoadImageFile(dir.File("out.jpg"), image, params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Jpeg);
  EXPECT_EQ(params.JpegQuality, 42);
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
    const TResult r = RunCli(c.Args, dir);
    EXPECT_EQ(r.Status, c.Status) << c.Args;
    EXPECT_TRUE(r.Out.empty()) << c.Args;
    EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << c.Args << ": " << r.Err;
  }
}
