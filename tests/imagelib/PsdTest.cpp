// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// Writes the low bytes count of v, most significant first, dropping higher bits: PutBE(out,
// 0x0102, 2) appends 01 02, and with 4 bytes 00 00 01 02.
void PutBE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Defaults describe an uncompressed 8-bit three-channel RGB document of version 1 with empty
// sections; cases set only what they vary, and Width and Height must be set since both start at
// zero.
struct TPsdFields {
  uint16_t Version = 1;
  uint16_t Channels = 3;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Depth = 8;
  uint16_t Mode = 3;  // RGB
  std::vector<uint8_t> ColorModeData = {};
  std::vector<uint8_t> Resources = {};
  std::vector<uint8_t> LayerSection = {};  // without its length
  uint16_t Compression = 0;
};

// A document put together by hand; data is what follows the compression field.
std::vector<uint8_t> MakePsd(const TPsdFields& f, const std::vector<uint8_t>& data) {
  // The header is 26 bytes: signature, version, six reserved zeros, channel count, then height
  // before width, depth and mode; later tests index into it by these offsets.
  std::vector<uint8_t> out = {'8', 'B', 'P', 'S'};
  PutBE(out, f.Version, 2);
  out.insert(out.end(), 6, 0);
  PutBE(out, f.Channels, 2);
  PutBE(out, f.Height, 4);
  PutBE(out, f.Width, 4);
  PutBE(out, f.Depth, 2);
  PutBE(out, f.Mode, 2);
  // Colour-mode data and image resources each get a four-byte length before their bytes.
  for (const auto* section : {&f.ColorModeData, &f.Resources}) {
    PutBE(out, section->size(), 4);
    out.insert(out.end(), section->begin(), section->end());
  }
  // The layer section's length takes eight bytes in version 2 and four in version 1, so the same
  // fields build either form.
  PutBE(out, f.LayerSection.size(), f.Version == 2 ? 8 : 4);
  out.insert(out.end(), f.LayerSection.begin(), f.LayerSection.end());
  // data follows as raw planes or, with compression 1, as row sizes then run-length rows.
  PutBE(out, f.Compression, 2);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A layer section holding only a layer count (negative: the composite's first extra channel
// is its transparency).
std::vector<uint8_t> LayerCount(int16_t count, bool psb = false) {
  std::vector<uint8_t> out;
  // A length of 2 covers just the 16-bit count, which is written in two's complement so -1 becomes
  // FF FF.
  PutBE(out, 2, psb ? 8 : 4);
  PutBE(out, static_cast<uint16_t>(count), 2);
  return out;
}

std::vector<uint8_t> Resource(uint16_t id, const std::vector<uint8_t>& data) {
  // Each resource is 8BIM, a 16-bit id, the name, a 4-byte size and data padded to even length:
  // seven bytes of data become eight.
  std::vector<uint8_t> out = {'8', 'B', 'I', 'M'};
  PutBE(out, id, 2);
  out.insert(out.end(), {3, 'a', 'b', 'c'});  // a name, even with its length byte
  PutBE(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

}  // namespace

TEST(PsdRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  // ImageMagick writes the colours of a transparent composite unblended but reads them as
  // blended over white; only fully opaque and fully transparent pixels mean the same to both.
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%3<1' +channel";
  // The -fx expression gives alpha 1 where (i + j) % 3 is 0 and 0 elsewhere, so the picture has
  // only the two alpha levels both readers agree on. Cases also cover RLE, 16-bit, grey, indexed,
  // CMYK and the .psb form.
  struct TCase {
    const char* File;
    std::string Options;
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"rgb.psd", "-compress None", TPixelFormat::Rgb24, false},
      {"rgb-rle.psd", "-compress RLE", TPixelFormat::Rgb24, false},
      {"rgb16.psd", "-depth 16", TPixelFormat::Rgb24, false},
      {"rgb16-rle.psd", "-depth 16 -compress RLE", TPixelFormat::Rgb24, false},
      {"grey.psd", "-colorspace Gray", TPixelFormat::Rgb24, false},
      {"grey16-rle.psd", "-colorspace Gray -depth 16 -compress RLE", TPixelFormat::Rgb24, false},
      {"indexed.psd", "-colors 200 -type Palette", TPixelFormat::Rgb24, false},
      {"indexed-rle.psd", "-colors 20 -type Palette -compress RLE", TPixelFormat::Rgb24, false},
      {"cmyk.psd", "-colorspace CMYK", TPixelFormat::Rgb24, false},
      {"cmyk16-rle.psd", "-colorspace CMYK -depth 16 -compress RLE", TPixelFormat::Rgb24, false},
      {"rgba.psd", alpha, TPixelFormat::Rgb24, true},
      {"rgba-rle.psd", alpha + " -compress RLE", TPixelFormat::Rgb24, true},
      {"rgb.psb", "", TPixelFormat::Rgb24, false},
      {"rgba-rle.psb", alpha + " -compress RLE", TPixelFormat::Rgb24, true},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = dir.File(c.File);
    const std::string make = std::string(kConvert) + " rose: -resize 61x37! " + c.Options + " ";
    ::Run(make + ShellQuote(path));
    // Indexed documents are compared with the PNG allowing one step per channel, and continue
    // skips the exact comparison below.
    if (std::string(c.File).starts_with("indexed")) {
      // ImageMagick 6 cannot read back the indexed documents it writes: the same picture
      // written as PNG stands in, its colours rounded a little differently.
      const std::string png = path + ".png";
      ::Run(make + ShellQuote(png));
      TImage image;
      TIOParams params;
      LoadImageFile(path, image, params);
      EXPECT_LE(MaxChannelDifference(DecodeWithImageMagick(png), image), 1);
      continue;
    }
    // .Alpha tells the comparison that the file should carry a transparency channel.
    ExpectReadsLikeImageMagick(path, {.Type = TFileTypeId::Psd, .Format = c.Format, .Alpha = c.Alpha});
  }
}

// Layouts ImageMagick does not write, put together by hand.
TEST(PsdRead, HandMadeDocumentsReadLikeImageMagick) {
  // 11 × 2 bitmap mode, 1 black: rows of two bytes, padding bits set.
  const std::vector<uint8_t> bitmapRows = {0x5A, 0xFF, 0x81, 0x3F};
  // 5 × 2 RGB, run-length compressed, row sizes in 4 bytes (large document).
  std::vector<uint8_t> psbRle;
  // Rows are counted per channel plane: 3 channels × 2 rows = 6 row sizes of 5 bytes, each size in
  // four bytes because the document is version 2.
  for (int i = 0; i < 6; ++i) PutBE(psbRle, 5, 4);
  // Each row is 0xFE, a run repeating the next byte 1 - (-2) = 3 times, then 0x01, a literal of
  // the 2 following bytes, so it decodes to exactly 5 samples.
  for (int i = 0; i < 6; ++i)
    psbRle.insert(psbRle.end(), {0xFE, uint8_t(40 * i), 0x01, uint8_t(200 - i), uint8_t(9 * i)});
  // bitmap is one 1-bit channel; duotone carries 20 bytes of colour-mode data and 12 samples for
  // its single 4 × 3 channel; the last case needs 4 × 3 × 3 = 36 samples and must step over a
  // resource and a 12-byte layer section.
  struct TCase {
    const char* Name;
    TPsdFields Fields;
    std::vector<uint8_t> Data;
    TPixelFormat Format;
  } cases[] = {
      {"bitmap", {.Channels = 1, .Width = 11, .Height = 2, .Depth = 1, .Mode = 0}, bitmapRows,
       TPixelFormat::Bit1},
      {"psb-rle", {.Version = 2, .Width = 5, .Height = 2, .Compression = 1}, psbRle, TPixelFormat::Rgb24},
      {"duotone", {.Channels = 1, .Width = 4, .Height = 3, .Mode = 8, .ColorModeData = Noise(20, 1)},
       Noise(12, 2), TPixelFormat::Rgb24},
      {"resources-and-layers", {.Width = 4, .Height = 3,
                                .Resources = Resource(1000, Noise(7, 3)),
                                .LayerSection = {0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4}},
       Noise(36, 5), TPixelFormat::Rgb24},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".psd");
    WriteBytes(path, MakePsd(c.Fields, c.Data));
    ExpectReadsLikeImageMagick(path, {.Type = TFileTypeId::Psd, .Format = c.Format});
  }
}

// The fourth plane holds 255, 128, 0, 255. With no layer section or a positive layer count it is
// not alpha and the stored colours are read as they are; a negative count makes it alpha and the
// colours are unblended from white.
TEST(PsdRead, ExtraChannelsAreAlphaOnlyWhenTheLayerCountSaysSo) {
  // 4 × 1 RGB and one extra channel. A transparent composite is stored blended over white.
  const std::vector<uint8_t> data = {200, 100, 10, 255,  // red
                                     150, 200, 20, 255,  // green
                                     100, 255, 30, 255,  // blue
                                     255, 128, 0, 128};  // extra
  const uint32_t stored[] = {0x6496C8, 0xFFC864, 0x1E140A, 0xFFFFFF};
  // Pixel 1 has alpha 128: green (200 - 127) × 255 / 128 ≈ 145 = 0x91, red 100 - 127 goes below
  // zero and reads as 0, blue (255 - 127) × 255 / 128 = 255. Pixel 2 has alpha 0 and keeps its
  // stored colour; pixel 3 is opaque.
  const uint32_t unblended[] = {0x6496C8, 0xFF9100, 0x1E140A, 0xFFFFFF};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> LayerSection;
    bool Alpha;
  } cases[] = {
      {"no layer section", {}, false},
      {"positive count", LayerCount(1), false},
      {"negative count", LayerCount(-1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image;
    TIOParams params;
    DecodeImage(MakePsd({.Channels = 4, .Width = 4, .Height = 1, .LayerSection = c.LayerSection}, data), "",
                image, params);
    // ASSERT ends the case when alpha presence is wrong, as the colour checks would then compare
    // the wrong table.
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.Alpha ? unblended[x] : stored[x], image.PixelColor(x, 0)) << x;
    if (c.Alpha) {
      // The alpha plane must equal the extra channel's bytes, 12 onward.
      EXPECT_EQ(std::vector<uint8_t>(data.begin() + 12, data.end()), AlphaPlane(image));
    }
  }
}

TEST(PsdRead, ResolutionAndProfileAreRead) {
  std::vector<uint8_t> perCm;  // 118.11 pixels per centimetre = 300 dpi; 72 per inch
  // 7740375 / 65536 ≈ 118.11 in 16.16 fixed point, and 118.11 × 2.54 ≈ 300, so DpiX is checked to
  // within 0.01 while the vertical 72 per inch comes back exact.
  PutBE(perCm, 7740375, 4);
  PutBE(perCm, 2, 2);
  PutBE(perCm, 2, 2);
  PutBE(perCm, 72 << 16, 4);
  PutBE(perCm, 1, 2);
  PutBE(perCm, 1, 2);
  const std::vector<uint8_t> profile = RgbIccProfile(333);
  std::vector<uint8_t> resources = Resource(1005, perCm);
  const std::vector<uint8_t> icc = Resource(1039, profile);
  // The profile resource follows the resolution one, so the reader must walk past the first to
  // find the second.
  resources.insert(resources.end(), icc.begin(), icc.end());
  TImage image;
  TIOParams params;
  // {1, 2, 3} is the single pixel's three colour samples.
  DecodeImage(MakePsd({.Width = 1, .Height = 1, .Resources = resources}, {1, 2, 3}), "", image, params);
  EXPECT_NEAR(300.0, params.DpiX, 0.01);
  EXPECT_EQ(72.0, params.DpiY);
  EXPECT_EQ(profile, params.IccProfile);
}

TEST(PsdRead, DamagedFilesAreErrors) {
  // One 4 × 1 compressed channel, so each case's data is a two-byte row size then the row.
  const TPsdFields rle{.Channels = 1, .Width = 4, .Height = 1, .Mode = 1, .Compression = 1};
  // FC repeats 5 times, past 4; literal header 4 wants 5 bytes; FE gives 3 of 4; a size of 3 holds
  // the header and two of four literal bytes; 0x4000 runs past the end; raw 4 × 4 × 3 = 48 bytes
  // get 47; the huge cases are 40 bytes of header, empty sections and compression field plus 60
  // filler, making 100.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"run past the row", MakePsd(rle, {0, 2, 0xFC, 7}), "corrupt PSD compressed row"},
      {"literal past the row", MakePsd(rle, {0, 6, 4, 1, 2, 3, 4, 5}), "corrupt PSD compressed row"},
      {"row too short", MakePsd(rle, {0, 2, 0xFE, 7}), "a PSD compressed row is too short"},
      {"literal cut by its row size", MakePsd(rle, {0, 3, 3, 1, 2, 3, 4}), "corrupt PSD compressed row"},
      {"row sizes past the end", MakePsd(rle, {0x40, 0, 0xFD, 7}), "the PSD file is truncated"},
      {"raw data missing", MakePsd({.Width = 4, .Height = 4}, Noise(47, 1)), "the PSD file is truncated"},
      {"huge raw image", MakePsd({.Width = 20000, .Height = 20000}, Noise(60, 1)),
       "PSD file declares 20000 x 20000 pixels, more than its 100 bytes can hold"},
      {"huge rle image", MakePsd({.Channels = 1, .Width = 20000, .Height = 20000, .Mode = 1, .Compression = 1},
                                 Noise(60, 1)),
       "PSD file declares 20000 x 20000 pixels, more than its 100 bytes can hold"},
      {"wider than PSD allows", MakePsd({.Width = 30001, .Height = 1}, {}), "corrupt PSD header"},
      {"no channels", MakePsd({.Channels = 0, .Width = 1, .Height = 1}, {}), "corrupt PSD header"},
      {"too few channels for RGB", MakePsd({.Channels = 2, .Width = 1, .Height = 1}, {}), "corrupt PSD header"},
      {"zip compression", MakePsd({.Width = 1, .Height = 1, .Compression = 2}, Noise(20, 1)),
       "unsupported PSD compression"},
      {"32-bit samples", MakePsd({.Width = 1, .Height = 1, .Depth = 32}, Noise(12, 1)),
       "unsupported kind of PSD file"},
      {"Lab", MakePsd({.Width = 1, .Height = 1, .Mode = 9}, Noise(3, 1)), "unsupported kind of PSD file"},
      {"indexed without colours", MakePsd({.Channels = 1, .Width = 1, .Height = 1, .Mode = 2}, {0}),
       "the PSD colour table is missing"},
      {"version 3", [] {
         // Byte 5 is the low byte of the version, changed to 3 after building so the rest stays
         // valid.
         auto b = MakePsd({.Width = 1, .Height = 1}, {1, 2, 3});
         b[5] = 3;
         return b;
       }(),
       "unsupported PSD version"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Message, DecodeError(c.Bytes, "psd")) << c.Name;
  }
  // A section longer than the file.
  std::vector<uint8_t> longSection = MakePsd({.Width = 1, .Height = 1, .Resources = Noise(8, 2)}, {1, 2, 3});
  // The colour-mode length fills offsets 26 to 29, so the resources length starts at 30; its low
  // byte at 33 turns an 8-byte section into one of 200, past the file's end.
  longSection[26 + 4 + 3] = 200;
  EXPECT_EQ("the PSD file is truncated", DecodeError(longSection, "psd"));
}

// Detection needs 8BPS and a full two-byte version of 1 or 2; version 3, a non-zero high byte, a
// cut-off version and the 8BIM signature are rejected.
TEST(PsdDetect, SignatureAndVersion) {
  struct TCase {
    std::vector<uint8_t> Head;
    bool Psd;
  } cases[] = {
      {{'8', 'B', 'P', 'S', 0, 1}, true},  {{'8', 'B', 'P', 'S', 0, 2}, true},
      {{'8', 'B', 'P', 'S', 0, 3}, false}, {{'8', 'B', 'P', 'S', 1, 1}, false},
      {{'8', 'B', 'P', 'S', 0}, false},    {{'8', 'B', 'I', 'M', 0, 1}, false},
  };
  for (const auto& c : cases) {
    const TFileType* type = FileTypeBySignature(c.Head);
    EXPECT_EQ(c.Psd, type && type->Id == TFileTypeId::Psd) << int(c.Head.back());
  }
}

TEST(PsdWrite, FlatRgbWithResolutionAndProfile) {
  TIOParams params;
  params.DpiX = 300;
  params.DpiY = 150;
  params.IccProfile = RgbIccProfile(241);
  const TImage image = MakeTestImage(45, 17);
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Psd, image, params);
  // ASSERT guards the 26-byte slice taken below.
  ASSERT_GT(bytes.size(), 26u);
  // Version 1, three channels as the image has no alpha, height 17, width 45, depth 8, mode 3.
  const std::vector<uint8_t> header = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                                       0,   0,   0,   17,  0, 0, 0, 45, 0, 8, 0, 3};
  EXPECT_EQ(header, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 26));

  TImage decoded;
  TIOParams back;
  DecodeImage(bytes, "", decoded, back);
  EXPECT_FALSE(decoded.HasAlpha());
  EXPECT_EQ(0, DifferingPixels(image, decoded));
  EXPECT_EQ(300.0, back.DpiX);
  EXPECT_EQ(150.0, back.DpiY);
  EXPECT_EQ(params.IccProfile, back.IccProfile);

  TTempDir dir;
  WriteBytes(dir.File("written.psd"), bytes);
  // identify reports the resolution in pixels per inch, so ImageMagick must find the written
  // resolution too.
  EXPECT_EQ("300x150", ::Run(std::string(kIdentify) + " -units PixelsPerInch -format '%xx%y' " +
                             ShellQuote(dir.File("written.psd"))));
  EXPECT_EQ(0, DifferingPixels(image, DecodeWithImageMagick(dir.File("written.psd"))));
}

// The alpha plane becomes the composite's transparency channel, with one layer saying so.
// The composite's colours are blended over white, as Photoshop stores them, so where alpha is
// low they come back only approximately; the layer keeps them exactly.
TEST(PsdWrite, AlphaBecomesATransparencyChannel) {
  TImage image = MakeTestImage(31, 9);
  image.AddAlpha();
  const uint8_t levels[] = {0, 128, 200, 255};
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) image.AlphaRow(y)[x] = levels[(x + 2 * y) % 4];
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Psd, image, TIOParams());
  // Byte 13 is the low byte of the channel count: three colour channels plus transparency.
  EXPECT_EQ(4, bytes.at(13));  // channels

  TImage ours;
  TIOParams params;
  DecodeImage(bytes, "", ours, params);
  TTempDir dir;
  WriteBytes(dir.File("alpha.psd"), bytes);
  std::vector<uint8_t> theirAlpha;
  const TImage theirs = DecodeWithImageMagick(dir.File("alpha.psd"), &theirAlpha);
  ASSERT_TRUE(ours.HasAlpha());
  EXPECT_EQ(AlphaPlane(image), AlphaPlane(ours));
  EXPECT_EQ(AlphaPlane(image), theirAlpha);
  const std::vector<uint8_t> alpha = AlphaPlane(image);
  EXPECT_LE(MaxChannelDifference(image, ours, &alpha), 1);
  EXPECT_LE(MaxChannelDifference(image, theirs, &alpha), 1);
  // ImageMagick reads the layer too, colours unblended.
  const std::string layer = dir.File("layer.png");
  ::Run(std::string(kConvert) + " " + ShellQuote(dir.File("alpha.psd") + "[1]") + " " + ShellQuote(layer));
  std::vector<uint8_t> layerAlpha;
  EXPECT_EQ(0, DifferingPixels(image, DecodeWithImageMagick(layer, &layerAlpha)));
  EXPECT_EQ(alpha, layerAlpha);
}

TEST(PsdWrite, TwoColourImagesAreWrittenAsRgb) {
  const TImage image = MakeBilevel(23, 9);
  TImage decoded;
  TIOParams params;
  DecodeImage(EncodeImage(TFileTypeId::Psd, image, {}), "", decoded, params);
  // Rgb24 with no differing pixels shows the bilevel image was written as RGB rather than in
  // bitmap mode.
  EXPECT_EQ(TPixelFormat::Rgb24, decoded.PixelFormat());
  EXPECT_EQ(0, DifferingPixels(image, decoded));
}
