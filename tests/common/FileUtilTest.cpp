// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The rule every reader of the program goes through: a regular file of bounded size, refused
// before it is read otherwise, with the reason as a kind the windows can put in their words.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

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
  const std::string& Path() const { return Dir; }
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

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

// The temporaries of AtomicWriteFile anywhere below folder.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".vantoria-")) found.push_back(entry.path());
  return found;
}

void SetAge(const std::string& path, std::chrono::seconds age) {
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - age.count(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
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

// A batch writes over a sysadmin's photographs: the new file is the old one in all but content
// (owner, group, mode with its set-ID bits, extended attributes), a link to a photograph stays a
// link, names up to the system's limit can be written, and a failed write leaves nothing behind.
TEST(FileUtil, AnAtomicWriteReplacesOnlyTheContent) {
  TScratch scratch;

  if (::geteuid() == 0) {
    struct TOwned {
      uid_t Uid;
      gid_t Gid;
      mode_t Mode;
    } owned[] = {{4321, 4321, 0640}, {4321, 4322, 06750}, {0, 0, 0604}};
    const std::string photo = scratch.File("owned.jpg");
    for (const TOwned& c : owned) {
      std::ofstream(photo) << "old";
      ASSERT_EQ(::chown(photo.c_str(), c.Uid, c.Gid), 0);
      ASSERT_EQ(::chmod(photo.c_str(), c.Mode), 0);
      AtomicWriteFile(photo, Bytes("new"));
      struct stat st {};
      ASSERT_EQ(::stat(photo.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.Uid);
      EXPECT_EQ(st.st_gid, c.Gid);
      EXPECT_EQ(st.st_mode & 07777, c.Mode) << std::oct << c.Mode;
      EXPECT_EQ(Text(photo), "new");
    }
  }

  const std::string tagged = scratch.File("tagged.jpg");
  std::ofstream(tagged) << "old";
  if (::setxattr(tagged.c_str(), "user.vantoria.test", "x", 1, 0) == 0) {
    AtomicWriteFile(tagged, Bytes("new"));
    char value[8] = {};
    EXPECT_EQ(::getxattr(tagged.c_str(), "user.vantoria.test", value, sizeof value), 1);
    EXPECT_STREQ(value, "x");
    EXPECT_EQ(Text(tagged), "new");
  } else {
    EXPECT_EQ(errno, ENOTSUP) << "the temporary folder refuses user attributes";
  }

  // latest.jpg -> photo.jpg -> originals/photo.jpg, the last link relative to its own folder.
  fs::create_directory(scratch.File("originals"));
  const std::string original = scratch.File("originals/photo.jpg");
  std::ofstream(original) << "old";
  fs::create_symlink("originals/photo.jpg", scratch.File("photo.jpg"));
  fs::create_symlink(scratch.File("photo.jpg"), scratch.File("latest.jpg"));
  for (const std::string link : {"photo.jpg", "latest.jpg"}) {
    AtomicWriteFile(scratch.File(link), Bytes("through " + link));
    EXPECT_EQ(Text(original), "through " + link);
    EXPECT_EQ(fs::read_symlink(scratch.File("photo.jpg")), "originals/photo.jpg");
    EXPECT_EQ(fs::read_symlink(scratch.File("latest.jpg")), scratch.File("photo.jpg"));
  }

  std::string utf8 = "a";
  while (utf8.size() < 255) utf8 += "\xc3\xa9";
  for (const std::string& name : {std::string(250, 'n'), std::string(255, 'n'), utf8}) {
    AtomicWriteFile(scratch.File(name), Bytes("once"));
    AtomicWriteFile(scratch.File(name), Bytes("twice"));
    EXPECT_EQ(Text(scratch.File(name)), "twice") << name.size() << " bytes";
  }

  // A missing folder fails before the temporary exists, a folder in the file's place only at
  // the rename.
  fs::create_directory(scratch.File("taken.jpg"));
  struct TFailure {
    std::string Path;
    std::string Message;
  } failures[] = {
      {scratch.File("missing/photo.jpg"), "photo.jpg: cannot create file: "},
      {scratch.File("taken.jpg"), "taken.jpg: cannot replace file: "},
  };
  for (const TFailure& c : failures) {
    try {
      AtomicWriteFile(c.Path, Bytes("new"));
      ADD_FAILURE() << c.Path << " was written";
    } catch (const TFileError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(c.Message)) << message;
      EXPECT_EQ(message.find(FileNameOf(c.Path), 1), std::string::npos) << message;
    }
  }

  EXPECT_EQ(Temporaries(scratch.Path()), std::vector<std::string>());
}

// A run killed between creating its temporary and the rename leaves the temporary behind. A later
// run removes it once it is old, and leaves alone a fresh one another run may be writing, files
// that only look alike, the user's own hidden files and everything in the folders below.
TEST(FileUtil, OnlyStaleTemporariesAreRemoved) {
  TScratch scratch;
  fs::create_directory(scratch.File("below"));
  // Named like temporaries but no regular files: an old folder and an old link.
  fs::create_directory(scratch.File(".vantoria-folder.Q7w8E9"));
  fs::create_directory_symlink("below", scratch.File(".vantoria-link.R4t5Y6"));
  SetAge(scratch.File(".vantoria-folder.Q7w8E9"), std::chrono::hours(1));
  SetAge(scratch.File(".vantoria-link.R4t5Y6"), std::chrono::hours(1));
  struct TCase {
    std::string Name;
    bool Old;
    bool Removed;
  } cases[] = {
      {".vantoria-photo.jpg.a1B2c3", true, true},
      {".vantoria-.Zz9Yy8", true, true},
      {".vantoria-photo.jpg.d4E5f6", false, false},
      {".profile", true, false},
      {".photo.jpg.g7H8i9", true, false},
      {".vantoria-notes", true, false},
      {".vantoria-photo.jpg.a1-2c3", true, false},
      {".vantoria-photo.jpg.a1B2c3d", true, false},
      {"below/.vantoria-photo.jpg.j1K2l3", true, false},
  };
  for (const TCase& c : cases) {
    std::ofstream(scratch.File(c.Name)) << "left";
    if (c.Old) SetAge(scratch.File(c.Name), std::chrono::hours(1));
  }

  RemoveStaleTemporaries(scratch.Path(), std::chrono::hours(2));
  for (const TCase& c : cases) EXPECT_TRUE(fs::exists(scratch.File(c.Name))) << c.Name;

  RemoveStaleTemporaries(scratch.Path());
  for (const TCase& c : cases) EXPECT_EQ(fs::exists(scratch.File(c.Name)), !c.Removed) << c.Name;
  EXPECT_TRUE(fs::is_directory(scratch.File(".vantoria-folder.Q7w8E9")));
  EXPECT_TRUE(fs::is_symlink(scratch.File(".vantoria-link.R4t5Y6")));

  RemoveStaleTemporaries(scratch.File("missing"));
}

// The pictures folder as the desktop names it in user-dirs.dirs, the usual name without one,
// nothing for a folder that is not there.
TEST(FileUtil, ThePicturesFolderIsTheOneTheDesktopNames) {
  TScratch scratch;
  const std::string home = scratch.File("home");
  fs::create_directories(home + "/Bilder");
  fs::create_directories(home + "/Pictures");
  fs::create_directories(scratch.File("elsewhere/Fotos"));
  fs::create_directories(home + "/.config");
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  const struct {
    std::string Line;
    std::string Expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder/"},
      {"  XDG_PICTURES_DIR=\"" + scratch.File("elsewhere/Fotos") + "/\"\r", scratch.File("elsewhere/Fotos/")},
      {"XDG_PICTURES_DIR=\"$HOME/Gone\"", ""},
      {"XDG_PICTURES_DIR=\"$HOME/\"", home + "/Pictures/"},
      {"# XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Pictures/"},
  };
  for (const auto& c : cases) {
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n" << c.Line << "\n";
    EXPECT_EQ(PicturesFolder(), c.Expected) << c.Line;
  }
  fs::remove(home + "/.config/user-dirs.dirs");
  EXPECT_EQ(PicturesFolder(), home + "/Pictures/");
  EXPECT_EQ(DocumentsFolder(), "");
  ::setenv("HOME", savedHome.c_str(), 1);
  if (!savedConfig.empty()) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
