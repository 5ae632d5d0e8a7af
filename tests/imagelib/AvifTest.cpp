// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// AVIF against libavif's own tools: files avifenc makes read as avifdec decodes them (8 to 12
// bits, every chroma layout, alpha), files we write avifdec reads close to the source, metadata
// and profiles carried both ways, the container's turn, mirror and crop applied, the first frame
// of a sequence, and damaged and hostile files refused with a clear message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "tests/support/TestUtil.h"

namespace {

// The tools are run by name through the shell, so they come from its search path.
constexpr const char* kAvifenc = "avifenc";
constexpr const char* kAvifdec = "avifdec";
constexpr const char* kHeifConvert = "heif-convert";

// The params passed in come back holding what the reader found, such as metadata, profile and
// warnings, which several tests check after the load.
TImage Load(const std::string& path, TIOParams& params) {
  TImage image;
  LoadImageFile(path, image, params);
  return image;
}

// A PNG source for the tools, written by our PNG codec (checked against ImageMagick).
std::string PngSource(const TTempDir& dir, const std::string& name, const TImage& image,
                      const TIOParams& params = TIOParams()) {
  const std::string path = dir.File(name + ".png");
  SaveImageFile(path, image, params);
  return path;
}

// The options are put into the command unquoted, so a caller can pass several flags in one string;
// only the two paths are quoted. The tool's output is thrown away.
std::string Avifenc(const TTempDir& dir, const std::string& name, const std::string& options,
                    const std::string& png) {
  const std::string path = dir.File(name + ".avif");
  ::Run(std::string(kAvifenc) + " " + options + " " + ShellQuote(png) + " " + ShellQuote(path) +
        " >/dev/null 2>&1");
  return path;
}

// avifdec's decoding of a file, through a PNG of 8 bits (16 for deeper files) that our PNG
// reader rounds to 8 bits; alpha 255 where the file has none.
TImage DecodeWithAvifdec(const std::string& path, std::vector<uint8_t>& alpha) {
  // The decoded PNG sits next to the AVIF, with ".png" added to its name.
  const std::string png = path + ".png";
  ::Run(std::string(kAvifdec) + " " + ShellQuote(path) + " " + ShellQuote(png) + " >/dev/null");
  TIOParams params;
  TImage image = Load(png, params);
  // With no alpha in the file, the plane is all 255: one byte for each pixel. The count is
  // computed in size_t so a large width times height does not overflow int. The alpha is then
  // taken off the image, so colour and alpha are compared apart.
  alpha = image.HasAlpha() ? AlphaPlane(image)
                           : std::vector<uint8_t>(size_t(image.Width()) * image.Height(), 255);
  image.RemoveAlpha();
  return image;
}

// The tests search this output for fixed labels such as "Bit Depth      : 10", so the spaces
// inside a label must match avifdec's output exactly.
std::string AvifdecInfo(const std::string& path) {
  return ::Run(std::string(kAvifdec) + " --info " + ShellQuote(path));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Returns the offset where the four type letters begin. A box's size field sits in the 4 bytes
// just before that offset.
size_t Find(const std::vector<uint8_t>& bytes, std::string_view what) {
  const auto it = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}

// Big-endian, the byte order of box fields: 64 gives {0, 0, 0, 64}.
std::vector<uint8_t> Be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Width and height as the ispe box holds them.
std::vector<uint8_t> Sides(uint32_t width, uint32_t height) {
  std::vector<uint8_t> v = Be32(width);
  const std::vector<uint8_t> h = Be32(height);
  v.insert(v.end(), h.begin(), h.end());
  return v;
}

// Reads a big-endian 32-bit value. Applied to the file's start, it gives the size of the first
// box, the file type box.
uint32_t Be32Of(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The bytes are taken by value, so the caller's file is not changed. The caller must keep at +
// with.size() within the bytes.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, const std::vector<uint8_t>& with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

}  // namespace

// The lambda builds an ftyp box: the size field, "ftyp", the major brand, a zero minor version,
// then the other brands as compatible ones. Its size is 12 + 4n, so three brands make 24 bytes.
// The box is padded with zeros to 64 bytes. The cases show that "avif" or "avis" counts in either
// place, while HEIF brands alone do not.
TEST(Avif, DetectsTheBrandsOfItsFileTypeBox) {
  const auto ftyp = [](std::vector<std::string> brands) {
    std::vector<uint8_t> box = Be32(uint32_t(8 + 4 * brands.size() + 4));
    const std::string body = "ftyp" + brands[0] + std::string(4, '\0');
    box.insert(box.end(), body.begin(), body.end());
    for (size_t i = 1; i < brands.size(); ++i) box.insert(box.end(), brands[i].begin(), brands[i].end());
    box.resize(64, 0);
    return box;
  };
  struct TCase {
    std::vector<std::string> Brands;
    bool Avif;
  } cases[] = {
      {{"avif", "mif1", "miaf"}, true},
      {{"avis", "msf1"}, true},
      {{"mif1", "miaf", "MA1B", "avif"}, true},
      {{"mif1", "heic"}, false},
      {{"heic", "mif1", "heix"}, false},
      {{"mif1"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Brands[0] + " " + std::to_string(c.Brands.size()));
    const TFileType* type = FileTypeBySignature(ftyp(c.Brands));
    EXPECT_EQ(type && type->Id == TFileTypeId::Avif, c.Avif);
  }
  std::vector<uint8_t> shadowed = ftyp({"mif1"});
  // A brand after the end of the box belongs to no brand list.
  std::memcpy(shadowed.data() + 20, "avif", 4);
  // ftyp({"mif1"}) declares 16 bytes, so the "avif" copied to offset 20 lies in the zero padding
  // past the box, and detection must ignore it.
  const TFileType* type = FileTypeBySignature(shadowed);
  EXPECT_FALSE(type && type->Id == TFileTypeId::Avif);
}

// Each case is encoded by avifenc at speed 8 and decoded by avifdec as the reference our reader
// must match. Lossless cases must also give back the source exactly, and lossy cases must come
// within MinPsnr of it. A MinPsnr of 0 skips that comparison, as for grey 4:0:0, which is checked
// on its own below.
TEST(Avif, FilesOfAvifencReadAsAvifdecDecodesThem) {
  struct TCase {
    const char* Name;
    const char* Options;
    bool Alpha;
    bool Lossless;  // then the source itself comes back
    double MinPsnr;  // lossy: against the source
  } cases[] = {
      {"lossless", "--lossless", false, true, 0},
      {"lossless-alpha", "--lossless", true, true, 0},
      {"420", "--min 20 --max 20 -y 420", false, false, 36},
      {"422", "--min 20 --max 20 -y 422", false, false, 36},
      {"444", "--min 20 --max 20 -y 444", false, false, 38},
      {"400", "--min 10 --max 10 -y 400", false, false, 0},
      {"10-bit", "--min 12 --max 12 -y 420 -d 10", false, false, 38},
      {"12-bit-444", "--min 12 --max 12 -y 444 -d 12", false, false, 40},
      {"alpha-lossy", "--min 20 --max 20 --minalpha 30 --maxalpha 30 -y 420", true, false, 36},
      {"10-bit-alpha", "--min 12 --max 12 -y 444 -d 10", true, false, 38},
      {"limited-range", "--min 15 --max 15 -y 420 -r limited", false, false, 36},
  };
  TTempDir dir;
  // Odd sizes: the chroma of the last column and row covers half a pair.
  const TImage photo = MakePhotoLikeImage(67, 41);
  const TImage withAlpha = WithAlpha(photo);
  const std::string photoPng = PngSource(dir, "photo", photo);
  const std::string alphaPng = PngSource(dir, "alpha", withAlpha);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage& source = c.Alpha ? withAlpha : photo;
    // "-s 8" comes first in every command; each case's own options follow it.
    const std::string path = Avifenc(dir, c.Name, std::string("-s 8 ") + c.Options,
                                     c.Alpha ? alphaPng : photoPng);
    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithAvifdec(path, alpha);
    ExpectReadsLike(path, {TFileTypeId::Avif, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    TIOParams params;
    const TImage ours = Load(path, params);
    if (c.Lossless) {
      ExpectSameImage(source, ours);
    } else if (c.MinPsnr > 0) {
      TImage colour = ours;
      colour.RemoveAlpha();
      TImage sourceColour = source;
      sourceColour.RemoveAlpha();
      EXPECT_GE(Psnr(sourceColour, colour), c.MinPsnr);
    }
    // The grey file's PSNR is not checked against the colour source; only its three channels are
    // compared, pixel by pixel.
    if (std::string(c.Name) == "400") {
      // Grey comes out as RGB with three equal channels.
      for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x) {
          const uint32_t bgr = ours.PixelColor(x, y);
          ASSERT_EQ(bgr & 0xff, (bgr >> 8) & 0xff);
          ASSERT_EQ(bgr & 0xff, (bgr >> 16) & 0xff);
        }
    }
  }
}

// Deeper samples are rounded to 8 bits, not cut: a 10-bit ramp that avifenc keeps exactly
// (lossless: 4:4:4 with the identity matrix) comes back as its 16-bit samples round.
TEST(Avif, DeepSamplesAreRounded) {
  // ImageMagick draws a 16-bit gradient of 256 by 4 and turns it to 4 by 256. avifenc keeps it
  // losslessly at 10 bits. avifdec -d 16 then writes 16-bit samples, which convert dumps as raw
  // big-endian RGB, 6 bytes per pixel.
  TTempDir dir;
  const std::string png16 = dir.File("ramp16.png");
  ::Run(std::string(kConvert) + " -size 256x4 gradient:'rgb(2%,40%,97%)-rgb(99%,3%,50%)' " +
        "-rotate 90 -depth 16 " + ShellQuote(png16));
  const std::string path = Avifenc(dir, "ramp10", "-s 8 --lossless -d 10", png16);
  ASSERT_TRUE(Contains(AvifdecInfo(path), "Bit Depth      : 10"));
  const std::string deepPng = path + ".png";
  ::Run(std::string(kAvifdec) + " -d 16 " + ShellQuote(path) + " " + ShellQuote(deepPng) +
        " >/dev/null");
  const std::string raw = dir.File("ramp.rgb");
  ::Run(std::string(kConvert) + " " + ShellQuote(deepPng) + " -endian MSB -depth 16 rgb:" + ShellQuote(raw));
  const std::vector<uint8_t> samples = ReadBytes(raw);
  TIOParams params;
  const TImage ours = Load(path, params);
  ASSERT_EQ(samples.size(), size_t(ours.Width()) * ours.Height() * 6);
  int roundedUp = 0;
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t* p = &samples[((size_t(y) * ours.Width() + x) * 3 + c) * 2];
        const int exact = (p[0] << 8) | p[1];
        const int ourValue = int(ours.PixelColor(x, y) >> (8 * c)) & 0xff;
        // Rounding to nearest: a sample of 255 gives (255 * 255 + 32767) / 65535 = 1, while
        // cutting the low byte would give 0.
        ASSERT_EQ(ourValue, (exact * 255 + 32767) / 65535) << x << "," << y << " channel " << c;
        // Counts samples where rounding and cutting differ; the check after the loop makes sure
        // the ramp really tests rounding.
        roundedUp += ourValue != exact >> 8;
      }
  EXPECT_GT(roundedUp, 0);
}

// JpegQuality sets the AVIF quality too. By the cases, quality 89 and below writes 4:2:0 and 90
// and above writes 4:4:4, always at 8 bits; each file must also read like avifdec's decoding of
// it.
TEST(Avif, WhatWeWriteAvifdecReads) {
  struct TCase {
    const char* Name;
    int Quality;
    bool Alpha;
    const char* Chroma;  // as avifdec --info names it
    double MinPsnr;      // against the source
  } cases[] = {
      {"q80", 80, false, "YUV420", 36},
      {"q1", 1, false, "YUV420", 24},
      {"q89", 89, false, "YUV420", 38},
      {"q90", 90, false, "YUV444", 42},
      {"q100", 100, false, "YUV444", 48},
      {"q80-alpha", 80, true, "YUV420", 32},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage photo = MakePhotoLikeImage(67, 41);
    const TImage source = c.Alpha ? WithAlpha(photo) : photo;
    TIOParams params;
    params.JpegQuality = c.Quality;
    const std::string path = dir.File(std::string(c.Name) + ".avif");
    SaveImageFile(path, source, params);
    const std::string info = AvifdecInfo(path);
    EXPECT_TRUE(Contains(info, "Bit Depth      : 8")) << info;
    EXPECT_TRUE(Contains(info, std::string("Format         : ") + c.Chroma)) << info;

    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithAvifdec(path, alpha);
    ExpectReadsLike(path, {TFileTypeId::Avif, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    TIOParams loaded;
    TImage ours = Load(path, loaded);
    // The alpha plane is kept losslessly at every quality.
    if (c.Alpha) {
      EXPECT_EQ(AlphaPlane(source), AlphaPlane(ours));
    }
    ours.RemoveAlpha();
    // The alpha has been taken off, so the PSNR compares colour only, against the photo without
    // alpha.
    EXPECT_GE(Psnr(photo, ours), c.MinPsnr);
  }
}

// Sizes must grow strictly with quality; previous starts at 0, so the first size only has to be
// above zero.
TEST(Avif, LowerQualityWritesSmallerFiles) {
  const TImage photo = MakePhotoLikeImage(320, 240);
  size_t previous = 0;
  for (int quality : {10, 50, 80, 89, 100}) {
    TIOParams params;
    params.JpegQuality = quality;
    const size_t size = EncodeImage(TFileTypeId::Avif, photo, params).size();
    EXPECT_GT(size, previous) << "quality " << quality;
    previous = size;
  }
}

// A two-colour picture is compared in 24 bits, so the decoded RGB can be measured against it, and
// it must come back without alpha.
TEST(Avif, TwoColourPicturesAreWrittenInTheirColours) {
  const TImage bilevel = MakeBilevel(37, 23);
  TIOParams params;
  params.JpegQuality = 100;
  TImage decoded;
  TIOParams loaded;
  DecodeImage(EncodeImage(TFileTypeId::Avif, bilevel, params), "", decoded, loaded);
  TImage expected = bilevel;
  expected.ConvertTo24Bit();
  EXPECT_GE(Psnr(expected, decoded), 30);
  EXPECT_FALSE(decoded.HasAlpha());
}

// A JPEG with a copyright, written and read by our own codecs, saved as AVIF: the EXIF and XMP
// items and the profile reach the file (exiftool and avifdec see them) and come back.
TEST(Avif, CopyrightRightsAndProfileReachTheFileAndComeBack) {
  TTempDir dir;
  TIOParams original;
  original.SetCopyright("© 2025 Jana Novák");
  TIOParams::TRights rights;
  rights.Creator = "Jana Novák";
  rights.DataMining = "prohibited-ai-training";
  original.SetRights(rights);
  const std::string jpeg = dir.File("source.jpg");
  SaveImageFile(jpeg, MakePhotoLikeImage(40, 30), original);

  TIOParams params;
  const TImage image = Load(jpeg, params);
  ASSERT_EQ(params.Copyright(), "© 2025 Jana Novák");
  params.IccProfile = RgbIccProfile(300);
  const std::string path = dir.File("marked.avif");
  SaveImageFile(path, image, params);

  EXPECT_EQ(::Run(std::string(kExiftool) +
                  " -f -s3 -EXIF:Copyright -EXIF:Artist -XMP-dc:Rights -XMP-dc:Creator " +
                  ShellQuote(path)),
            "© 2025 Jana Novák\nJana Novák\n© 2025 Jana Novák\nJana Novák\n");
  const std::string info = AvifdecInfo(path);
  EXPECT_TRUE(Contains(info, "ICC Profile    : Present (300 bytes)")) << info;
  // Saving adds no turn, mirror or crop to the file.
  EXPECT_TRUE(Contains(info, "Transformations: None")) << info;

  TIOParams back;
  Load(path, back);
  EXPECT_EQ(back.Copyright(), "© 2025 Jana Novák");
  EXPECT_EQ(back.XmpRights, "© 2025 Jana Novák");
  EXPECT_EQ(back.Rights().Creator, "Jana Novák");
  EXPECT_EQ(back.Rights().DataMining, "prohibited-ai-training");
  EXPECT_TRUE(back.HasExif());
  EXPECT_EQ(back.IccProfile, params.IccProfile);
  EXPECT_TRUE(back.Warnings.empty());
}

// Metadata that avifenc puts in: the EXIF block as exiftool writes it (alone, and behind the
// "Exif\0\0" some writers put in front), the XMP packet and the profile.
TEST(Avif, MetadataOfAvifencIsRead) {
  // exiftool -b -EXIF gives the bare EXIF block. A second file puts "Exif\0\0" in front of the
  // same block. Both forms, together with the XMP packet and a 500-byte profile, must read the
  // same way.
  TTempDir dir;
  const std::string jpeg = dir.File("camera.jpg");
  ::Run(std::string(kConvert) + " -size 16x16 xc:gray " + ShellQuote(jpeg));
  ::Run(std::string(kExiftool) + " -q -overwrite_original '-Copyright=© 2025 Jörg Müller' " +
        "-Make=Canon '-XMP-dc:Rights=© 2025 Jörg Müller' " + ShellQuote(jpeg));
  const std::string tiff = dir.File("exif.tiff");
  ::Run(std::string(kExiftool) + " -b -EXIF " + ShellQuote(jpeg) + " > " + ShellQuote(tiff));
  const std::string prefixed = dir.File("exif-prefixed.bin");
  std::vector<uint8_t> withHeader = {'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> block = ReadBytes(tiff);
  withHeader.insert(withHeader.end(), block.begin(), block.end());
  WriteBytes(prefixed, withHeader);
  const std::string xmp = dir.File("packet.xmp");
  ::Run(std::string(kExiftool) + " -q -o " + ShellQuote(xmp) + " -XMP:all " + ShellQuote(jpeg));
  const std::string icc = dir.File("profile.icc");
  WriteBytes(icc, RgbIccProfile(500));

  const std::string png = PngSource(dir, "source", MakeTestImage(16, 16));
  for (const std::string& exif : {tiff, prefixed}) {
    SCOPED_TRACE(exif);
    const std::string path = Avifenc(dir, "tagged", "-s 8 --exif " + ShellQuote(exif) + " --xmp " +
                                                        ShellQuote(xmp) + " --icc " + ShellQuote(icc),
                                     png);
    TIOParams params;
    Load(path, params);
    EXPECT_EQ(params.Copyright(), "© 2025 Jörg Müller");
    EXPECT_EQ(params.XmpRights, "© 2025 Jörg Müller");
    EXPECT_TRUE(params.HasExif());
    EXPECT_EQ(params.IccProfile, RgbIccProfile(500));
    // gtest builds this message only when the check fails, that is when Warnings is not empty, so
    // front() always has an element to give.
    EXPECT_TRUE(params.Warnings.empty()) << params.Warnings.front();
  }
}

// The container's crop, turn and mirror, as viewers show them: libheif's heif-convert, which
// applies them, decodes the same lossless files. (ImageMagick hands out the YUV samples of
// these files as they are.)
TEST(Avif, CropTurnAndMirrorAreApplied) {
  // heif-convert applies the turn, mirror and crop, so its decoding is the reference. A quarter
  // turn (irot 1 or 3) swaps 40 by 30 into 30 by 40. The crop keeps 20 by 16, which a quarter turn
  // makes 16 by 20.
  struct TCase {
    const char* Name;
    const char* Options;
    int Width;
    int Height;
  } cases[] = {
      {"irot1", "--irot 1", 30, 40},
      {"irot2", "--irot 2", 40, 30},
      {"irot3", "--irot 3", 30, 40},
      {"imir0", "--imir 0", 40, 30},
      {"imir1", "--imir 1", 40, 30},
      {"irot1-imir0", "--irot 1 --imir 0", 30, 40},
      {"irot1-imir1", "--irot 1 --imir 1", 30, 40},
      {"irot3-imir1", "--irot 3 --imir 1", 30, 40},
      {"crop", "--crop 4,2,20,16", 20, 16},
      {"crop-irot1", "--crop 4,2,20,16 --irot 1", 16, 20},
  };
  TTempDir dir;
  // Red in the stored top-left corner.
  TImage source = MakeTestImage(40, 30);
  // The red block is 10 pixels wide and 6 tall, large enough to find again after a turn or a
  // mirror.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) source.SetPixelColor(x, y, 0x0000ff);
  const std::string png = PngSource(dir, "source", source);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Avifenc(dir, c.Name, std::string("-s 8 --lossless ") + c.Options, png);
    const std::string decoded = path + ".png";
    ::Run(std::string(kHeifConvert) + " " + ShellQuote(path) + " " + ShellQuote(decoded) +
          " >/dev/null");
    TIOParams pngParams;
    const TImage reference = Load(decoded, pngParams);
    ExpectReadsLike(path, {TFileTypeId::Avif, TPixelFormat::Rgb24, false, true}, reference, {});
    TIOParams params;
    const TImage image = Load(path, params);
    EXPECT_EQ(image.Width(), c.Width);
    EXPECT_EQ(image.Height(), c.Height);
  }
  // Turned a quarter anti-clockwise, the top-left corner is at the bottom left; the file's
  // EXIF, had it one, would not turn it again.
  TIOParams params;
  // After irot 1 the picture is 30 by 40, and the block becomes 6 wide by 10 tall at the bottom
  // left. Pixel (1, 38) lies inside the block and (1, 1) lies outside it.
  const TImage turned = Load(dir.File("irot1.avif"), params);
  EXPECT_EQ(turned.PixelColor(1, turned.Height() - 2), 0x0000ffu);
  EXPECT_NE(turned.PixelColor(1, 1), 0x0000ffu);
}

// avifenc gets three inputs, the first picture and then the second one twice, so the file holds
// three frames. The major brand at bytes 8 to 11 must be "avis". Only the first frame is read,
// losslessly, with one warning that gives the frame count.
TEST(Avif, ASequenceGivesItsFirstFrameAndAWarning) {
  TTempDir dir;
  const TImage first = MakeTestImage(48, 32);
  const std::string firstPng = PngSource(dir, "first", first);
  const std::string secondPng = PngSource(dir, "second", MakePhotoLikeImage(48, 32));
  const std::string path = dir.File("sequence.avif");
  ::Run(std::string(kAvifenc) + " -s 8 --lossless " + ShellQuote(firstPng) + " " +
        ShellQuote(secondPng) + " " + ShellQuote(secondPng) + " " + ShellQuote(path) + " >/dev/null");
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "avis");
  TIOParams params;
  const TImage image = Load(path, params);
  ExpectSameImage(first, image);
  ASSERT_EQ(params.Warnings.size(), 1u);
  EXPECT_EQ(params.Warnings[0],
            "the AVIF file is an image sequence of 3 frames; only the first was read");
}

// Each damaged file is made from an honest one of ours; expected is a part of the message.
TEST(Avif, DamagedAndHostileFilesAreRefusedClearly) {
  // A box's type is followed by its version and flags, 4 bytes, so the ispe width starts 8 bytes
  // after "ispe"; the assertion checks that 64 is there.
  TIOParams params;
  params.JpegQuality = 60;
  const std::vector<uint8_t> file = EncodeImage(TFileTypeId::Avif, MakePhotoLikeImage(64, 48), params);
  const size_t ispe = Find(file, "ispe");
  const size_t mdat = Find(file, "mdat");
  ASSERT_NE(ispe, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  // The ispe box: its type, version and flags, then width and height.
  const size_t sides = ispe + 8;
  ASSERT_EQ(Be32(64), std::vector<uint8_t>(file.begin() + sides, file.begin() + sides + 4));
  const std::string truncated = "the AVIF file is truncated";
  std::vector<uint8_t> garbage = file;
  // Overwrites the media data from 4 bytes after its type to the end with a pattern, leaving the
  // box's size and type intact.
  for (size_t i = mdat + 8; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 151 + 7);
  std::vector<uint8_t> unbranded = file;
  // Be32Of on the file's start gives the ftyp box's size. Overwriting from byte 8 to that end
  // replaces the major brand, minor version and every compatible brand with 'q'.
  for (size_t at = 8; at < Be32Of(file.data()); ++at) unbranded[at] = 'q';
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;
  } cases[] = {
      {"file type box only", {file.begin(), file.begin() + 20}, truncated},
      {"cut in the meta box", {file.begin(), file.begin() + ispe}, truncated},
      {"cut before the media data", {file.begin(), file.begin() + mdat}, truncated},
      {"cut in half", {file.begin(), file.begin() + file.size() / 2}, truncated},
      {"last byte missing", {file.begin(), file.end() - 1}, truncated},
      {"box shorter than its header", Patched(file, mdat - 4, Be32(3)),
       "corrupt AVIF data: a box is shorter than its header"},
      {"media data overwritten", garbage, "corrupt AVIF data"},
      {"declares 16000 x 16000", Patched(file, sides, Sides(16000, 16000)),
       "AVIF file declares 16000 x 16000 pixels, more than its " + std::to_string(file.size()) +
           " bytes can hold"},
      {"declares 40000 x 40000", Patched(file, sides, Sides(40000, 40000)),
       "AVIF file declares 40000 x 40000 pixels, more than libavif reads (at most 32768 a side "
       "and 268435456 in all)"},
      {"declares 20000 x 16000", Patched(file, sides, Sides(20000, 16000)),
       "AVIF file declares 20000 x 16000 pixels, more than libavif reads"},
      {"no avif brand", unbranded, "not an AVIF file"},
  };
  // Limits by case: 16000 by 16000 is too many pixels for the file's size; 40000 is above 32768 a
  // side; 20000 by 16000 is within a side but its 320000000 pixels exceed 268435456 in all. The
  // box at mdat - 4 is given a size of 3, less than its own 8-byte header.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = DecodeError(c.Bytes, "avif");
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
  }
}

// 32769 wide is one past the side limit that readers take, so the writer refuses the picture
// before encoding and names its size in the message.
TEST(Avif, PicturesWiderThanReadersTakeAreRefusedBeforeEncoding) {
  try {
    EncodeImage(TFileTypeId::Avif, TImage(32769, 2), {});
    FAIL() << "encoded";
  } catch (const TImageError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write the AVIF file: its readers take at most 32768 "
                                     "pixels a side, this picture has 32769 x 2");
  }
}
