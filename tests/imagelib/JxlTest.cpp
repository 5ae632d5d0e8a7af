// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// JPEG XL against libjxl's own tools: files cjxl makes read as djxl decodes them, files we write
// djxl reads, quality 100 exact to the last bit, metadata and colour profile carried both ways,
// the codestream's orientation applied, the first frame of an animation, and damaged and hostile
// files refused with a clear message.

#include <gtest/gtest.h>

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "tests/support/TestUtil.h"

namespace {

// libjxl's own encoder and decoder (libjxl-tools).
constexpr const char* kCjxl = "/usr/bin/cjxl";
constexpr const char* kDjxl = "/usr/bin/djxl";

// djxl's decoding of a file, through a PNG it writes (16-bit samples rounded to 8 bits): the
// colour, and the alpha plane (255 where the file has none).
TImage DecodeWithDjxl(const std::string& path, std::vector<uint8_t>& alpha,
                      const std::string& options = "") {
  const std::string png = path + ".djxl.png";
  ::Run(std::string(kDjxl) + " " + ShellQuote(path) + " " + ShellQuote(png) + " " + options +
        " --quiet 2>&1");
  return DecodeWithImageMagick(png, &alpha);
}

// A PNG source for the tools, written by our PNG codec (checked against ImageMagick).
std::string PngSource(const TTempDir& dir, const std::string& name, const TImage& image,
                      const TIOParams& params = TIOParams()) {
  const std::string path = dir.File(name + ".png");
  SaveImageFile(path, image, params);
  return path;
}

TImage Load(const std::string& path, TIOParams& params) {
  TImage image;
  LoadImageFile(path, image, params);
  return image;
}

std::string Cjxl(const TTempDir& dir, const std::string& name, const std::string& input,
                 const std::string& options) {
  const std::string path = dir.File(name + ".jxl");
  ::Run(std::string(kCjxl) + " " + ShellQuote(input) + " " + ShellQuote(path) + " " + options +
        " --quiet 2>&1");
  return path;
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

// A real wide-gamut profile (Adobe RGB primaries, gamma 2.2), as lcms makes it: libjxl's colour
// management must be able to read the profiles it is given.
std::vector<uint8_t> WideGamutProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

bool HasBox(const std::vector<uint8_t>& file, std::string_view type) {
  return std::search(file.begin(), file.end(), type.begin(), type.end()) != file.end();
}

// Bits as a JPEG XL codestream packs them: least significant first.
class TBitWriter {
public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++Count) {
      if (Count % 8 == 0) Bytes.push_back(0);
      if ((value >> i) & 1) Bytes.back() |= static_cast<uint8_t>(1u << (Count % 8));
    }
  }
  std::vector<uint8_t> Bytes;

private:
  size_t Count = 0;
};

// A bare codestream that declares width x height and then ends: the signature, the size header
// with both sides as 30-bit numbers, default image metadata, then zero padding.
std::vector<uint8_t> CodestreamDeclaring(uint32_t width, uint32_t height, size_t padding) {
  TBitWriter bits;
  bits.Put(0xff, 8);
  bits.Put(0x0a, 8);
  bits.Put(0, 1);           // not a multiple of 8
  bits.Put(3, 2);           // height - 1 in 30 bits
  bits.Put(height - 1, 30);
  bits.Put(0, 3);           // no aspect ratio: the width follows
  bits.Put(3, 2);
  bits.Put(width - 1, 30);
  bits.Put(1, 1);           // all image metadata default: 8-bit sRGB, no alpha
  std::vector<uint8_t> out = bits.Bytes;
  out.resize(out.size() + padding, 0);
  return out;
}

}  // namespace

TEST(Jxl, FilesOfCjxlReadAsDjxlDecodesThem) {
  TTempDir dir;
  // Odd sizes: the last group and block are partial. (A 16-bit file with alpha djxl 0.7 cannot
  // write out: it fails on the alpha's bit depth.)
  const TImage photo = MakePhotoLikeImage(67, 41);
  const std::string photoPng = PngSource(dir, "photo", photo);
  const std::string alphaPng = PngSource(dir, "alpha", WithAlpha(MakeTestImage(67, 41)));
  const std::string deepPng = dir.File("deep.png");
  ::Run(std::string(kConvert) + " -size 67x41 gradient:'#102030-#f0e0d0' -depth 16 " +
        ShellQuote(deepPng));
  const std::string greyPng = dir.File("grey.png");
  // Without ImageMagick's gAMA chunk, which would make it grey of gamma 2.2: that is sent
  // through its profile into sRGB, where djxl gives the samples as they are.
  ::Run(std::string(kConvert) + " -size 67x41 gradient:black-white -colorspace Gray -depth 8 " +
        "-define png:exclude-chunks=gAMA,cHRM,bKGD " + ShellQuote(greyPng));
  const std::string floatPfm = dir.File("float.pfm");
  ::Run(std::string(kConvert) + " " + ShellQuote(photoPng) + " -define quantum:format=floating-point"
        " -endian LSB " + ShellQuote(floatPfm));

  struct TCase {
    const char* Name;
    std::string Input;
    const char* Options;
    bool Alpha;
    int Tolerance;  // against djxl
    const char* DjxlOptions = "";
  } cases[] = {
      {"lossless", photoPng, "-d 0", false, 0},
      {"lossless-effort-1", photoPng, "-d 0 -e 1", false, 0},
      {"lossy", photoPng, "-d 1", false, 0},
      {"lossy-low", photoPng, "-q 20 -e 3", false, 0},
      {"lossy-modular", photoPng, "-d 2 -m 1", false, 0},
      {"alpha-lossless", alphaPng, "-d 0", true, 0},
      {"alpha-lossy", alphaPng, "-d 1.5", true, 0},
      {"16-bit-lossless", deepPng, "-d 0", false, 0},
      {"16-bit-lossy", deepPng, "-d 1", false, 1},
      {"grey-lossless", greyPng, "-d 0", false, 0},
      {"grey-lossy", greyPng, "-d 1", false, 0},
      // djxl writes 32-bit float to PNG only when told to take 16 bits.
      {"float", floatPfm, "-d 0", false, 1, "--bits_per_sample=16"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Cjxl(dir, c.Name, c.Input, c.Options);
    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithDjxl(path, alpha, c.DjxlOptions);
    if (c.Tolerance == 0) {
      ExpectReadsLike(path, {TFileTypeId::Jxl, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    } else {
      // djxl puts out 16 or 32 bits which are rounded once more for the comparison; we take
      // 8 bits from libjxl at once.
      TIOParams params;
      const TImage ours = Load(path, params);
      EXPECT_LE(MaxChannelDifference(reference, ours), c.Tolerance);
      EXPECT_TRUE(params.Warnings.empty());
    }
  }
  // Lossless of 8 bits is the source itself.
  TIOParams params;
  ExpectSameImage(photo, Load(dir.File("lossless.jxl"), params));
  EXPECT_TRUE(params.IccProfile.empty()) << "sRGB needs no profile";
}

TEST(Jxl, WhatWeWriteDjxlReads) {
  struct TCase {
    const char* Name;
    int Quality;
    bool Alpha;
    bool Lossless;
    double MinPsnr;  // lossy: against the source
  } cases[] = {
      {"q80", 80, false, false, 36},
      {"q1", 1, false, false, 24},
      {"q99", 99, false, false, 44},
      {"q80-alpha", 80, true, false, 36},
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
    const std::string path = dir.File(std::string(c.Name) + ".jxl");
    SaveImageFile(path, source, params);

    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithDjxl(path, alpha);
    ExpectReadsLike(path, {TFileTypeId::Jxl, TPixelFormat::Rgb24, c.Alpha, true}, reference, alpha);
    TIOParams loaded;
    const TImage ours = Load(path, loaded);
    if (c.Lossless) {
      ExpectSameImage(source, ours);
    } else {
      EXPECT_GE(Psnr(source, ours), c.MinPsnr);
      if (c.Alpha) {
        // libjxl 0.7 codes the alpha of a lossy picture lossily too, and has no setting for it.
        const std::vector<uint8_t> a = AlphaPlane(source), b = AlphaPlane(ours);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        EXPECT_LE(worst, 12);
      }
    }
  }
}

TEST(Jxl, LowerQualityWritesSmallerFiles) {
  const TImage photo = MakePhotoLikeImage(320, 240);
  size_t previous = 0;
  for (int quality : {10, 50, 90, 100}) {
    TIOParams params;
    params.JpegQuality = quality;
    const size_t size = EncodeImage(TFileTypeId::Jxl, photo, params).size();
    EXPECT_GT(size, previous) << "quality " << quality;
    previous = size;
  }
}

// What the hidden text relies on: at quality 100 every bit of every channel comes back, the
// colour under fully transparent pixels too; a two-colour picture comes back in its colours.
TEST(Jxl, QualityHundredKeepsEveryBit) {
  TIOParams params;
  params.JpegQuality = 100;
  struct TCase {
    const char* Name;
    TImage Image;
  } cases[] = {
      {"noise", NoiseWithTransparency(129, 77)},
      {"noise-opaque", [] { TImage i = NoiseWithTransparency(300, 260); i.RemoveAlpha(); return i; }()},
      {"bilevel", MakeBilevel(37, 23)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage decoded;
    TIOParams loaded;
    DecodeImage(EncodeImage(TFileTypeId::Jxl, c.Image, params), "", decoded, loaded);
    if (c.Image.PixelFormat() == TPixelFormat::Bit1) {
      EXPECT_EQ(DifferingPixels(c.Image, decoded), 0);
      EXPECT_FALSE(decoded.HasAlpha());
    } else {
      ExpectSameImage(c.Image, decoded);
    }
  }
}

// cjxl keeps a transcoded JPEG's EXIF and XMP in Brotli-compressed boxes and puts its EXIF
// orientation into the codestream: the copyright is read, the photo comes out upright; saved as JPEG XL again it
// is upright in the file, and its EXIF says so.
TEST(Jxl, MetadataOfCjxlIsReadAndTheOrientationApplied) {
  TTempDir dir;
  const std::string jpeg = dir.File("camera.jpg");
  ::Run(std::string(kConvert) + " -size 40x30 xc:black -fill red -draw 'rectangle 0,0 7,7' " +
        ShellQuote(jpeg));
  ::Run(std::string(kExiftool) + " -q -overwrite_original -n -Orientation=6 " +
        "'-Copyright=© 2025 Jörg Müller' -Make=Canon '-XMP-dc:Rights=© 2025 Jörg Müller' " +
        ShellQuote(jpeg));
  // Only a JPEG kept as it is: cjxl 0.7 carries no metadata into a file it codes anew.
  {
    const std::string jxl = Cjxl(dir, "camera", jpeg, "--lossless_jpeg=1");
    const std::vector<uint8_t> file = ReadBytes(jxl);
    EXPECT_TRUE(HasBox(file, "brob"));
    TIOParams params;
    const TImage image = Load(jxl, params);
    ASSERT_EQ(image.Width(), 30);
    ASSERT_EQ(image.Height(), 40);
    // Stored top-left, turned 90 degrees clockwise: top-right.
    EXPECT_GT(image.PixelColor(26, 3) & 0xff, 180u);
    EXPECT_LT(image.PixelColor(3, 3) & 0xff, 80u);
    std::vector<uint8_t> alpha;
    EXPECT_LE(MaxChannelDifference(DecodeWithDjxl(jxl, alpha), image), 0);
    EXPECT_EQ(params.Copyright(), "© 2025 Jörg Müller");
    EXPECT_EQ(params.XmpRights, "© 2025 Jörg Müller");
    EXPECT_TRUE(params.HasExif());
    EXPECT_TRUE(params.Warnings.empty());

    const std::string saved = dir.File("saved.jxl");
    SaveImageFile(saved, image, params);
    TIOParams again;
    const TImage reloaded = Load(saved, again);
    ASSERT_EQ(reloaded.Width(), 30);
    EXPECT_GT(reloaded.PixelColor(26, 3) & 0xff, 180u);
    EXPECT_EQ(again.Copyright(), "© 2025 Jörg Müller");
    EXPECT_EQ(::Run(std::string(kExiftool) + " -f -s3 -n -EXIF:Orientation -EXIF:Make " +
                    ShellQuote(saved)),
              "1\nCanon\n");
  }
}

// The copyright rule and the rights as for JPEG: EXIF and XMP state the assigned copyright, the
// rights go into their fields; exiftool reads the boxes, djxl still decodes the picture, and our
// reader gets all of it back.
TEST(Jxl, CopyrightAndRightsReachTheBoxes) {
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

  for (const int quality : {80, 100}) {
    SCOPED_TRACE(quality);
    params.JpegQuality = quality;
    const std::string path = dir.File("marked-" + std::to_string(quality) + ".jxl");
    SaveImageFile(path, image, params);
    const std::vector<uint8_t> file = ReadBytes(path);
    EXPECT_TRUE(HasBox(file, "Exif"));
    EXPECT_TRUE(HasBox(file, "xml "));
    EXPECT_EQ(::Run(std::string(kExiftool) +
                    " -f -s3 -EXIF:Copyright -EXIF:Artist -EXIF:Make -XMP-dc:Rights -XMP-dc:Creator" +
                    " -XMP-xmpRights:WebStatement -XMP-plus:DataMining " + ShellQuote(path)),
              "© 2025 Jana Novák\nJana Novák\nNikon\n© 2025 Jana Novák\nJana Novák\n"
              "https://example.com/licence\nhttp://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING\n");
    std::vector<uint8_t> alpha;
    EXPECT_EQ(DecodeWithDjxl(path, alpha).Width(), 40);

    TIOParams back;
    Load(path, back);
    EXPECT_EQ(back.Copyright(), "© 2025 Jana Novák");
    EXPECT_EQ(back.XmpRights, "© 2025 Jana Novák");
    EXPECT_EQ(back.Rights().Creator, "Jana Novák");
    EXPECT_EQ(back.Rights().DataMining, "prohibited-ai-training");
    EXPECT_TRUE(back.Warnings.empty());
  }
}

// A profile given with the picture: lossless keeps it and the samples as they are; cjxl carries
// a PNG's profile over, and a lossy file comes out as djxl gives it, in linear sRGB with a
// profile that says so. A profile libjxl cannot use leaves the picture to be written as sRGB.
TEST(Jxl, ColourProfilesAreCarried) {
  TTempDir dir;
  const std::vector<uint8_t> profile = WideGamutProfile();
  const TImage picture = MakeTestImage(40, 30);
  TIOParams tagged;
  tagged.IccProfile = profile;
  tagged.JpegQuality = 100;
  TIOParams back;
  TImage decoded;
  DecodeImage(EncodeImage(TFileTypeId::Jxl, picture, tagged), "", decoded, back);
  ExpectSameImage(picture, decoded);
  EXPECT_EQ(back.IccProfile, profile);

  const std::string png = PngSource(dir, "tagged", picture, tagged);
  const std::string lossless = Cjxl(dir, "tagged-lossless", png, "-d 0");
  TIOParams fromCjxl;
  ExpectSameImage(picture, Load(lossless, fromCjxl));
  EXPECT_EQ(fromCjxl.IccProfile, profile);

  const std::string lossy = Cjxl(dir, "tagged-lossy", png, "-d 1");
  std::vector<uint8_t> alpha;
  const TImage reference = DecodeWithDjxl(lossy, alpha);
  ExpectReadsLike(lossy, {TFileTypeId::Jxl, TPixelFormat::Rgb24, false, true}, reference, alpha);
  TIOParams linear;
  Load(lossy, linear);
  ASSERT_FALSE(linear.IccProfile.empty());
  EXPECT_NE(linear.IccProfile, profile);

  TIOParams unusable;
  unusable.IccProfile = RgbIccProfile(600);
  unusable.JpegQuality = 100;
  TIOParams untagged;
  DecodeImage(EncodeImage(TFileTypeId::Jxl, picture, unusable), "", decoded, untagged);
  ExpectSameImage(picture, decoded);
  EXPECT_TRUE(untagged.IccProfile.empty());
}

// A codestream orientation other than 1, as a camera's file may have it; cjxl sets one only
// from a JPEG's EXIF (above), so here libjxl's encoder writes it with lossless pixels.
TEST(Jxl, TheCodestreamOrientationIsApplied) {
  const int width = 5, height = 3;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  struct TCase {
    JxlOrientation Orientation;
  } cases[] = {{JXL_ORIENT_FLIP_HORIZONTAL}, {JXL_ORIENT_ROTATE_180}, {JXL_ORIENT_ROTATE_90_CW},
               {JXL_ORIENT_ANTI_TRANSPOSE}, {JXL_ORIENT_ROTATE_90_CCW}, {JXL_ORIENT_TRANSPOSE}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Orientation));
    const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = width;
    info.ysize = height;
    info.bits_per_sample = 8;
    info.uses_original_profile = JXL_TRUE;
    info.orientation = c.Orientation;
    ASSERT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &info), JXL_ENC_SUCCESS);
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    ASSERT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &srgb), JXL_ENC_SUCCESS);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    ASSERT_EQ(JxlEncoderSetFrameLossless(settings, JXL_TRUE), JXL_ENC_SUCCESS);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    ASSERT_EQ(JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()), JXL_ENC_SUCCESS);
    JxlEncoderCloseInput(encoder.get());
    std::vector<uint8_t> file(4096);
    uint8_t* next = file.data();
    size_t available = file.size();
    ASSERT_EQ(JxlEncoderProcessOutput(encoder.get(), &next, &available), JXL_ENC_SUCCESS);
    file.resize(size_t(next - file.data()));

    TImage stored(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        stored.SetPixelColor(x, y, p[0] | (p[1] << 8) | (p[2] << 16));
      }
    // The codestream's orientation values are the EXIF ones.
    TImage upright = stored;
    upright.ApplyOrientation(static_cast<int>(c.Orientation));
    TImage decoded;
    TIOParams params;
    DecodeImage(file, "", decoded, params);
    ExpectSameImage(upright, decoded);
  }
}

TEST(Jxl, AnAnimationGivesItsFirstFrameAndAWarning) {
  TTempDir dir;
  // Two frames of few colours, which a GIF holds exactly.
  TImage first(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) first.SetPixelColor(x, y, x < 12 ? 0x0000ff : (y < 8 ? 0x00ff00 : 0xff0000));
  TImage second(24, 16);
  const std::string gif = dir.File("animation.gif");
  ::Run(std::string(kConvert) + " -delay 10 " + ShellQuote(PngSource(dir, "first", first)) + " " +
        ShellQuote(PngSource(dir, "second", second)) + " -loop 0 " + ShellQuote(gif));
  const std::string path = Cjxl(dir, "animation", gif, "-d 0");
  TIOParams params;
  const TImage image = Load(path, params);
  ExpectSameImage(first, image);
  ASSERT_EQ(params.Warnings.size(), 1u);
  EXPECT_EQ(params.Warnings[0], "the JPEG XL file is an animation; only its first frame was read");
}

// A metadata box that unpacks to more than a photo's metadata ever needs is left out, and the
// picture still reads; libjxl's encoder makes the Brotli-compressed box.
TEST(Jxl, AHugeMetadataBoxIsLeftOut) {
  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  ASSERT_EQ(JxlEncoderUseBoxes(encoder.get()), JXL_ENC_SUCCESS);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = 8;
  info.ysize = 8;
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  ASSERT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &info), JXL_ENC_SUCCESS);
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  ASSERT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &srgb), JXL_ENC_SUCCESS);
  std::vector<uint8_t> huge(24u << 20, ' ');
  ASSERT_EQ(JxlEncoderAddBox(encoder.get(), "xml ", huge.data(), huge.size(), JXL_TRUE), JXL_ENC_SUCCESS);
  huge = {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  ASSERT_EQ(JxlEncoderSetFrameLossless(settings, JXL_TRUE), JXL_ENC_SUCCESS);
  const std::vector<uint8_t> rgb(8 * 8 * 3, 128);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  ASSERT_EQ(JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()), JXL_ENC_SUCCESS);
  JxlEncoderCloseInput(encoder.get());
  std::vector<uint8_t> file(1 << 20);
  uint8_t* next = file.data();
  size_t available = file.size();
  ASSERT_EQ(JxlEncoderProcessOutput(encoder.get(), &next, &available), JXL_ENC_SUCCESS);
  file.resize(size_t(next - file.data()));
  ASSERT_TRUE(HasBox(file, "brob"));
  ASSERT_LT(file.size(), 1u << 20);

  TImage decoded;
  TIOParams params;
  DecodeImage(file, "", decoded, params);
  EXPECT_EQ(decoded.Width(), 8);
  EXPECT_TRUE(params.XmpPacket.empty());
  ASSERT_EQ(params.Warnings.size(), 1u);
  EXPECT_EQ(params.Warnings[0], "the JPEG XL file's XMP box is larger than 16 MB and was left out");
}

// Each damaged file is made from an honest one; expected is a part of the message.
TEST(Jxl, DamagedAndHostileFilesAreRefusedClearly) {
  TTempDir dir;
  TIOParams lossless;
  lossless.JpegQuality = 100;
  const std::vector<uint8_t> lossy = EncodeImage(TFileTypeId::Jxl, MakePhotoLikeImage(300, 200), {});
  const std::vector<uint8_t> exact = EncodeImage(TFileTypeId::Jxl, MakeTestImage(300, 200), lossless);
  ASSERT_EQ(lossy[0], 0xff);
  ASSERT_EQ(lossy[1], 0x0a);
  // A container: cjxl puts the EXIF and XMP of a JPEG into boxes.
  const std::string jpeg = dir.File("boxes.jpg");
  ::Run(std::string(kConvert) + " -size 300x200 gradient:red-blue " + ShellQuote(jpeg));
  ::Run(std::string(kExiftool) + " -q -overwrite_original -Copyright=Me -Make=Canon " + ShellQuote(jpeg));
  const std::vector<uint8_t> boxed = ReadBytes(Cjxl(dir, "boxes", jpeg, "--lossless_jpeg=0 -d 1"));
  ASSERT_EQ(boxed[3], 12);

  const std::vector<uint8_t> huge = CodestreamDeclaring(20000, 20000, 1000);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;
  } cases[] = {
      {"signature only", {lossy.begin(), lossy.begin() + 2}, "the JPEG XL file is truncated"},
      {"header only", {lossy.begin(), lossy.begin() + 12}, "the JPEG XL file is truncated"},
      {"lossy cut in half", {lossy.begin(), lossy.begin() + lossy.size() / 2}, "the JPEG XL file is truncated"},
      {"lossy without its last byte", {lossy.begin(), lossy.end() - 1}, "the JPEG XL file is truncated"},
      {"lossless cut in half", {exact.begin(), exact.begin() + exact.size() / 2}, "the JPEG XL file is truncated"},
      {"lossless without its last byte", {exact.begin(), exact.end() - 1}, "the JPEG XL file is truncated"},
      {"container signature cut", {boxed.begin(), boxed.begin() + 8}, "the JPEG XL file is truncated"},
      {"container after its signature", {boxed.begin(), boxed.begin() + 12}, "the JPEG XL file is truncated"},
      {"container cut in half", {boxed.begin(), boxed.begin() + boxed.size() / 2}, "the JPEG XL file is truncated"},
      {"container without its last byte", {boxed.begin(), boxed.end() - 1}, "the JPEG XL file is truncated"},
      {"lossy data overwritten", [&] {
         std::vector<uint8_t> b = lossy;
         const std::vector<uint8_t> noise = Noise(b.size() - 40, 7);
         std::copy(noise.begin(), noise.end(), b.begin() + 30);
         return b;
       }(), "corrupt JPEG XL data"},
      {"20000 x 20000 in a few bytes", huge,
       "JPEG XL file declares 20000 x 20000 pixels, more than its " + std::to_string(huge.size()) +
           " bytes can hold"},
      {"beyond the largest picture", CodestreamDeclaring(1u << 30, 1u << 30, 100),
       "JPEG XL image too large: 1073741824 x 1073741824 pixels"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = DecodeError(c.Bytes, "jxl");
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
  }
  // The honest files read, and are told apart by their first bytes.
  EXPECT_EQ(DecodeError(lossy, ""), "");
  EXPECT_EQ(DecodeError(boxed, ""), "");
}
