// The rule every reader of the program goes through: a regular file of bounded size, refused
// before it is read otherwise, with the reason as a kind the windows can put in their words.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/FileUtil.h"

namespace {

namespace fs = std::filesystem;

class TScratch {
public:
  TScratch() {
    std::string pattern = (fs::temp_directory_path() / "vantoria-fileutil-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
  }
  ~TScratch() { fs::remove_all(Dir); }
  std::string File(const std::string& name) const { return (fs::path(Dir) / name).string(); }

private:
  std::string Dir;
};

TFileProblem ProblemReading(const std::string& path, uint64_t maxBytes) {
  try {
    ReadWholeFile(path, maxBytes);
  } catch (const TFileError& e) {
    return e.Problem();
  }
  return TFileProblem::Other;
}

}  // namespace

// A FIFO nothing writes to, /dev/zero and a folder would block or flood a reader: each is
// refused at once, as are a missing file and one over the bound. A file within it is read.
TEST(FileUtil, OnlyRegularFilesWithinTheirBoundAreRead) {
  TScratch scratch;
  const std::string fifo = scratch.File("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(scratch.File("small.txt")) << "12345";
  fs::create_directory(scratch.File("folder"));
  ASSERT_EQ(::chmod(scratch.File("small.txt").c_str(), 0600), 0);

  struct TCase {
    std::string Path;
    uint64_t Bound;
    TFileProblem Problem;
  } cases[] = {
      {fifo, 1 << 20, TFileProblem::NotRegular},
      {"/dev/zero", 1 << 20, TFileProblem::NotRegular},
      {scratch.File("folder"), 1 << 20, TFileProblem::NotRegular},
      {scratch.File("missing.txt"), 1 << 20, TFileProblem::NotFound},
      {scratch.File("missing/below.txt"), 1 << 20, TFileProblem::NotFound},
      {scratch.File("small.txt"), 4, TFileProblem::TooLarge},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const TCase& c : cases) {
    EXPECT_EQ(ProblemReading(c.Path, c.Bound), c.Problem) << c.Path;
    EXPECT_THROW(CheckReadableFile(c.Path, c.Bound), TFileError) << c.Path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(ReadWholeFile(scratch.File("small.txt"), 5), (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));

  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(scratch.File("small.txt").c_str(), 0), 0);
    EXPECT_EQ(ProblemReading(scratch.File("small.txt"), 5), TFileProblem::NoAccess);
  }
}
