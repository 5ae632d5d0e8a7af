// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Camera RAW against LibRaw's own dcraw_emu: a DNG written here with libtiff (a Bayer sensor's
// samples of known colour patches, under a camera white balance far from neutral) develops to
// the patches' colours and to dcraw_emu's picture at the same settings, turned upright by its
// orientation; its copyright reaches a JPEG made from it; the file layer tells RAW from TIFF;
// and damaged and hostile files are refused with a clear message.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr const char* kDcrawEmu = "dcraw_emu";
// The reader's demosaicking (imagelib/codecs/RawCodec.cpp) as dcraw_emu names it.
constexpr const char* kDcrawSettings = "-w -o 1 -q 2";
// The same without the camera's white balance.
constexpr const char* kDcrawDefaultBalance = "-o 1 -q 2";

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kBlack = 256;
constexpr int kWhite = 16383;

// Linear scene colours (red, green, blue in sRGB primaries, 0-1) of the patches: the top half
// holds four patches of 24 x 32 pixels, grey, red, green and blue; the bottom half is dark grey.
struct TPatch {
  const char* Name;
  int X;  // left column in the stored picture
  float Rgb[3];
};
constexpr TPatch kPatches[] = {
    {"grey", 0, {0.18f, 0.18f, 0.18f}},
    {"red", 24, {0.40f, 0.004f, 0.004f}},
    {"green", 48, {0.004f, 0.30f, 0.004f}},
    {"blue", 72, {0.004f, 0.004f, 0.40f}},
};
constexpr float kDarkGrey[3] = {0.05f, 0.05f, 0.05f};

void SceneAt(int x, int y, float rgb[3]) {
  const float* from = y < kHeight / 2 ? kPatches[std::min(x / 24, 3)].Rgb : kDarkGrey;
  std::copy(from, from + 3, rgb);
}

// The XYZ (D65) to linear sRGB matrix, as ColorMatrix1: the camera's own colours are then sRGB's,
// and what comes out is the scene after the white balance.
constexpr float kXyzToSrgb[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                 0.0415560f,  0.0556434f,  -0.2040259f, 1.0572252f};

struct TDng {
  int Orientation = 1;
  // The camera's reading of a neutral grey: red and blue weaker than green, as under daylight.
  float Neutral[3] = {0.5f, 1.0f, 0.7f};
  bool WithNeutral = true;
  std::string Copyright;
  std::string Artist;
  // A monochrome sensor (LinearRaw, one sample a pixel) instead of the Bayer one.
  bool Monochrome = false;
  // A preview in the first directory, the samples in a sub-directory.
  bool WithPreview = false;
};

// The tags that describe the raw samples, and the samples.
void WriteRawImage(TIFF* tif, const std::string& path, const TDng& dng) {
  const uint16_t repeat[2] = {2, 2};
  const uint8_t pattern[4] = {0, 1, 1, 2};
  const float black[1] = {float(kBlack)};
  const uint32_t white[1] = {kWhite};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, dng.Monochrome ? 34892 : 32803);  // LinearRaw, CFA
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
  if (!dng.Monochrome) {
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, uint16_t(4), pattern);
  }
  TIFFSetField(tif, TIFFTAG_BLACKLEVEL, uint16_t(1), black);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, uint16_t(1), white);
  std::vector<uint16_t> row(static_cast<size_t>(kWidth));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int channel = dng.Monochrome ? 1 : (y & 1) + (x & 1);  // R G / G B
      float rgb[3];
      SceneAt(x, y, rgb);
      const float seen = rgb[channel] * (dng.WithNeutral ? dng.Neutral[channel] : 1.0f);
      row[size_t(x)] = uint16_t(kBlack + std::lround(seen * (kWhite - kBlack)));
    }
    if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
      throw std::runtime_error("libtiff cannot write " + path);
  }
}

// A small magenta picture, as the preview a camera puts first.
void WritePreview(TIFF* tif, const std::string& path) {
  constexpr int kPreviewWidth = 24, kPreviewHeight = 16;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kPreviewWidth));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kPreviewHeight));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kPreviewHeight));
  std::vector<uint8_t> row;
  for (int x = 0; x < kPreviewWidth; ++x) row.insert(row.end(), {255, 0, 255});
  for (int y = 0; y < kPreviewHeight; ++y)
    if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
      throw std::runtime_error("libtiff cannot write " + path);
}

// A 16-bit uncompressed DNG of a Bayer sensor (RGGB), or of a monochrome one: each sample is
// the scene's colour seen through the camera's white balance. The samples are in the first
// directory, as phones write them, or with a preview there and the samples in a
// sub-directory, as cameras and Adobe's converter write them.
std::vector<uint8_t> MakeDng(const TTempDir& dir, const std::string& name, const TDng& dng) {
  const std::string path = dir.File(name + ".dng");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("libtiff cannot write " + path);
  try {
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(dng.Orientation));
    TIFFSetField(tif, TIFFTAG_MAKE, "Vantoria");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Vantoria Test Camera");
    if (!dng.Copyright.empty()) TIFFSetField(tif, TIFFTAG_COPYRIGHT, dng.Copyright.c_str());
    if (!dng.Artist.empty()) TIFFSetField(tif, TIFFTAG_ARTIST, dng.Artist.c_str());
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, uint16_t(9), kXyzToSrgb);
    if (dng.WithNeutral) TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, uint16_t(3), dng.Neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));  // D65
    if (dng.WithPreview) {
      toff_t subIfd[1] = {0};
      TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), subIfd);
      WritePreview(tif, path);
      if (!TIFFWriteDirectory(tif)) throw std::runtime_error("libtiff cannot write " + path);
    }
    WriteRawImage(tif, path, dng);
  } catch (...) {
    TIFFClose(tif);
    throw;
  }
  TIFFClose(tif);
  return ReadBytes(path);
}

std::string PathOf(const TTempDir& dir, const std::string& name) { return dir.File(name + ".dng"); }

// dcraw_emu's development of a file, from its 8-bit PPM (PGM for a monochrome sensor).
TImage DevelopWithDcrawEmu(const std::string& path, const std::string& settings = kDcrawSettings) {
  const std::string ppm = path + ".ppm";
  ::Run(std::string(kDcrawEmu) + " " + settings + " -Z " + ShellQuote(ppm) + " " +
        ShellQuote(path) + " 2>&1");
  const std::vector<uint8_t> bytes = ReadBytes(ppm);
  std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  header >> magic >> width >> height >> maxValue;
  const size_t at = static_cast<size_t>(header.tellg()) + 1;
  const size_t channels = magic == "P5" ? 1 : 3;
  if ((magic != "P6" && magic != "P5") || maxValue != 255 ||
      bytes.size() - at != size_t(width) * height * channels)
    throw std::runtime_error("unexpected PPM from dcraw_emu");
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[at + (size_t(y) * width + x) * channels];
      image.SetPixelColor(x, y, channels == 1 ? p[0] * 0x010101u : p[0] | (p[1] << 8) | (p[2] << 16));
    }
  return image;
}

TImage Load(const std::string& path, TIOParams& params) {
  TImage image;
  LoadImageFile(path, image, params);
  return image;
}

// The mean colour (red, green, blue) of the 8 x 8 pixels around a point.
struct TRgb {
  double R = 0, G = 0, B = 0;
};
TRgb MeanAround(const TImage& image, int cx, int cy) {
  TRgb sum;
  for (int y = cy - 4; y < cy + 4; ++y)
    for (int x = cx - 4; x < cx + 4; ++x) {
      const uint32_t c = image.PixelColor(x, y);
      sum.R += c & 0xff;
      sum.G += (c >> 8) & 0xff;
      sum.B += (c >> 16) & 0xff;
    }
  return {sum.R / 64, sum.G / 64, sum.B / 64};
}

// Where a point of the stored picture lands once turned upright from an EXIF orientation.
void Upright(int orientation, int x, int y, int& ux, int& uy) {
  const int w = kWidth, h = kHeight;
  switch (orientation) {
    case 3: ux = w - 1 - x; uy = h - 1 - y; break;
    case 6: ux = h - 1 - y; uy = x; break;
    case 8: ux = y; uy = w - 1 - x; break;
    default: ux = x; uy = y; break;
  }
}

}  // namespace

// The patches come out in their colours: the camera's white balance undid the weak red and
// blue of the sensor, so grey is grey; and the whole picture is dcraw_emu's at the same settings.
TEST(Raw, DngDevelopsToThePatchColoursAsDcrawEmuDoes) {
  TTempDir dir;
  MakeDng(dir, "patches", {});
  TIOParams params;
  const TImage image = Load(PathOf(dir, "patches"), params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Raw);
  ASSERT_EQ(image.Width(), kWidth);
  ASSERT_EQ(image.Height(), kHeight);
  EXPECT_TRUE(params.Warnings.empty()) << params.Warnings.front();
  EXPECT_TRUE(params.IccProfile.empty());
  EXPECT_EQ(params.DpiX, 0);
  EXPECT_EQ(params.DpiY, 0);

  for (const TPatch& patch : kPatches) {
    SCOPED_TRACE(patch.Name);
    const TRgb c = MeanAround(image, patch.X + 12, 16);
    const double channels[3] = {c.R, c.G, c.B};
    const double brightest = *std::max_element(channels, channels + 3);
    if (patch.Rgb[0] == patch.Rgb[1] && patch.Rgb[1] == patch.Rgb[2]) {
      EXPECT_LE(brightest - std::min({c.R, c.G, c.B}), 3) << c.R << " " << c.G << " " << c.B;
      EXPECT_GT(brightest, 60);
    } else {
      const int strong = int(std::max_element(patch.Rgb, patch.Rgb + 3) - patch.Rgb);
      EXPECT_GT(channels[strong], 200);
      for (int other = 0; other < 3; ++other) {
        if (other != strong) {
          EXPECT_LT(channels[other], 60) << other;
        }
      }
    }
  }
  // Same library, same settings: every byte the same.
  const TImage reference = DevelopWithDcrawEmu(PathOf(dir, "patches"));
  EXPECT_EQ(MaxChannelDifference(reference, image), 0);
}

// A file without a camera white balance gets LibRaw's default, its daylight balance for the
// camera: what dcraw_emu makes of it when not asked for the camera's. Here that leaves the
// sensor's equal channels grey.
TEST(Raw, WithoutCameraWhiteBalanceLibRawsDaylightBalanceIsUsed) {
  TTempDir dir;
  TDng dng;
  dng.WithNeutral = false;
  MakeDng(dir, "no-balance", dng);
  TIOParams params;
  const TImage image = Load(PathOf(dir, "no-balance"), params);
  EXPECT_EQ(MaxChannelDifference(DevelopWithDcrawEmu(PathOf(dir, "no-balance"), kDcrawDefaultBalance),
                                 image),
            0);
  const TRgb grey = MeanAround(image, 12, 16);
  EXPECT_LE(std::max({grey.R, grey.G, grey.B}) - std::min({grey.R, grey.G, grey.B}), 3);
  ASSERT_EQ(params.Warnings.size(), 1u);
  EXPECT_EQ(params.Warnings[0], "the RAW file names no camera white balance; LibRaw's daylight "
                                "balance for the camera was used");
}

// The orientation tag turns the picture upright: the red patch lands where the turn puts it.
TEST(Raw, TheOrientationTurnsThePictureUpright) {
  TTempDir dir;
  for (const int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    TDng dng;
    dng.Orientation = orientation;
    const std::string name = "turned-" + std::to_string(orientation);
    MakeDng(dir, name, dng);
    TIOParams params;
    const TImage image = Load(PathOf(dir, name), params);
    const bool sideways = orientation >= 5;
    ASSERT_EQ(image.Width(), sideways ? kHeight : kWidth);
    ASSERT_EQ(image.Height(), sideways ? kWidth : kHeight);
    int x = 0, y = 0;
    Upright(orientation, 24 + 12, 16, x, y);
    const TRgb red = MeanAround(image, x, y);
    EXPECT_GT(red.R, 200);
    EXPECT_LT(red.G, 60);
    Upright(orientation, 72 + 12, 16, x, y);
    EXPECT_GT(MeanAround(image, x, y).B, 200);
    EXPECT_EQ(MaxChannelDifference(DevelopWithDcrawEmu(PathOf(dir, name)), image), 0);
  }
}


// A monochrome sensor develops to grey pixels, dcraw_emu's grey map.
TEST(Raw, MonochromeDngDevelopsToGrey) {
  TTempDir dir;
  TDng dng;
  dng.Monochrome = true;
  MakeDng(dir, "mono", dng);
  TIOParams params;
  const TImage image = Load(PathOf(dir, "mono"), params);
  ASSERT_EQ(image.Width(), kWidth);
  EXPECT_EQ(MaxChannelDifference(DevelopWithDcrawEmu(PathOf(dir, "mono")), image), 0);
}

// The EXIF of the DNG (copyright, artist, camera) is read by the file layer; written into a
// JPEG it keeps them, says the picture is upright, and carries none of the DNG's own tags.
TEST(Raw, CopyrightAndArtistReachAJpeg) {
  TTempDir dir;
  TDng dng;
  dng.Orientation = 6;
  dng.Copyright = "© 2025 Jörg Müller";
  dng.Artist = "Jörg Müller";
  MakeDng(dir, "signed", dng);
  TIOParams params;
  const TImage image = Load(PathOf(dir, "signed"), params);
  EXPECT_EQ(params.Copyright(), "© 2025 Jörg Müller");
  EXPECT_EQ(params.Rights().Creator, "Jörg Müller");
  EXPECT_TRUE(params.HasExif());
  EXPECT_TRUE(params.Warnings.empty()) << params.Warnings.front();

  const std::string jpeg = dir.File("signed.jpg");
  SaveImageFile(jpeg, image, params);
  EXPECT_EQ(::Run(std::string(kExiftool) +
                  " -f -s3 -n -EXIF:Copyright -EXIF:Artist -EXIF:Make -EXIF:Orientation " +
                  "-EXIF:DNGVersion -EXIF:AsShotNeutral " + ShellQuote(jpeg)),
            "© 2025 Jörg Müller\nJörg Müller\nVantoria\n1\n-\n-\n");
  TIOParams again;
  const TImage reloaded = Load(jpeg, again);
  EXPECT_EQ(reloaded.Width(), kHeight);
  EXPECT_EQ(reloaded.Height(), kWidth);
  EXPECT_EQ(again.Copyright(), "© 2025 Jörg Müller");
}

// A camera's layout: the small preview first, the sensor's samples in a sub-directory. The
// photo is developed, not the preview, and the EXIF still comes through.
TEST(Raw, TheSamplesAreReadNotThePreview) {
  TTempDir dir;
  TDng dng;
  dng.WithPreview = true;
  dng.Copyright = "© 2025 Jana Novák";
  MakeDng(dir, "camera", dng);
  TIOParams params;
  const TImage image = Load(PathOf(dir, "camera"), params);
  ASSERT_EQ(image.Width(), kWidth);
  ASSERT_EQ(image.Height(), kHeight);
  EXPECT_EQ(MaxChannelDifference(DevelopWithDcrawEmu(PathOf(dir, "camera")), image), 0);
  EXPECT_EQ(params.Copyright(), "© 2025 Jana Novák");

  const std::string webp = dir.File("camera.webp");
  SaveImageFile(webp, image, params);
  EXPECT_EQ(::Run(std::string(kExiftool) + " -f -s3 -EXIF:Copyright -EXIF:ImageWidth " +
                  "-EXIF:SubfileType " + ShellQuote(webp)),
            "© 2025 Jana Novák\n-\n-\n");
}

// Most RAW formats are TIFF files: their extension sends them to the RAW reader, and so do
// the formats' own signatures; a .tif stays TIFF.
TEST(Raw, TheFileLayerTellsRawFromTiff) {
  TTempDir dir;
  const std::vector<uint8_t> dng = MakeDng(dir, "routed", {});
  TImage image;
  TIOParams params;
  DecodeImage(dng, "dng", image, params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Raw);
  EXPECT_EQ(image.Width(), kWidth);
  DecodeImage(dng, "NEF", image, params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Raw);
  // As a TIFF the DNG is a Bayer sensor's samples, which the TIFF reader does not develop.
  for (const char* hint : {"tif", ""}) {
    SCOPED_TRACE(hint);
    const std::string message = DecodeError(dng, hint);
    EXPECT_EQ(message.rfind("unsupported TIFF image", 0), 0u) << message;
  }
  const std::vector<uint8_t> tiff = EncodeImage(TFileTypeId::Tiff, MakeTestImage(20, 10), {});
  DecodeImage(tiff, "tif", image, params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Tiff);
  // A TIFF that is no RAW, named as one, is the RAW reader's to refuse.
  EXPECT_EQ(DecodeError(tiff, "dng"),
            "not a camera RAW file that LibRaw can read (Unsupported file format or not RAW file)");

  // The signatures of formats that are not TIFF, and of CR2, which is one with Canon's mark.
  struct TCase {
    const char* Name;
    std::string Head;
  } cases[] = {
      {"CR2", std::string("II*\0\x10\0\0\0CR\x02\0", 12)},
      {"ORF", std::string("IIRO\x08\0\0\0", 8)},
      {"ORF big-endian", std::string("MMOR\0\0\0\x08", 8)},
      {"RW2", std::string("IIU\0\x18\0\0\0", 8)},
      {"CR3", std::string("\0\0\0\x18" "ftypcrx \0\0\0\x01", 16)},
      {"RAF", "FUJIFILMCCD-RAW 0201"},
      {"MRW", std::string("\0MRM\0\0\0\x10", 8)},
      {"X3F", "FOVb\0\0\x02\0"},
      {"CRW", std::string("II\x1a\0\0\0HEAPCCDR", 14)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> head(c.Head.begin(), c.Head.end());
    head.resize(64, 0);
    if (std::string(c.Name) != "CR2") {
      const TFileType* type = FileTypeBySignature(head);
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(type->Id, TFileTypeId::Raw);
    }
    // Without a name, the signature alone sends the file to the RAW reader, which refuses
    // these few bytes.
    const std::string message = DecodeError(head, "");
    EXPECT_NE(message.find("RAW"), std::string::npos) << message;
  }
}

namespace {

// Sets a SHORT or LONG tag of a little-endian TIFF's first directory.
std::vector<uint8_t> WithTag(std::vector<uint8_t> bytes, uint16_t tag, uint32_t value) {
  const auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
  const size_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | size_t(bytes[7]) << 24;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    const int size = u16(entry + 2) == 3 ? 2 : 4;
    for (int b = 0; b < 4; ++b) bytes[entry + 8 + b] = b < size ? uint8_t(value >> (8 * b)) : 0;
    return bytes;
  }
  throw std::runtime_error("no tag " + std::to_string(tag));
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

}  // namespace

// Each damaged file is made from an honest one; expected is the start of the message.
TEST(Raw, DamagedAndHostileDngsAreRefusedClearly) {
  TTempDir dir;
  // libtiff writes the directory after the samples; cameras and exiftool put it first.
  const std::vector<uint8_t> tail = MakeDng(dir, "honest", {});
  ::Run(std::string(kExiftool) + " -q -overwrite_original -Software=Vantoria " +
        ShellQuote(PathOf(dir, "honest")));
  const std::vector<uint8_t> head = ReadBytes(PathOf(dir, "honest"));
  ASSERT_EQ(head[4], 8) << "the directory comes first";
  const std::string truncated = "the RAW file is truncated";
  const std::string unknown = "not a camera RAW file that LibRaw can read";
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;
  } cases[] = {
      {"three bytes", Cut(head, 3), truncated},
      {"header only", Cut(head, 8), truncated},
      {"cut in the directory", Cut(head, 100), truncated},
      {"cut in the samples", Cut(head, head.size() / 2), truncated},
      {"last byte missing", Cut(head, head.size() - 1), truncated},
      {"directory cut off", Cut(tail, tail.size() / 2), truncated},
      {"a value cut", Cut(tail, tail.size() - 1), truncated},
      {"strips past the end", WithTag(head, 273, uint32_t(head.size() - 100)), truncated},
      {"rows past the end", WithTag(head, 257, 40000), truncated},
      {"60000 x 40000", WithTag(WithTag(head, 256, 60000), 257, 40000),
       "RAW image too large: 60000 x 40000 pixels"},
      {"20000 x 15000", WithTag(WithTag(head, 256, 20000), 257, 15000),
       "RAW file declares 20000 x 15000 pixels, more than its " + std::to_string(head.size()) +
           " bytes can hold"},
      {"64 bits a sample", WithTag(head, 258, 64), unknown},
      {"unknown compression", WithTag(head, 259, 99), unknown},
      {"no samples", WithTag(head, 277, 0), unknown},
      {"RGB, not raw", WithTag(head, 262, 2), unknown},
      {"not a TIFF", std::vector<uint8_t>(1000, 'x'), unknown},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = DecodeError(c.Bytes, "dng");
    EXPECT_EQ(message.rfind(c.Expected, 0), 0u) << message;
  }
  // Noise behind a TIFF header: refused or read, never a crash.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::vector<uint8_t> bytes = Noise(4000, seed);
    std::copy_n(head.begin(), 8, bytes.begin());
    DecodeError(bytes, "dng");
  }
}

// Each read has a LibRaw of its own: files read at once in several threads come out as read
// one by one.
TEST(Raw, ReadsInSeveralThreadsAtOnce) {
  TTempDir dir;
  const std::vector<uint8_t> bytes = MakeDng(dir, "shared", {});
  TImage expected;
  TIOParams params;
  DecodeImage(bytes, "dng", expected, params);
  std::vector<TImage> images(4);
  std::vector<std::thread> threads;
  for (TImage& image : images)
    threads.emplace_back([&bytes, &image] {
      for (int i = 0; i < 3; ++i) {
        TIOParams p;
        DecodeImage(bytes, "dng", image, p);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const TImage& image : images) ExpectSameImage(expected, image);
}
