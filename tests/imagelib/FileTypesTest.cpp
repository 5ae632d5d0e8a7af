// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

// Pins both the order of OutputFileTypes and the exact text FileTypeEntryText gives each type: the
// default extension, the description, then every accepted extension in upper case, separated by
// semicolons, in brackets.
TEST(FileTypes, OutputTypesComeInTheFixedOrderWithTheirEntryTexts) {
  const char* expected[] = {
      ".tif TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F;XIF)",
      ".gif CompuServe Bitmap (GIF)",
      ".jpg JPEG Bitmap (JPG;JPEG;JPE;JIF)",
      ".pcx PaintBrush (PCX)",
      ".bmp Windows Bitmap (BMP;DIB;RLE)",
      ".ico Windows Icon (ICO)",
      ".png Portable Network Graphics (PNG)",
      ".tga Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)",
      ".pxm Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)",
      ".wbmp Wireless Bitmap (WBMP)",
      ".jp2 JPEG2000 (JP2)",
      ".j2k JPEG2000 Code Stream (J2K;JPC;J2C)",
      ".dcx Multipage PCX (DCX)",
      ".psd Photoshop PSD (PSD)",
      ".webp WebP Image (WEBP)",
      ".avif AV1 Image File (AVIF)",
      ".jxl JPEG XL (JXL)",
  };
  const auto types = OutputFileTypes();
  // ASSERT stops the test here, so the loop never reads past expected when a type is added or
  // dropped.
  ASSERT_EQ(types.size(), std::size(expected));
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(FileTypeEntryText(*types[i]), expected[i]);
}

// Lookup takes the extension without its dot and ignores case. Unknown or empty input gives
// nullptr rather than an exception. Cur is found, though it is not among the output types.
TEST(FileTypes, ExtensionsAreFoundInAnyCase) {
  EXPECT_EQ(FileTypeByExtension("JPE")->Id, TFileTypeId::Jpeg);
  EXPECT_EQ(FileTypeByExtension("Tiff")->Id, TFileTypeId::Tiff);
  EXPECT_EQ(FileTypeByExtension("pgm")->Id, TFileTypeId::Pnm);
  EXPECT_EQ(FileTypeByExtension("cur")->Id, TFileTypeId::Cur);
  EXPECT_EQ(FileTypeByExtension("WebP")->Id, TFileTypeId::Webp);
  EXPECT_EQ(FileTypeByExtension("xyz"), nullptr);
  EXPECT_EQ(FileTypeByExtension(""), nullptr);
}

TEST(FileTypes, SavingWithoutAWriterFailsClearlyAndWritesNothing) {
  TTempDir dir;
  const TImage image = MakeTestImage(8, 8);
  TIOParams params;
  struct TCase {
    const char* Name;
    const char* MessagePart;
  } cases[] = {
      {"a.xyz", "cannot write files of type \".xyz\""},
      {"noextension", "cannot write files of type \"(no extension)\""},
      {"a.cur", "cannot write files of type \".cur\""},
  };
  for (const auto& c : cases) {
    try {
      SaveImageFile(dir.File(c.Name), image, params);
      ADD_FAILURE() << c.Name << " was saved";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
      // rfind from position 0 can only match at the start, so the message must begin with the bare
      // file name, not the full path.
      EXPECT_EQ(std::string(e.what()).rfind(c.Name, 0), 0u) << "the message names the file: " << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.Name)));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

