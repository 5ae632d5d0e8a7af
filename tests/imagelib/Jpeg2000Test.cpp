// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr const char* kOpjCompress = "/usr/bin/opj_compress";

// Decodes with an empty extension. When no params are given, a local TIOParams receives whatever
// the decoder reports and is then discarded.
TImage Decode(const std::vector<uint8_t>& bytes, TIOParams* params = nullptr) {
  TImage image;
  TIOParams local;
  DecodeImage(bytes, "", image, params ? *params : local);
  return image;
}

// Compares with ImageMagick. More than 8 bits are rounded twice on its way (to 16 bits, then
// to 8), ours once: one step apart at most.
void ExpectLikeImageMagick(const std::string& path, const TImage& image, int tolerance) {
  // ImageMagick's alpha comes back as a separate plane. It is compared sample by sample only when
  // our image has alpha; when it lacks alpha, the case's HasAlpha assertion catches that first.
  std::vector<uint8_t> alpha;
  const TImage expected = DecodeWithImageMagick(path, &alpha);
  EXPECT_LE(MaxChannelDifference(expected, image), tolerance);
  if (image.HasAlpha()) {
    const std::vector<uint8_t> ours = AlphaPlane(image);
    ASSERT_EQ(alpha.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
      ASSERT_LE(std::abs(int(alpha[i]) - int(ours[i])), tolerance) << "alpha at " << i;
  }
}

void ExpectCutFilesRefused(const std::vector<uint8_t>& bytes) {
  // Each file is cut to 20 bytes, half, three quarters, and all but its last two bytes. Every cut
  // must raise TImageError rather than return a partial picture.
  for (size_t keep : {size_t(20), bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 2})
    EXPECT_THROW(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep)), TImageError)
        << "kept " << keep << " of " << bytes.size();
}

}  // namespace

TEST(Jpeg2000Read, ReadsLikeImageMagick) {
  // Gives each pixel an alpha of (i * 3 + j * 7) % 256 / 255, so the alpha varies across the whole
  // range.
  const std::string alpha = "-alpha set -channel A -fx '(i*3+j*7)%256/255' +channel";
  struct TCase {
    const char* Name;  // its extension picks the container
    std::string Command;  // {in} is ImageMagick's rose picture (70x46) as PPM, {out} the file
    bool Alpha;
    int Tolerance;
    // Compared with the lossless source: ImageMagick crops images whose origin is not 0,0.
    bool FromSource = false;
  } cases[] = {
      {"rgb.jp2", "convert {in} {out}", false, 0},
      {"rgb.j2k", "convert {in} {out}", false, 0},
      {"grey.jp2", "convert {in} -colorspace Gray {out}", false, 0},
      {"grey-alpha.jp2", "convert {in} -colorspace Gray " + alpha + " {out}", true, 0},
      {"rgba.jp2", "convert {in} " + alpha + " {out}", true, 0},
      {"rgba.j2k", "convert {in} " + alpha + " {out}", true, 0},
      {"rgb16.jp2", "convert {in} -depth 16 {out}", false, 1},
      {"lossy.jp2", "convert {in} -quality 30 {out}", false, 0},
      {"ycc.jp2", "convert {in} -colorspace YCbCr {out}", false, 1},
      {"monochrome.jp2", "convert {in} -monochrome -depth 1 {out}", false, 0},
      {"two-resolutions.jp2", "convert {in} -define jp2:number-resolutions=2 {out}", false, 0},
      {"tiled.j2k", "opj {in} -t 32,16 -n 3", false, 0},
      {"tiled-offset.jp2", "opj {in} -t 32,16 -n 3 -d 5,3 -T 2,1", false, 0, true},
      {"rpcl-precincts.jp2", "opj {in} -p RPCL -c [32,32],[16,16]", false, 0},
      {"irreversible-layers.j2k", "opj {in} -I -r 40,20,10", false, 0},
      {"small-blocks-markers.j2k", "opj {in} -b 8,8 -SOP -EPH -n 3", false, 0},
      {"one-resolution.jp2", "opj {in} -n 1", false, 0},
  };
  TTempDir dir;
  const std::string rose = dir.File("rose.ppm");
  ::Run(std::string(kConvert) + " rose: " + ShellQuote(rose));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    std::string command = c.Command;
    // Only the first occurrence of each key is replaced. Each command holds one {in} and one
    // {out}.
    auto replace = [&](const std::string& key, const std::string& value) {
      command.replace(command.find(key), key.size(), value);
    };
    // "opj " commands lose their first 8 characters, "opj {in}", and get the tool's -i/-o prefix.
    // "opj {in} -n 1" becomes "<tool> -i {in} -o {out} -n 1 >/dev/null". Other commands lose the 7
    // characters of "convert" and get the kConvert path in front.
    if (command.rfind("opj ", 0) == 0)
      command = std::string(kOpjCompress) + " -i {in} -o {out}" + command.substr(8) + " >/dev/null";
    else
      command = std::string(kConvert) + command.substr(7);
    replace("{in}", ShellQuote(rose));
    replace("{out}", ShellQuote(path));
    ::Run(command);

    const std::vector<uint8_t> bytes = ReadBytes(path);
    const TImage image = Decode(bytes);
    // Every case, including grey and one-bit sources, must decode to Rgb24.
    EXPECT_EQ(TPixelFormat::Rgb24, image.PixelFormat());
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    if (c.FromSource)
      EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(rose), image));
    else
      ExpectLikeImageMagick(path, image, c.Tolerance);
    ExpectCutFilesRefused(bytes);
  }
}

namespace {

// A raw sample file for opj_compress: every component as its own plane, big-endian when wider
// than 8 bits, with the component's own size after subsampling.
struct TRawLayout {
  int Width, Height, Components, Depth;
  bool Signed;
  std::vector<std::pair<int, int>> Subsampling;  // per component; empty: none
};

// Without a subsampling list, every component counts as full size.
int SubX(const TRawLayout& l, int c) { return l.Subsampling.empty() ? 1 : l.Subsampling[c].first; }
int SubY(const TRawLayout& l, int c) { return l.Subsampling.empty() ? 1 : l.Subsampling[c].second; }

// Samples from the lowest to the highest value the depth allows, in an uneven pattern.
int64_t Sample(const TRawLayout& l, int c, int x, int y) {
  // The hash term spreads values over 0 to 2^Depth - 1. Every fifth diagonal position is forced to
  // the maximum and the next one to 0, so both ends always occur. Signed layouts shift the range
  // down by half: at depth 8, 0..255 becomes -128..127.
  const int64_t levels = int64_t(1) << l.Depth;
  const int64_t v = (x * 2654435761ll + y * 40503ll + c * 977ll) % levels;
  const int64_t extremes = (x + y + c) % 5 == 0 ? levels - 1 : (x + y + c) % 5 == 1 ? 0 : v;
  return l.Signed ? extremes - levels / 2 : extremes;
}

std::vector<uint8_t> RawSamples(const TRawLayout& l) {
  std::vector<uint8_t> out;
  for (int c = 0; c < l.Components; ++c) {
    // The plane size rounds up, so a width of 13 with horizontal step 2 gives 7 samples.
    const int w = (l.Width + SubX(l, c) - 1) / SubX(l, c), h = (l.Height + SubY(l, c) - 1) / SubY(l, c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Signed samples are cast to unsigned, so their low bits are two's complement. Depths
        // above 8 write two bytes, high byte first.
        const uint32_t v = static_cast<uint32_t>(Sample(l, c, x, y));
        if (l.Depth > 8) out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
      }
  }
  return out;
}

// What the reader should make of the samples: scaled to 8 bits with rounding, subsampled
// components repeated.
uint8_t Expected8(const TRawLayout& l, int c, int x, int y) {
  const int64_t max = (int64_t(1) << l.Depth) - 1;
  // Signed samples get back their offset of (max + 1) / 2, then are scaled with rounding. At depth
  // 12, the value 2048 gives 2048 * 255 / 4095 = 127.53, which rounds to 128. Dividing x and y by
  // the step repeats each subsampled sample.
  const int64_t v = Sample(l, c, x / SubX(l, c), y / SubY(l, c)) + (l.Signed ? (max + 1) / 2 : 0);
  return static_cast<uint8_t>(std::lround(double(v) * 255.0 / double(max)));
}

TImage ExpectedImage(const TRawLayout& l) {
  TImage image(l.Width, l.Height);
  // With 2 or 4 components, the last one is alpha. With 1 or 2, the single grey sample fills all
  // three colour channels.
  const bool alpha = l.Components == 2 || l.Components == 4;
  if (alpha) image.AddAlpha();
  for (int y = 0; y < l.Height; ++y)
    for (int x = 0; x < l.Width; ++x) {
      const bool grey = l.Components <= 2;
      const uint32_t r = Expected8(l, 0, x, y);
      const uint32_t g = grey ? r : Expected8(l, 1, x, y);
      const uint32_t b = grey ? r : Expected8(l, 2, x, y);
      // Red goes in the low byte.
      image.SetPixelColor(x, y, r | g << 8 | b << 16);
      if (alpha) image.AlphaRow(y)[x] = Expected8(l, l.Components - 1, x, y);
    }
  return image;
}

}  // namespace

TEST(Jpeg2000Read, ScalesEveryDepthAndRepeatsSubsampledSamples) {
  struct TCase {
    const char* Name;
    TRawLayout Layout;
    bool Lossless = true;
  } cases[] = {
      {"grey2", {13, 7, 1, 2, false, {}}},
      {"grey4", {13, 7, 1, 4, false, {}}},
      {"grey12", {13, 7, 1, 12, false, {}}},
      {"grey16", {13, 7, 1, 16, false, {}}},
      {"grey8-signed", {13, 7, 1, 8, true, {}}},
      {"grey12-signed", {13, 7, 1, 12, true, {}}},
      {"grey-alpha10", {13, 7, 2, 10, false, {}}},
      {"rgb12", {13, 7, 3, 12, false, {}}},
      {"rgb16-signed", {13, 7, 3, 16, true, {}}},
      {"rgba8", {13, 7, 4, 8, false, {}}},
      // opj_compress reads subsampled planes of whole sizes only.
      {"rgb-chroma-420", {14, 8, 3, 8, false, {{1, 1}, {2, 2}, {2, 2}}}},
      {"rgb-chroma-422-12", {14, 6, 3, 12, false, {{1, 1}, {2, 1}, {2, 1}}}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRawLayout& l = c.Layout;
    const std::string raw = dir.File(std::string(c.Name) + ".raw");
    WriteBytes(raw, RawSamples(l));
    // Builds opj_compress's -F layout. rgb-chroma-420 gives "14,8,3,8,u@1x1:2x2:2x2".
    std::string format = std::to_string(l.Width) + "," + std::to_string(l.Height) + "," +
                         std::to_string(l.Components) + "," + std::to_string(l.Depth) + "," +
                         (l.Signed ? "s" : "u");
    for (size_t i = 0; i < l.Subsampling.size(); ++i)
      format += (i ? ":" : "@") + std::to_string(l.Subsampling[i].first) + "x" +
                std::to_string(l.Subsampling[i].second);
    // opj_compress labels subsampled RGB in a JP2 file as sYCC, which the reader then
    // converts (checked against ImageMagick above); the bare code stream keeps the samples.
    const std::vector<const char*> containers =
        l.Subsampling.empty() ? std::vector<const char*>{".j2k", ".jp2"} : std::vector<const char*>{".j2k"};
    for (const char* ext : containers) {
      const std::string path = dir.File(std::string(c.Name) + ext);
      ::Run(std::string(kOpjCompress) + " -i " + ShellQuote(raw) + " -o " + ShellQuote(path) +
            " -F " + format + " -n 2 >/dev/null");
      const TImage image = Decode(ReadBytes(path));
      ExpectSameImage(ExpectedImage(l), image);
    }
  }
}

namespace {

// Writes the lowest `bytes` bytes of v, most significant first. 0x1234 over 2 bytes gives 12 34.
void PutBe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Aggregate order is Width, Height, TileWidth, TileHeight, Components, Depth, Dx. The defaults
// give three unsigned 8-bit components with no horizontal subsampling.
struct TSiz {
  uint32_t Width, Height;
  uint32_t TileWidth, TileHeight;
  uint32_t Components = 3;
  uint8_t Depth = 8;
  uint8_t Dx = 1;
};

// The start of a code stream: SOC and SIZ, then the end marker. Enough for the header checks.
std::vector<uint8_t> CodeStreamHead(const TSiz& s) {
  std::vector<uint8_t> out = {0xFF, 0x4F, 0xFF, 0x51};
  // The SIZ length counts its own 2 bytes, Rsiz, eight 4-byte fields and Csiz (38 bytes), plus 3
  // bytes per component. Three components give 47.
  PutBe(out, 38 + 3 * s.Components, 2);
  PutBe(out, 0, 2);
  // The image size, then a zero image offset, the tile size, then a zero tile offset.
  for (uint32_t v : {s.Width, s.Height, 0u, 0u, s.TileWidth, s.TileHeight, 0u, 0u}) PutBe(out, v, 4);
  PutBe(out, s.Components, 2);
  // Each component gets its precision minus one with the sign bit clear, then Dx as horizontal
  // spacing and 1 as vertical spacing.
  for (uint32_t i = 0; i < s.Components; ++i) out.insert(out.end(), {uint8_t(s.Depth - 1), s.Dx, 1});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out;
  // The box length counts the 8-byte header as well as the content.
  PutBe(out, 8 + content.size(), 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A JP2 file: signature, file type, the given header boxes, then the code stream.
std::vector<uint8_t> Jp2File(const std::vector<uint8_t>& header, const std::vector<uint8_t>& stream) {
  // The JPEG 2000 signature box. The ftyp after it names "jp2 " as the brand and as the only
  // compatible brand.
  std::vector<uint8_t> out = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  for (const auto& box : {Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}),
                          Box("jp2h", header), stream.empty() ? std::vector<uint8_t>() : Box("jp2c", stream)})
    out.insert(out.end(), box.begin(), box.end());
  return out;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

}  // namespace

TEST(Jpeg2000Read, HostileHeadersAreRefusedBeforeDecoding) {
  // A pclr body: a 2-byte entry count, then a 1-byte channel count.
  const std::vector<uint8_t> widePalette = {0, 1, 200};  // 1 entry of 200 channels
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    // Size notes for the cases below. 20000 x 20000 is within the picture limit, but 3 components
    // * 4 bytes * 400 million is 4.8 GB. 4000 / 16 gives 250 x 250 tiles. Depth 38 is written as
    // precision field 37. header-cut keeps 30 of 53 bytes, ending inside the SIZ size fields.
    const char* Message;
  } cases[] = {
      {"huge-image", CodeStreamHead({60000, 60000, 60000, 60000}), "image too large"},
      // Allowed as a picture, but its 32-bit samples would take 4.8 GB.
      {"huge-samples", CodeStreamHead({20000, 20000, 20000, 20000}), "too large to decode"},
      {"many-tiles", CodeStreamHead({4000, 4000, 16, 16}), "tiles are not supported"},
      {"many-components", CodeStreamHead({64, 64, 64, 64, 16384}), "components are not supported"},
      {"no-components", CodeStreamHead({64, 64, 64, 64, 0}), "no components"},
      {"zero-tile", CodeStreamHead({64, 64, 0, 64}), "invalid image or tile area"},
      {"zero-subsampling", CodeStreamHead({64, 64, 64, 64, 3, 8, 0}), "invalid subsampling"},
      {"deep-samples", CodeStreamHead({64, 64, 64, 64, 1, 38}), "more than 31 bits"},
      {"huge-image.jp2", Jp2File({}, CodeStreamHead({60000, 60000, 60000, 60000})), "image too large"},
      {"wide-palette.jp2", Jp2File(Box("pclr", widePalette), CodeStreamHead({64, 64, 64, 64, 1})),
       "palettes of more than four channels"},
      {"no-code-stream.jp2", Jp2File({}, {}), "truncated"},
      {"header-cut", Cut(CodeStreamHead({64, 64, 64, 64}), 30), "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A decode that returns is a failure. A TImageError must carry the expected phrase, and any
    // other exception escapes and fails the test.
    try {
      Decode(c.Bytes);
      ADD_FAILURE() << "decoded";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST(Jpeg2000Write, TinyAndOddSizesSurviveBothContainers) {
  for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 2}, {33, 65}, {130, 3}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    for (TFileTypeId type : {TFileTypeId::Jp2, TFileTypeId::J2k})
      for (const TImage& original : {MakeTestImage(w, h), WithAlpha(MakeTestImage(w, h)), MakeBilevel(w, h)}) {
        TImage image = original;
        if (w * h == 1 && image.HasAlpha()) image.AlphaRow(0)[0] = 7;  // not fully opaque
        ExpectSameImage(image, Decode(EncodeImage(type, image, TIOParams())));
      }
  }
}

TEST(Jpeg2000Write, TwoColourImagesWithTransparencyGoOutAsRgba) {
  // A two-colour image with one fully transparent pixel must come back as 24-bit colour, not as a
  // two-colour picture.
  TImage image = MakeBilevel(11, 5);
  image.AddAlpha(255);
  image.AlphaRow(2)[3] = 0;
  TImage expected = image;
  expected.ConvertTo24Bit();
  ExpectSameImage(expected, Decode(EncodeImage(TFileTypeId::Jp2, image, TIOParams())));
}
