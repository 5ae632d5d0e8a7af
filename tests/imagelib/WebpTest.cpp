// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// WebP against libwebp's own tools: files cwebp makes read as dwebp decodes them, files we
// write dwebp reads, quality 100 exact to the last bit, metadata carried both ways, the first
// frame of an animation, and damaged and hostile files refused with a clear message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "tests/support/TestUtil.h"

namespace {

// dwebp's decoding of a file: the colour, and the alpha plane (255 where the file has none).
TImage DecodeWithDwebp(const std::string& path, std::vector<uint8_t>& alpha) {
  const std::string pam = path + ".pam";
  ::Run(std::string(kDwebp) + " -quiet -pam " + ShellQuote(path) + " -o " + ShellQuote(pam));
  const std::vector<uint8_t> bytes = ReadBytes(pam);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) throw std::runtime_error("dwebp wrote no PAM header");
  std::istringstream header(text.substr(0, end));
  int width = 0, height = 0, depth = 0;
  for (std::string key; header >> key;) {
    if (key == "WIDTH") header >> width;
    if (key == "HEIGHT") header >> height;
    if (key == "DEPTH") header >> depth;
  }
  const size_t at = end + 7;
  if (depth != 4 || bytes.size() - at != size_t(width) * height * 4)
    throw std::runtime_error("unexpected PAM from dwebp");
  TImage image(width, height);
  alpha.assign(size_t(width) * height, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[at + (size_t(y) * width + x) * 4];
      image.SetPixelColor(x, y, p[0] | (p[1] << 8) | (p[2] << 16));
      alpha[size_t(y) * width + x] = p[3];
    }
  return image;
}

// A PNG source for the tools, written by our PNG codec (checked against ImageMagick).
std::string PngSource(const TTempDir& dir, const std::string& name, const TImage& image,
                      const TIOParams& params = TIOParams()) {
  const std::string path = dir.File(name + ".png");
  SaveImageFile(path, image, params);
  return path;
}

bool HasChunk(const std::vector<uint8_t>& file, std::string_view fourcc) {
  return std::search(file.begin(), file.end(), fourcc.begin(), fourcc.end()) != file.end();
}

TImage Load(const std::string& path, TIOParams& params) {
  TImage image;
  LoadImageFile(path, image, params);
  return image;
}

// Random bytes in every channel and an alpha plane with fully transparent pixels: what the
// hidden text leaves in the lowest bits must come back bit for bit.
TImage NoiseWithTransparency(int width, int height) {
  TImage image(width, height);
  std::mt19937 random(4711);
  for (uint8_t& b : image.Data()) b = static_cast<uint8_t>(random());
  image.AddAlpha();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.AlphaRow(y)[x] = (x + y) % 3 == 0 ? 0 : 255 - x;
  return image;
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

uint32_t Le32Of(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

TEST(Webp, FilesOfCwebpReadAsDwebpDecodesThem) {
  struct TCase {
    const char* Name;
    const char* Options;
    bool Alpha;
    bool Lossless;  // then the source itself comes back
  } cases[] = {
      {"lossy", "-q 75", false, false},
      {"lossy-best", "-q 95 -m 6 -sharp_yuv", false, false},
      {"lossy-alpha", "-q 60 -alpha_q 50", true, false},
      {"near-lossless", "-near_lossless 40", false, false},
      {"lossless", "-lossless", false, true},
      {"lossless-alpha", "-lossless -exact", true, true},
  };
  TTempDir dir;
  // Odd sizes: the last macroblock and the chroma of the last column and row are partial.
  const TImage photo = MakePhotoLikeImage(67, 41);
  const TImage withAlpha = WithAlpha(MakeTestImage(67, 41));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage& source = c.Alpha ? withAlpha : photo;
    const std::string path = dir.File(std::string(c.Name) + ".webp");
    ::Run(std::string(kCwebp) + " -quiet " + c.Options + " " +
        ShellQuote(PngSource(dir, c.Name, source)) + " -o " + ShellQuote(path));
    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithDwebp(path, alpha);
    ExpectReadsLike(path, {TFileTypeId::Webp, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    if (c.Lossless) {
      TIOParams params;
      ExpectSameImage(source, Load(path, params));
      EXPECT_EQ(params.JpegQuality, 100) << "a lossless file is written again losslessly";
    }
  }
}

TEST(Webp, WhatWeWriteDwebpReads) {
  struct TCase {
    const char* Name;
    int Quality;
    bool Alpha;
    bool Lossless;
    double MinPsnr;  // lossy: against the source
  } cases[] = {
      {"q80", 80, false, false, 38},
      {"q1", 1, false, false, 30},
      {"q99", 99, false, false, 44},
      {"q80-alpha", 80, true, false, 37},
      {"q100", 100, false, true, 0},
      {"q100-alpha", 100, true, true, 0},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lossless gets hard edges, lossy a photo, as each meets them.
    const TImage picture = c.Lossless ? MakeTestImage(67, 41) : MakePhotoLikeImage(67, 41);
    const TImage source = c.Alpha ? WithAlpha(picture) : picture;
    TIOParams params;
    params.JpegQuality = c.Quality;
    const std::string path = dir.File(std::string(c.Name) + ".webp");
    SaveImageFile(path, source, params);
    const std::vector<uint8_t> file = ReadBytes(path);
    EXPECT_EQ(HasChunk(file, "VP8L"), c.Lossless);
    EXPECT_EQ(HasChunk(file, "VP8 "), !c.Lossless);

    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithDwebp(path, alpha);
    ExpectReadsLike(path, {TFileTypeId::Webp, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    TIOParams loaded;
    const TImage ours = Load(path, loaded);
    if (c.Lossless) {
      ExpectSameImage(source, ours);
      EXPECT_EQ(loaded.JpegQuality, 100);
    } else {
      EXPECT_GE(Psnr(source, ours), c.MinPsnr);
      EXPECT_EQ(loaded.JpegQuality, kDefaultJpegQuality);
      // Lossy alpha is kept losslessly all the same.
      if (c.Alpha) {
        EXPECT_EQ(AlphaPlane(source), AlphaPlane(ours));
      }
    }
  }
}

TEST(Webp, LowerQualityWritesSmallerFiles) {
  const TImage photo = MakePhotoLikeImage(320, 240);
  size_t previous = 0;
  for (int quality : {10, 50, 90, 100}) {
    TIOParams params;
    params.JpegQuality = quality;
    const size_t size = EncodeImage(TFileTypeId::Webp, photo, params).size();
    EXPECT_GT(size, previous) << "quality " << quality;
    previous = size;
  }
}

// What the hidden text relies on: at quality 100 every bit of every channel comes back, the
// colour under fully transparent pixels too; a two-colour picture comes back in its colours.
TEST(Webp, QualityHundredKeepsEveryBit) {
  TIOParams params;
  params.JpegQuality = 100;
  struct TCase {
    const char* Name;
    TImage Image;
  } cases[] = {
      {"noise", NoiseWithTransparency(129, 77)},
      {"noise-opaque", [] { TImage i = NoiseWithTransparency(64, 64); i.RemoveAlpha(); return i; }()},
      {"bilevel", MakeBilevel(37, 23)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage decoded;
    TIOParams loaded;
    DecodeImage(EncodeImage(TFileTypeId::Webp, c.Image, params), "", decoded, loaded);
    if (c.Image.PixelFormat() == TPixelFormat::Bit1) {
      EXPECT_EQ(DifferingPixels(c.Image, decoded), 0);
      EXPECT_FALSE(decoded.HasAlpha());
    } else {
      ExpectSameImage(c.Image, decoded);
    }
  }
}

// EXIF and XMP that cwebp carries over from a JPEG: the copyright is read and the photo comes
// out upright; saved as WebP again, it is upright in the file and says so.
TEST(Webp, ExifOfCwebpIsReadAndTheOrientationApplied) {
  TTempDir dir;
  const std::string jpeg = dir.File("camera.jpg");
  ::Run(std::string(kConvert) + " -size 40x30 xc:black -fill red -draw 'rectangle 0,0 7,7' " +
      ShellQuote(jpeg));
  ::Run(std::string(kExiftool) + " -q -overwrite_original -n -Orientation=6 " +
      "'-Copyright=© 2025 Jörg Müller' -Make=Canon '-XMP-dc:Rights=© 2025 Jörg Müller' " +
      ShellQuote(jpeg));
  const std::string webp = dir.File("camera.webp");
  ::Run(std::string(kCwebp) + " -quiet -q 90 -metadata exif,xmp " + ShellQuote(jpeg) + " -o " +
      ShellQuote(webp));

  TIOParams params;
  const TImage image = Load(webp, params);
  ASSERT_EQ(image.Width(), 30);
  ASSERT_EQ(image.Height(), 40);
  // Stored top-left, turned 90 degrees clockwise: top-right.
  EXPECT_GT(image.PixelColor(26, 3) & 0xff, 180u);
  EXPECT_LT(image.PixelColor(3, 3) & 0xff, 80u);
  EXPECT_EQ(params.Copyright(), "© 2025 Jörg Müller");
  EXPECT_EQ(params.XmpRights, "© 2025 Jörg Müller");
  EXPECT_TRUE(params.HasExif());

  const std::string saved = dir.File("saved.webp");
  SaveImageFile(saved, image, params);
  EXPECT_EQ(::Run(std::string(kExiftool) + " -f -s3 -n -EXIF:Orientation -EXIF:Make -EXIF:Copyright " +
                ShellQuote(saved)),
            "1\nCanon\n© 2025 Jörg Müller\n");
  TIOParams again;
  const TImage reloaded = Load(saved, again);
  ASSERT_EQ(reloaded.Width(), 30);
  EXPECT_GT(reloaded.PixelColor(26, 3) & 0xff, 180u);
}

// The copyright rule and the rights as for JPEG: EXIF and XMP state the assigned copyright, the
// rights go into their fields, the profile into ICCP; webpmux sees the chunks, dwebp still
// decodes the picture.
TEST(Webp, CopyrightRightsAndProfileReachTheContainer) {
  TTempDir dir;
  const std::string jpeg = dir.File("source.jpg");
  ::Run(std::string(kConvert) + " -size 40x30 gradient:red-blue " + ShellQuote(jpeg));
  ::Run(std::string(kExiftool) + " -q -overwrite_original -Copyright=Old '-XMP-dc:Rights=Old' " +
      "-Make=Nikon " + ShellQuote(jpeg));
  TIOParams params;
  const TImage image = Load(jpeg, params);
  params.SetCopyright("© 2025 Jana Novák");
  TIOParams::TRights rights;
  rights.Creator = "Jana Novák";
  rights.WebStatement = "https://example.com/licence";
  rights.DataMining = "prohibited-ai-training";
  params.SetRights(rights);
  params.IccProfile = RgbIccProfile(300);

  for (const int quality : {80, 100}) {
    SCOPED_TRACE(quality);
    params.JpegQuality = quality;
    const std::string path = dir.File("marked-" + std::to_string(quality) + ".webp");
    SaveImageFile(path, image, params);
    EXPECT_EQ(::Run(std::string(kExiftool) +
                  " -f -s3 -EXIF:Copyright -EXIF:Artist -EXIF:Make -XMP-dc:Rights -XMP-dc:Creator" +
                  " -XMP-xmpRights:WebStatement -XMP-plus:DataMining " + ShellQuote(path)),
              "© 2025 Jana Novák\nJana Novák\nNikon\n© 2025 Jana Novák\nJana Novák\n"
              "https://example.com/licence\nhttp://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING\n");
    const std::string info = ::Run(std::string(kWebpmux) + " -info " + ShellQuote(path));
    EXPECT_NE(info.find("Features present: ICC profile EXIF metadata XMP metadata"),
              std::string::npos) << info;
    const std::string icc = dir.File("profile.icc");
    ::Run(std::string(kWebpmux) + " -get icc " + ShellQuote(path) + " -o " + ShellQuote(icc) +
        " 2>&1");
    EXPECT_EQ(ReadBytes(icc), params.IccProfile);
    std::vector<uint8_t> alpha;
    EXPECT_EQ(DecodeWithDwebp(path, alpha).Width(), 40);

    TIOParams back;
    Load(path, back);
    EXPECT_EQ(back.Copyright(), "© 2025 Jana Novák");
    EXPECT_EQ(back.XmpRights, "© 2025 Jana Novák");
    EXPECT_EQ(back.Rights().Creator, "Jana Novák");
    EXPECT_EQ(back.Rights().DataMining, "prohibited-ai-training");
    EXPECT_EQ(back.IccProfile, params.IccProfile);
  }
}

// A profile that cwebp carries over from a PNG is read.
TEST(Webp, ProfileOfCwebpIsRead) {
  TTempDir dir;
  TIOParams tagged;
  tagged.IccProfile = RgbIccProfile(500);
  const std::string png = PngSource(dir, "tagged", MakeTestImage(20, 10), tagged);
  const std::string webp = dir.File("tagged.webp");
  ::Run(std::string(kCwebp) + " -quiet -metadata icc " + ShellQuote(png) + " -o " + ShellQuote(webp));
  TIOParams params;
  Load(webp, params);
  EXPECT_EQ(params.IccProfile, tagged.IccProfile);
}

namespace {

// img2webp's animation of two lossless frames.
std::string MakeAnimation(const TTempDir& dir, const std::string& name, const TImage& first,
                          const TImage& second) {
  const std::string path = dir.File(name + ".webp");
  ::Run(std::string(kImg2webp) + " -loop 0 -lossless -d 100 " +
        ShellQuote(PngSource(dir, name + "-1", first)) + " " +
        ShellQuote(PngSource(dir, name + "-2", second)) + " -o " + ShellQuote(path) + " 2>&1");
  return path;
}

}  // namespace

TEST(Webp, AnAnimationGivesItsFirstFrameAndAWarning) {
  TTempDir dir;
  const TImage first = MakeTestImage(48, 32);
  const std::string path = MakeAnimation(dir, "animation", first, MakePhotoLikeImage(48, 32));
  TIOParams params;
  const TImage image = Load(path, params);
  ExpectSameImage(first, image);
  ASSERT_EQ(params.Warnings.size(), 1u);
  EXPECT_EQ(params.Warnings[0], "the WebP file is an animation of 2 frames; only the first was read");

  // The canvas the frames are laid on is allocated whole: one declared far larger than the
  // frames' bytes can fill is refused before that. Its sides, less one, are 24-bit numbers in
  // VP8X.
  std::vector<uint8_t> bytes =
      ReadBytes(MakeAnimation(dir, "small", MakeTestImage(12, 8), MakePhotoLikeImage(12, 8)));
  ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
  bytes = Patched(bytes, 24, {0xfe, 0x3f, 0x00, 0xfe, 0x3f, 0x00});
  EXPECT_EQ(DecodeError(bytes, "webp"), "WebP file declares 16383 x 16383 pixels, more than its " +
                                            std::to_string(bytes.size()) + " bytes can hold");
}

// Each damaged file is made from an honest one of ours; expected is a part of the message.
TEST(Webp, DamagedAndHostileFilesAreRefusedClearly) {
  TIOParams lossless;
  lossless.JpegQuality = 100;
  const std::vector<uint8_t> lossy = EncodeImage(TFileTypeId::Webp, MakePhotoLikeImage(64, 48), {});
  const std::vector<uint8_t> exact = EncodeImage(TFileTypeId::Webp, MakeTestImage(64, 48), lossless);
  ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
  ASSERT_EQ(std::string(exact.begin() + 12, exact.begin() + 16), "VP8L");
  // The VP8L header: a signature byte, then width - 1 and height - 1 in 14 bits each; the
  // VP8 key frame's: three bytes of frame tag, three of start code, then the two sides.
  const uint32_t losslessHeader = Le32Of(&exact[21]);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;
  } cases[] = {
      {"header only", {lossy.begin(), lossy.begin() + 20}, "the WebP file is truncated"},
      {"cut in half", {lossy.begin(), lossy.begin() + lossy.size() / 2}, "the WebP file is truncated"},
      {"cut lossless", {exact.begin(), exact.end() - 1}, "the WebP file is truncated"},
      {"RIFF size past the end", Patched(lossy, 4, Le32(uint32_t(lossy.size()))),
       "the WebP file is truncated"},
      {"chunk past the RIFF", Patched(lossy, 16, Le32(uint32_t(lossy.size()))),
       "corrupt WebP data: a chunk runs past the end of the RIFF"},
      {"no image chunk", Patched(lossy, 12, {'J', 'U', 'N', 'K'}), "corrupt WebP data"},
      {"lossless of 16383 x 16383",
       Patched(exact, 21, Le32(16382u | (16382u << 14) | (losslessHeader & 0xf0000000u))),
       "WebP file declares 16383 x 16383 pixels, more than its " + std::to_string(exact.size()) +
           " bytes can hold"},
      {"lossy of 16383 x 16383", Patched(lossy, 26, {0xff, 0x3f, 0xff, 0x3f}),
       "WebP file declares 16383 x 16383 pixels, more than its " + std::to_string(lossy.size()) +
           " bytes can hold"},
      {"lossless data overwritten", Patched(exact, 30, std::vector<uint8_t>(exact.size() - 40, 0xa5)),
       "corrupt WebP data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = DecodeError(c.Bytes, "webp");
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
  }
}

TEST(Webp, PicturesBeyondTheFormatsSidesAreRefusedBeforeEncoding) {
  try {
    EncodeImage(TFileTypeId::Webp, TImage(16384, 2), {});
    FAIL() << "encoded";
  } catch (const TImageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "a WebP file holds at most 16383 x 16383 pixels, this picture has 16384 x 2");
  }
}
