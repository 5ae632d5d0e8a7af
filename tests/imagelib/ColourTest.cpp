// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// Little CMS's own converter serves as the independent colour engine.
constexpr const char* kTificc = "/usr/bin/tificc";
constexpr const char* kOpjCompress = "/usr/bin/opj_compress";

// Ghostscript's profiles: a print CMYK profile built of Lab tables, as photographers' CMYK files
// carry, and a small version 4 one; a linear grey profile, far enough from sRGB's curve that a
// skipped conversion shows; Adobe RGB (1998).
const std::string kProfileDir = "/usr/share/color/icc/ghostscript/";
const std::string kCmykProfile = kProfileDir + "default_cmyk.icc";
const std::string kCmykV4Profile = kProfileDir + "ps_cmyk.icc";
const std::string kGreyProfile = kProfileDir + "ps_gray.icc";
const std::string kRgbProfile = kProfileDir + "a98.icc";
const std::string kSrgbProfile = kProfileDir + "srgb.icc";

// ImageMagick's rose, converted from sRGB into the profile's colours and written with it.
std::string Convert() { return std::string(kConvert) + " rose: -resize 96x64! "; }
std::string IntoCmyk(const std::string& profile = kCmykProfile) {
  return "-profile " + ShellQuote(kSrgbProfile) + " -profile " + ShellQuote(profile) + " ";
}
std::string IntoGrey() { return "-colorspace Gray -profile " + ShellQuote(kGreyProfile) + " "; }

// A TIFF of the file's own colours and profile, converted to sRGB by tificc with the given
// intent (0 perceptual, 1 relative colorimetric) and black point compensation.
TImage TificcToSrgb(const TTempDir& dir, const std::string& tiff, int intent = 0) {
  const std::string converted = dir.File("reference-out.tif");
  ::Run(std::string(kTificc) + " -t" + std::to_string(intent) + " -b " + ShellQuote(tiff) + " " +
        ShellQuote(converted) + " 2>/dev/null");
  return DecodeWithImageMagick(converted);
}

// The profile ImageMagick finds in a file; empty when there is none.
std::vector<uint8_t> ProfileInFile(const TTempDir& dir, const std::string& path) {
  const std::string icc = dir.File("found.icc");
  std::filesystem::remove(icc);
  ::Run(std::string(kConvert) + " " + ShellQuote(path + "[0]") + " " + ShellQuote(icc) + " 2>/dev/null || true");
  return std::filesystem::exists(icc) ? ReadBytes(icc) : std::vector<uint8_t>();
}

// Overwrites the bytes of the profile embedded in a file, found by its signature.
void PatchProfile(std::vector<uint8_t>& file, size_t offsetInProfile, const std::vector<uint8_t>& bytes) {
  static const char kSignature[] = "acsp";
  const auto at = std::search(file.begin(), file.end(), kSignature, kSignature + 4);
  ASSERT_NE(at, file.end());
  const size_t start = static_cast<size_t>(at - file.begin()) - 36;
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>(start + offsetInProfile));
}

constexpr uint8_t kGamaChunk[] = {'g', 'A', 'M', 'A'};

// A gAMA chunk (1/2.2) put right after the PNG's header chunk (ImageMagick writes none
// beside a profile, other programs do).
void InsertLinearGamma(std::vector<uint8_t>& png) {
  std::vector<uint8_t> chunk = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F};
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
}

TEST(ColourProfile, NonRgbPixelsGoThroughTheirProfileIntoSrgb) {
  struct TCase {
    const char* File;
    std::string Options;
    const char* SaveAs;  // the type written back, checked for a stray profile
    // ImageMagick 6 reads back the grey documents it writes with a profile from their layer,
    // which differs from the composite; the same picture as TIFF gives the reference there.
    bool ReferenceFromTiff = false;
    // The rendering intent the profile's header asks for, written into the file's copy.
    int Intent = 0;
  } cases[] = {
      {"cmyk.jpg", IntoCmyk() + "-quality 95", "jpg"},
      {"cmyk-progressive.jpg", IntoCmyk() + "-interlace JPEG", "jpg"},
      {"cmyk.tif", IntoCmyk(), "tif"},
      {"cmyk-relative.tif", IntoCmyk(), "tif", false, 1},
      {"cmyk-absolute.jpg", IntoCmyk(), "jpg", false, 3},
      {"cmyk16.tif", IntoCmyk() + "-depth 16 -compress zip", "tif"},
      {"cmyk-v4.tif", IntoCmyk(kCmykV4Profile), "tif"},
      {"cmyk.psd", IntoCmyk(), "psd"},
      {"cmyk16-rle.psd", IntoCmyk() + "-depth 16 -compress RLE", "psd"},
      {"grey.jpg", IntoGrey(), "jpg"},
      {"grey.png", IntoGrey(), "png"},
      {"grey16.png", IntoGrey() + "-depth 16", "png"},
      {"grey.tif", IntoGrey(), "tif"},
      {"grey.psd", IntoGrey(), "psd", true},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = dir.File(c.File);
    ::Run(Convert() + c.Options + " " + ShellQuote(path));
    if (c.Intent != 0) {
      std::vector<uint8_t> bytes = ReadBytes(path);
      PatchProfile(bytes, 64, {0, 0, 0, static_cast<uint8_t>(c.Intent)});
      WriteBytes(path, bytes);
    }
    if (std::string(c.File) == "grey.png") {
      std::vector<uint8_t> bytes = ReadBytes(path);
      InsertLinearGamma(bytes);
      WriteBytes(path, bytes);
    }
    TImage image;
    TIOParams params;
    LoadImageFile(path, image, params);
    // ImageMagick unpacks the file into a TIFF that keeps its colours and profile.
    const std::string unpacked = dir.File("reference-in.tif");
    ::Run(c.ReferenceFromTiff
              ? Convert() + c.Options + " -compress none " + ShellQuote(unpacked)
              : std::string(kConvert) + " " + ShellQuote(path + "[0]") + " -compress none " + ShellQuote(unpacked));
    // Absolute colorimetric is for proofing; a photo asking for it is shown relative.
    EXPECT_LE(MaxChannelDifference(TificcToSrgb(dir, unpacked, c.Intent == 0 ? 0 : 1), image), 2);
    // The conversion must matter for the test to mean anything: ImageMagick alone ignores
    // the profile.
    EXPECT_GT(MaxChannelDifference(DecodeWithImageMagick(path), image), 20);
    EXPECT_TRUE(params.IccProfile.empty());
    EXPECT_TRUE(params.Warnings.empty());

    const std::string saved = dir.File(std::string("saved.") + c.SaveAs);
    SaveImageFile(saved, image, params);
    EXPECT_TRUE(ProfileInFile(dir, saved).empty());
    // Nor may the gamma read with the grey samples tag pixels that are sRGB now.
    const std::vector<uint8_t> savedBytes = ReadBytes(saved);
    EXPECT_EQ(std::search(savedBytes.begin(), savedBytes.end(), kGamaChunk, kGamaChunk + 4),
              savedBytes.end());
  }
}

void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& payload) {
  const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
}

// A JP2 file whose colours are named by an embedded profile (colour method 2) around
// opj_compress's code stream of the TIFF's samples; OpenJPEG's tool writes no profile itself.
std::vector<uint8_t> Jp2WithProfile(const TTempDir& dir, const std::string& tiff, int components,
                                    const std::vector<uint8_t>& icc) {
  const std::string raw = dir.File("planes.raw");
  const std::string codeStream = dir.File("stream.j2k");
  const std::string channels = components == 4 ? "-channel CMYK -separate " : "";
  ::Run(std::string(kConvert) + " " + ShellQuote(tiff) + " " + channels + "-depth 8 gray:" + ShellQuote(raw));
  const std::string size = ::Run(std::string(kIdentify) + " -format '%w,%h' " + ShellQuote(tiff));
  ::Run(std::string(kOpjCompress) + " -i " + ShellQuote(raw) + " -F " + size + "," + std::to_string(components) +
        ",8,u -o " + ShellQuote(codeStream) + " >/dev/null");
  int width = 0, height = 0;
  std::sscanf(size.c_str(), "%d,%d", &width, &height);
  std::vector<uint8_t> header;  // ihdr: height, width, components, 8 bits, wavelet, no IPR
  for (uint32_t v : {uint32_t(height), uint32_t(width)})
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
  header.insert(header.end(), {0, static_cast<uint8_t>(components), 7, 7, 0, 0});
  std::vector<uint8_t> colour = {2, 0, 0};
  colour.insert(colour.end(), icc.begin(), icc.end());
  std::vector<uint8_t> jp2h;
  PutBox(jp2h, "ihdr", header);
  PutBox(jp2h, "colr", colour);
  std::vector<uint8_t> file;
  PutBox(file, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  PutBox(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  PutBox(file, "jp2h", jp2h);
  PutBox(file, "jp2c", ReadBytes(codeStream));
  return file;
}

TEST(ColourProfile, Jpeg2000ColoursNamedByAProfileGoIntoSrgb) {
  struct TCase {
    const char* Name;
    std::string Options;
    std::string Profile;
    int Components;
  } cases[] = {
      {"CMYK", IntoCmyk(), kCmykProfile, 4},
      {"grey", IntoGrey(), kGreyProfile, 1},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string tiff = dir.File("source.tif");
    ::Run(Convert() + c.Options + " -compress none " + ShellQuote(tiff));
    TImage image;
    TIOParams params;
    DecodeImage(Jp2WithProfile(dir, tiff, c.Components, ReadBytes(c.Profile)), "", image, params);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_LE(MaxChannelDifference(TificcToSrgb(dir, tiff), image), 2);
    EXPECT_TRUE(params.IccProfile.empty());
    EXPECT_TRUE(params.Warnings.empty());
  }
}

TEST(ColourProfile, RgbProfileIsCarriedWithThePixelsAsTheyAre) {
  TTempDir dir;
  const std::vector<uint8_t> adobeRgb = ReadBytes(kRgbProfile);
  for (const char* file : {"rgb.jpg", "rgb.png", "rgb.tif", "rgb.psd"}) {
    SCOPED_TRACE(file);
    // Assigned, not converted to: the rose's pixels stay as they were.
    const std::string path = dir.File(file);
    ::Run(Convert() + "-profile " + ShellQuote(kRgbProfile) + " " + ShellQuote(path));
    TImage image;
    TIOParams params;
    LoadImageFile(path, image, params);
    EXPECT_LE(MaxChannelDifference(DecodeWithImageMagick(path), image), 1);
    EXPECT_EQ(adobeRgb, params.IccProfile);
    EXPECT_TRUE(params.Warnings.empty());

    const std::string saved = dir.File(std::string("saved-") + file);
    SaveImageFile(saved, image, params);
    EXPECT_EQ(adobeRgb, ProfileInFile(dir, saved));
  }
}

TEST(ColourProfile, UnusableProfileIsDroppedWithAWarningAndColoursReadAsWithout) {
  const std::string rgb = "-profile " + ShellQuote(kRgbProfile) + " ";
  struct TCase {
    const char* Name;
    const char* Ext;
    std::string Options;
    size_t Offset;  // where the damage goes in the profile
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"header signature", "jpg", IntoCmyk(), 36, {'x', 'x', 'x', 'x'}},
      {"tag count", "jpg", IntoCmyk(), 128, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"no tags", "jpg", IntoCmyk(), 128, {0, 0, 0, 0}},
      {"tag count", "tif", IntoCmyk(), 128, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"declared size", "tif", IntoCmyk(), 0, {0x7F, 0, 0, 0}},
      {"grey, no tags", "jpg", IntoGrey(), 128, {0, 0, 0, 0}},
      {"grey, no tags", "tif", IntoGrey(), 128, {0, 0, 0, 0}},
      // Profiles that claim other colours than the file holds.
      {"CMYK pixels, RGB profile", "jpg", IntoCmyk(), 16, {'R', 'G', 'B', ' '}},
      {"CMYK pixels, RGB profile", "tif", IntoCmyk(), 16, {'R', 'G', 'B', ' '}},
      {"grey pixels, RGB profile", "tif", IntoGrey(), 16, {'R', 'G', 'B', ' '}},
      {"RGB pixels, CMYK profile", "jpg", rgb, 16, {'C', 'M', 'Y', 'K'}},
      {"RGB pixels, grey profile", "tif", rgb, 16, {'G', 'R', 'A', 'Y'}},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + ": " + c.Name);
    const std::string path = dir.File(std::string("damaged.") + c.Ext);
    ::Run(Convert() + c.Options + ShellQuote(path));
    std::vector<uint8_t> bytes = ReadBytes(path);
    PatchProfile(bytes, c.Offset, c.Bytes);
    WriteBytes(path, bytes);

    TImage image;
    TIOParams params;
    LoadImageFile(path, image, params);
    EXPECT_LE(MaxChannelDifference(DecodeWithImageMagick(path), image), 2);
    EXPECT_TRUE(params.IccProfile.empty());
    ASSERT_EQ(1u, params.Warnings.size());
    EXPECT_NE(std::string::npos, params.Warnings[0].find("colour profile")) << params.Warnings[0];
  }
}

TEST(ColourProfile, OnlyAnRgbProfileForRgbPixelsIsWritten) {
  const std::vector<uint8_t> rgb = ReadBytes(kRgbProfile);
  std::vector<uint8_t> truncated(rgb.begin(), rgb.end() - 100);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Profile;
    bool Bilevel;
    bool Written;
  } cases[] = {
      {"RGB", rgb, false, true},
      {"RGB with a two-colour image", rgb, true, false},
      {"CMYK", ReadBytes(kCmykProfile), false, false},
      {"grey", ReadBytes(kGreyProfile), false, false},
      {"RGB cut short", truncated, false, false},
      {"not a profile", std::vector<uint8_t>(600, 'x'), false, false},
  };
  TTempDir dir;
  // The JPEG 2000 writer writes no profile at all; it is here so that it never starts to
  // write an unfit one.
  for (const char* ext : {"jpg", "png", "tif", "psd", "jp2"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(ext) + ": " + c.Name);
      TIOParams params;
      params.IccProfile = c.Profile;
      const std::string path = dir.File(std::string("out.") + ext);
      SaveImageFile(path, c.Bilevel ? MakeBilevel(21, 13) : MakeTestImage(21, 13), params);
      const bool written = c.Written && std::string(ext) != "jp2";
      EXPECT_EQ(written ? c.Profile : std::vector<uint8_t>(), ProfileInFile(dir, path));
    }
  }
}

}  // namespace
