// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Damaged files of every type with a codec: a clear error naming the file, never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <string_view>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "imagelib/LibraryMessage.h"
#include "tests/support/TestUtil.h"

namespace {

std::vector<const TFileType*> ReadableTypes() {
  std::vector<const TFileType*> out;
  for (const auto& type : FileTypes())
    if (type.HasReader() && type.HasWriter()) out.push_back(&type);
  return out;
}

std::string TypeName(const testing::TestParamInfo<const TFileType*>& info) {
  return std::string(info.param->ShortName);
}

class CorruptInput : public testing::TestWithParam<const TFileType*> {
protected:
  std::vector<uint8_t> ValidFile() const {
    return EncodeImage(GetParam()->Id, MakeTestImage(64, 48), TIOParams{});
  }
};

// Decodes and reports whether it worked; any exception other than TImageError fails the test.
bool Decodes(const std::vector<uint8_t>& bytes, std::string_view hint) {
  TImage image;
  TIOParams params;
  try {
    DecodeImage(bytes, hint, image, params);
    return true;
  } catch (const TImageError& e) {
    EXPECT_GT(std::string(e.what()).size(), 5u);
    return false;
  }
}

}  // namespace

TEST_P(CorruptInput, TruncatedFilesAreRefused) {
  const std::vector<uint8_t> file = ValidFile();
  const std::string_view ext = GetParam()->Extensions.front();
  for (size_t keep : {size_t(0), size_t(1), size_t(8), size_t(30), file.size() / 4, file.size() / 2,
                      file.size() * 3 / 4}) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + std::min(keep, file.size()));
    EXPECT_FALSE(Decodes(cut, ext)) << "kept " << keep << " of " << file.size() << " bytes";
  }
  // Cutting anywhere may be an error, but never a crash.
  for (size_t keep = 0; keep < file.size(); keep += std::max<size_t>(1, file.size() / 97)) {
    Decodes(std::vector<uint8_t>(file.begin(), file.begin() + keep), ext);
  }
}

TEST_P(CorruptInput, FlippedBitsNeverCrash) {
  const std::vector<uint8_t> file = ValidFile();
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = file;
    const int flips = 1 + round % 8;
    for (int i = 0; i < flips; ++i) {
      // Headers matter most: half the flips land in the first 64 bytes.
      const size_t limit = (i % 2) ? damaged.size() : std::min<size_t>(64, damaged.size());
      damaged[random() % limit] ^= static_cast<uint8_t>(1u << (random() % 8));
    }
    Decodes(damaged, GetParam()->Extensions.front());
  }
}

TEST_P(CorruptInput, LoadErrorsNameTheFile) {
  TTempDir dir;
  const std::vector<uint8_t> file = ValidFile();
  const std::string path = dir.File("broken." + std::string(GetParam()->Extensions.front()));
  WriteBytes(path, std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2));
  TImage image = MakeTestImage(3, 3);
  TIOParams params;
  params.JpegQuality = 55;
  try {
    LoadImageFile(path, image, params);
    FAIL() << "a half file loaded";
  } catch (const TImageError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("broken.", 0), 0u) << e.what();
  }
  // What the caller held is left alone.
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(params.JpegQuality, 55);
}

// Every message a damaged file gives names its cause: never "unknown error", and never a
// library's own prefix after ours ("corrupt JPEG data: Corrupt JPEG data: ...").
TEST_P(CorruptInput, MessagesNameTheCauseOnce) {
  const std::vector<uint8_t> file = ValidFile();
  const std::string_view ext = GetParam()->Extensions.front();
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t keep = 1; keep < file.size(); keep += std::max<size_t>(1, file.size() / 61))
    damaged.emplace_back(file.begin(), file.begin() + keep);
  std::mt19937 random(777);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = file;
    for (int i = 0; i < 1 + round % 4; ++i) bad[random() % bad.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    damaged.push_back(std::move(bad));
  }
  for (const auto& bytes : damaged) {
    const std::string message = DecodeError(bytes, std::string(ext));
    if (message.empty()) continue;
    std::string lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("unknown error"), std::string::npos) << message;
    const size_t colon = lower.find(": ");
    if (colon != std::string::npos)
      EXPECT_NE(lower.compare(colon + 2, colon, lower, 0, colon), 0) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CorruptInput, testing::ValuesIn(ReadableTypes()), TypeName);

TEST(LibraryMessages, OnePrefixThenTheCause) {
  struct TCase {
    const char* Prefix;
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"corrupt JPEG data", "Corrupt JPEG data: premature end of data segment",
       "corrupt JPEG data: premature end of data segment"},
      {"corrupt JPEG 2000 data", "Stream too short\n", "corrupt JPEG 2000 data: stream too short"},
      {"corrupt TIFF data", "LZWDecode: Strip 0 not terminated with EOI code",
       "corrupt TIFF data: LZWDecode: Strip 0 not terminated with EOI code"},
      {"corrupt TIFF data", "", "corrupt TIFF data: libtiff could not read strip 3"},
      {"corrupt TIFF data", "  ", "corrupt TIFF data: libtiff could not read strip 3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LibraryMessage(c.Prefix, c.Text, "libtiff could not read strip 3"), c.Expected);
}

// Every refusal of these readers names the file type, gives a cause ("unknown error" is none)
// and says its prefix once, whether the file is cut short or has bits flipped.
TEST(CorruptInputFiles, ErrorsOfOwnReadersNameTheTypeAndTheCause) {
  struct TCase {
    TFileTypeId Type;
    const char* Extension;
    std::vector<std::string> Names;  // one of them appears in every message
  } cases[] = {
      {TFileTypeId::Bmp, "bmp", {"BMP"}},
      {TFileTypeId::Ico, "ico", {"ICO", "icon"}},
      {TFileTypeId::Ico, "cur", {"CUR", "icon"}},  // the same bytes, made a cursor below
      {TFileTypeId::Pcx, "pcx", {"PCX"}},
      {TFileTypeId::Dcx, "dcx", {"DCX", "PCX"}},  // its page is a PCX picture
      {TFileTypeId::Tga, "tga", {"TGA"}},
      {TFileTypeId::Pnm, "ppm", {"PNM"}},
      {TFileTypeId::Wbmp, "wbmp", {"WBMP"}},
      {TFileTypeId::Psd, "psd", {"PSD"}},
      {TFileTypeId::Webp, "webp", {"WebP"}},  // libwebp's reader, behind our own checks
  };
  auto check = [](const std::string& message, const std::vector<std::string>& names) {
    if (message.empty()) return;
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return message.find(n) != std::string::npos; }))
        << message;
    EXPECT_EQ(std::string::npos, message.find("unknown error")) << message;
    const size_t colon = message.find(": ");
    if (colon != std::string::npos) {
      std::string lower = message;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(std::string::npos, lower.find(lower.substr(0, colon), colon)) << message;
    }
  };
  std::mt19937 random(777);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Extension);
    std::vector<uint8_t> file = EncodeImage(c.Type, MakeTestImage(40, 30), TIOParams{});
    if (std::string_view(c.Extension) == "cur") file[2] = 2;
    for (size_t keep = 1; keep < file.size(); keep += std::max<size_t>(1, file.size() / 211))
      check(DecodeError(std::vector<uint8_t>(file.begin(), file.begin() + keep), c.Extension), c.Names);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> damaged = file;
      const size_t limit = std::min<size_t>(64, damaged.size());
      damaged[random() % limit] ^= static_cast<uint8_t>(1u << (random() % 8));
      check(DecodeError(damaged, c.Extension), c.Names);
    }
  }
}

TEST(CorruptInputFiles, EmptyAndUnknownFilesAreClearErrors) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"empty.jpg", {}, "the file is empty"},
      {"text.xyz", {'h', 'e', 'l', 'l', 'o'}, "not an image file of a known type"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.Name), c.Bytes);
    TImage image;
    TIOParams params;
    try {
      LoadImageFile(dir.File(c.Name), image, params);
      ADD_FAILURE() << c.Name << " loaded";
    } catch (const TImageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.Name) + ": " + c.Message);
    }
  }
  TImage image;
  TIOParams params;
  EXPECT_THROW(LoadImageFile(dir.File("missing.png"), image, params), TFileError);
  EXPECT_THROW(LoadImageFile(dir.Path().string(), image, params), TFileError);
}

// Files that once broke a reader, kept with the error each must give now.
TEST(CorruptInputFiles, FaultsFoundByFuzzingGiveCleanErrors) {
  struct TCase {
    const char* Name;
    const char* Message;
  } cases[] = {
      // 100 bytes claiming a 2 GB text chunk: refused before libpng allocates it.
      {"huge-text-chunk.png", "huge-text-chunk.png: the PNG file is truncated"},
      // Entry sides near 2^32 overflowed the area that picks the largest entry.
      {"cur-entry-area-overflow.cur", "cur-entry-area-overflow.cur: the CUR file is truncated"},
      // 51361 samples per pixel: libtiff cleared gigabytes for each row, for half a minute.
      {"tiff-51361-samples-per-pixel.tif",
       "tiff-51361-samples-per-pixel.tif: unsupported TIFF image: 51361 samples of 8 bits per pixel"},
  };
  for (const auto& c : cases) {
    TImage image;
    TIOParams params;
    try {
      LoadImageFile(std::string(VANTORIA_TEST_DATA) + "/" + c.Name, image, params);
      ADD_FAILURE() << c.Name << " loaded";
    } catch (const TImageError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}
