// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Every type of the file-type table that has a codec: what is written reads back as written.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// JPEG and lossy WebP at quality 90 on a photo-like picture.
constexpr double kMinJpegPsnr = 40.0;

// What each written type holds exactly, as its writer is meant to write it: every colour of a
// true-colour picture, the alpha plane, a two-colour image as two colours (read back 1-bit).
struct TTraits {
  TFileTypeId Id;
  bool ExactColour;
  bool KeepsAlpha;
  bool KeepsTwoColour;
};

constexpr TTraits kTraits[] = {
    {TFileTypeId::Tiff, true, true, true},
    {TFileTypeId::Gif, false, false, true},  // palette of 256; transparency is all or nothing
    {TFileTypeId::Jpeg, false, false, false},
    {TFileTypeId::Pcx, true, false, false},  // 1-bit, but ImageMagick reads 1 as black: PcxTest
    {TFileTypeId::Bmp, true, true, true},
    {TFileTypeId::Ico, true, true, false},
    {TFileTypeId::Png, true, true, true},
    {TFileTypeId::Tga, true, true, false},
    {TFileTypeId::Pnm, true, false, true},
    {TFileTypeId::Wbmp, false, false, true},
    {TFileTypeId::Jp2, true, true, true},  // lossless; RGBA; two colours as 1-bit grey
    {TFileTypeId::J2k, true, true, true},
    {TFileTypeId::Dcx, true, false, false},  // as PCX
    {TFileTypeId::Psd, true, false, false},  // alpha kept, colours blended over white: PsdTest
    {TFileTypeId::Webp, false, false, false},  // lossy below quality 100; lossless: WebpTest
    {TFileTypeId::Avif, false, false, false},  // lossy at every quality; alpha kept: AvifTest
    {TFileTypeId::Jxl, false, false, false},   // lossy below quality 100; lossless: JxlTest
};

const TTraits& TraitsOf(TFileTypeId id) {
  for (const auto& t : kTraits)
    if (t.Id == id) return t;
  throw std::out_of_range("no traits for this type");
}

bool IsLossy(TFileTypeId id) {
  return id == TFileTypeId::Jpeg || id == TFileTypeId::Webp || id == TFileTypeId::Avif ||
         id == TFileTypeId::Jxl;
}

// Types without a signature are known by the file's extension alone; every other type must be
// recognised by its content.
std::string_view TypeHint(const TFileType& type) {
  return type.Id == TFileTypeId::Wbmp ? type.Extensions.front() : std::string_view();
}

std::vector<const TFileType*> TypesWithCodec() {
  std::vector<const TFileType*> out;
  for (const auto& type : FileTypes())
    if (type.HasReader() && type.HasWriter()) out.push_back(&type);
  return out;
}

std::string TypeName(const testing::TestParamInfo<const TFileType*>& info) {
  return std::string(info.param->ShortName);
}

class RoundTrip : public testing::TestWithParam<const TFileType*> {};

}  // namespace

TEST_P(RoundTrip, PixelsSurviveInMemory) {
  const TFileType& type = *GetParam();
  // Odd sizes catch row padding and chroma subsampling at the edges. Lossy types get a
  // photo; the hard-edged test picture would only measure chroma subsampling.
  const bool exact = TraitsOf(type.Id).ExactColour;
  const TImage original = exact ? MakeTestImage(67, 41) : MakePhotoLikeImage(67, 41);
  TIOParams params;
  params.JpegQuality = 90;
  const std::vector<uint8_t> bytes = EncodeImage(type.Id, original, params);

  TImage loaded;
  TIOParams loadedParams;
  DecodeImage(bytes, TypeHint(type), loaded, loadedParams);
  EXPECT_EQ(loadedParams.SourceType, type.Id);
  ASSERT_EQ(loaded.Width(), original.Width());
  ASSERT_EQ(loaded.Height(), original.Height());
  if (exact) {
    EXPECT_EQ(DifferingPixels(loaded, original), 0);
  } else if (IsLossy(type.Id)) {
    EXPECT_GE(Psnr(loaded, original), kMinJpegPsnr);
  }
}

// A flat picture compresses far beyond any photo, and a reader's bound on what its bytes can
// hold must still let our own file of one back in.
TEST_P(RoundTrip, OneColourPagesReadBack) {
  const TFileType& type = *GetParam();
  TImage page(4000, 3000);
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) page.SetPixelColor(x, y, 0x6496C8);
  const std::vector<uint8_t> bytes = EncodeImage(type.Id, page, TIOParams{});
  TImage loaded;
  TIOParams params;
  ASSERT_NO_THROW(DecodeImage(bytes, TypeHint(type), loaded, params)) << bytes.size() << " bytes";
  EXPECT_EQ(loaded.Width(), page.Width());
  EXPECT_EQ(loaded.Height(), page.Height());
  EXPECT_TRUE(params.Warnings.empty());
}

TEST_P(RoundTrip, EveryExtensionOfTheTypeWritesIt) {
  const TFileType& type = *GetParam();
  TTempDir dir;
  const TImage original = MakeTestImage(16, 9);
  for (auto ext : type.Extensions) {
    const std::string path = dir.File("picture." + std::string(ext));
    SaveImageFile(path, original, TIOParams{});
    TImage loaded;
    TIOParams params;
    LoadImageFile(path, loaded, params);
    EXPECT_EQ(params.SourceType, type.Id) << ext;
    EXPECT_EQ(loaded.Width(), 16) << ext;
  }
}

// Files we write read back by ImageMagick to our pixels and alpha.
// What a type holds exactly reads back exactly, by us and by ImageMagick. Lossy colour is
// measured above and, for JPEG, against cjpeg in its own tests.
TEST_P(RoundTrip, ImageMagickReadsWhatWeWrote) {
  const TFileType& type = *GetParam();
  const TTraits& traits = TraitsOf(type.Id);
  struct TCase {
    const char* Name;
    TImage Image;
    bool Applies;
  } cases[] = {
      {"rgb", MakeTestImage(37, 23), traits.ExactColour},
      {"rgb-many-rows", MakeTestImage(600, 200), traits.ExactColour},
      {"rgba", WithAlpha(MakeTestImage(37, 23)), traits.ExactColour && traits.KeepsAlpha},
      {"bilevel", MakeBilevel(37, 23), traits.KeepsTwoColour},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    if (!c.Applies) continue;
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = EncodeImage(type.Id, c.Image, TIOParams());
    TImage decoded;
    TIOParams params;
    DecodeImage(bytes, TypeHint(type), decoded, params);
    ExpectSameImage(c.Image, decoded);

    const std::string path = dir.File(std::string(c.Name) + "." + std::string(type.Extensions.front()));
    WriteBytes(path, bytes);
    std::vector<uint8_t> alpha;
    EXPECT_EQ(DifferingPixels(c.Image, DecodeWithImageMagick(path, &alpha)), 0);
    if (c.Image.HasAlpha()) {
      EXPECT_EQ(AlphaPlane(c.Image), alpha);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, RoundTrip, testing::ValuesIn(TypesWithCodec()), TypeName);

// Saving replaces the old file only once the new one is complete.
TEST(AtomicSave, AFailingDiskLeavesTheOldFileAsItWas) {
  TTempDir dir;
  const std::string path = dir.File("photo.png");
  SaveImageFile(path, MakeTestImage(10, 10), TIOParams{});
  chmod(path.c_str(), 0640);
  const std::vector<uint8_t> before = ReadBytes(path);

  // A child process gets a file size limit far below the new file's size: every write past it
  // fails as on a full disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      SaveImageFile(path, MakeTestImage(400, 400), TIOParams{});
    } catch (const TFileError&) {
      _exit(42);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42) << "the save must fail with a file error";
  EXPECT_EQ(ReadBytes(path), before);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  // A successful save replaces the file and keeps its permissions.
  SaveImageFile(path, MakeTestImage(20, 20), TIOParams{});
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  TImage loaded;
  TIOParams params;
  LoadImageFile(path, loaded, params);
  EXPECT_EQ(loaded.Width(), 20);
}

TEST(AtomicSave, AMissingFolderIsAClearError) {
  TTempDir dir;
  try {
    SaveImageFile(dir.File("no/such/folder/x.png"), MakeTestImage(4, 4), TIOParams{});
    FAIL() << "saved into a missing folder";
  } catch (const TFileError& e) {
    EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos) << e.what();
  }
}
