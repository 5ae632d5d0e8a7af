// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// GIF files put together by hand, for layouts ImageMagick does not write. The LZW data is
// "uncompressed": one code per pixel and a clear code before the table would widen the codes.
class TGifBuilder {
public:
  TGifBuilder(int width, int height, const std::vector<uint32_t>& globalMap = {}) {
    Bytes = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(width);
    Put16(height);
    Bytes.push_back(globalMap.empty() ? 0 : static_cast<uint8_t>(0x80 | 0x70 | MapBits(globalMap)));
    Bytes.push_back(0);
    Bytes.push_back(0);
    PutMap(globalMap);
  }

  TGifBuilder& ControlBlock(int transparent) {
    Bytes.insert(Bytes.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(transparent >= 0 ? 1 : 0), 0, 0,
                               static_cast<uint8_t>(transparent), 0});
    return *this;
  }

  // indices: row by row in the order they are stored (already interlaced when flagged).
  TGifBuilder& Frame(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<uint32_t>& localMap = {}, bool interlaced = false) {
    Bytes.push_back(0x2C);
    Put16(left);
    Put16(top);
    Put16(width);
    Put16(height);
    uint8_t flags = interlaced ? 0x40 : 0;
    if (!localMap.empty()) flags |= static_cast<uint8_t>(0x80 | MapBits(localMap));
    Bytes.push_back(flags);
    PutMap(localMap);
    const int minCodeSize = 2;
    const int clear = 1 << minCodeSize;
    std::vector<int> codes = {clear};
    for (size_t i = 0; i < indices.size(); ++i) {
      if (i && i % (clear - 2) == 0) codes.push_back(clear);
      codes.push_back(indices[i]);
    }
    codes.push_back(clear + 1);
    return Codes(minCodeSize, codes);
  }

  // A frame whose pixel data is the given codes, 3 bits each.
  TGifBuilder& Codes(int minCodeSize, const std::vector<int>& codes) {
    Bytes.push_back(static_cast<uint8_t>(minCodeSize));
    std::vector<uint8_t> packed;
    uint32_t bits = 0, count = 0;
    for (int code : codes) {
      bits |= static_cast<uint32_t>(code) << count;
      count += minCodeSize + 1;
      for (; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<uint8_t>(bits));
    }
    if (count) packed.push_back(static_cast<uint8_t>(bits));
    for (size_t at = 0; at < packed.size(); at += 255) {
      const size_t n = std::min<size_t>(255, packed.size() - at);
      Bytes.push_back(static_cast<uint8_t>(n));
      Bytes.insert(Bytes.end(), packed.begin() + at, packed.begin() + at + n);
    }
    Bytes.push_back(0);
    return *this;
  }

  std::vector<uint8_t> Done() {
    Bytes.push_back(0x3B);
    return Bytes;
  }

private:
  static int MapBits(const std::vector<uint32_t>& map) {
    int bits = 1;
    while ((size_t(1) << bits) < map.size()) ++bits;
    return bits - 1;
  }
  void Put16(int v) {
    Bytes.push_back(static_cast<uint8_t>(v));
    Bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void PutMap(const std::vector<uint32_t>& map) {
    if (map.empty()) return;
    const size_t size = size_t(2) << MapBits(map);
    for (size_t i = 0; i < size; ++i) {
      const uint32_t rgb = i < map.size() ? map[i] : 0;
      Bytes.insert(Bytes.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                 static_cast<uint8_t>(rgb)});
    }
  }

  std::vector<uint8_t> Bytes;
};

TImage Decode(const std::vector<uint8_t>& bytes) {
  TImage image;
  TIOParams params;
  DecodeImage(bytes, "gif", image, params);
  return image;
}

// 0x00RRGGBB as the builder takes it, to 0x00BBGGRR as TImage gives it.
uint32_t Bgr(uint32_t rgb) { return (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

}  // namespace

TEST(GifRead, ReadsLikeImageMagick) {
  // Alpha of 0 or 1 per pixel: GIF shows a pixel or leaves it out.
  const std::string alpha = "-alpha set -channel A -fx '(i+2*j)%5<2?0:1' +channel";
  struct TCase {
    const char* Name;
    std::string Options;  // ImageMagick's, applied to its built-in rose picture (70x46)
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"palette256", "", TPixelFormat::Rgb24, false},
      {"palette16", "-colors 16", TPixelFormat::Rgb24, false},
      {"grey", "-colorspace Gray", TPixelFormat::Rgb24, false},
      {"interlaced", "-resize 71x53! -interlace GIF", TPixelFormat::Rgb24, false},
      {"transparent", "-colors 40 " + alpha, TPixelFormat::Rgb24, true},
      {"transparent-interlaced", alpha + " -interlace GIF", TPixelFormat::Rgb24, true},
      {"bilevel", "-monochrome", TPixelFormat::Bit1, false},
      {"bilevel-interlaced", "-monochrome -interlace GIF", TPixelFormat::Bit1, false},
      {"animation-first-frame", "\\( rose: -flop \\) -loop 0", TPixelFormat::Rgb24, false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".gif");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(path));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const TImage image = Decode(bytes);
    EXPECT_EQ(c.Format, image.PixelFormat());
    std::vector<uint8_t> alpha;
    const TImage expected = DecodeWithImageMagick(path, &alpha);
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    if (c.Alpha) {
      EXPECT_EQ(alpha, AlphaPlane(image));
      EXPECT_EQ(0, MaxChannelDifference(expected, image, &alpha));
    } else {
      EXPECT_EQ(0, DifferingPixels(expected, image));
    }
    // Cut files are errors, wherever the cut falls in the first frame's pixel data. Later
    // frames are not read.
    if (std::string(c.Name).find("animation") != std::string::npos) continue;
    for (size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 3})
      EXPECT_THROW(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep)), TImageError)
          << "kept " << keep << " of " << bytes.size();
  }
}

TEST(GifRead, FramesAndColourMapsByHand) {
  const std::vector<uint32_t> grey = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  const std::vector<uint32_t> warm = {0xFF0000, 0xFF8000, 0xFFFF00, 0x800000};
  const std::vector<uint32_t> blackWhite = {0x000000, 0xFFFFFF};
  const std::vector<uint8_t> pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};  // 4 x 3
  const std::vector<uint8_t> twoColour = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0};
  // Five rows of one index each, stored in the interlaced order 0, 4, 2, 1, 3.
  const std::vector<uint8_t> rows = {0, 0, 1, 1, 2, 2, 3, 3, 1, 1};
  const std::vector<uint8_t> interlacedRows = {0, 0, 3, 3, 2, 2, 1, 1, 1, 1};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    int Width, Height;
    std::vector<uint8_t> Indices;   // row by row, top row first
    std::vector<uint32_t> Colours;  // what each index shows, 0x00RRGGBB
    int Transparent;                // the index shown as alpha 0; -1: no alpha plane
    TPixelFormat Format = TPixelFormat::Rgb24;
  } cases[] = {
      {"global-map", TGifBuilder(4, 3, grey).Frame(0, 0, 4, 3, pixels).Done(), 4, 3, pixels, grey, -1},
      {"local-map-wins", TGifBuilder(4, 3, grey).Frame(0, 0, 4, 3, pixels, warm).Done(), 4, 3, pixels, warm, -1},
      {"local-map-only", TGifBuilder(4, 3).Frame(0, 0, 4, 3, pixels, warm).Done(), 4, 3, pixels, warm, -1},
      // The first frame at its own size, wherever it sits and whatever the screen says.
      {"frame-outside-screen", TGifBuilder(2, 2, grey).Frame(65000, 9, 4, 3, pixels).Done(), 4, 3, pixels, grey, -1},
      {"interlaced", TGifBuilder(2, 5, grey).Frame(0, 0, 2, 5, rows, {}, true).Done(), 2, 5, interlacedRows, grey, -1},
      {"transparent", TGifBuilder(4, 3, grey).ControlBlock(2).Frame(0, 0, 4, 3, pixels).Done(), 4, 3, pixels, grey, 2},
      {"transparent-index-unused", TGifBuilder(4, 3, warm).ControlBlock(0).Frame(0, 0, 2, 1, {1, 3}).Done(),
       2, 1, {1, 3}, warm, -1},
      {"transparent-index-beyond-map", TGifBuilder(4, 3, grey).ControlBlock(9).Frame(0, 0, 4, 3, pixels).Done(),
       4, 3, pixels, grey, -1},
      // Only the control block right before the first frame counts; later frames are not read.
      {"second-frame-ignored", TGifBuilder(4, 3, grey).ControlBlock(1).Frame(0, 0, 4, 3, pixels)
           .ControlBlock(3).Frame(0, 0, 1, 1, {3}, warm).Done(), 4, 3, pixels, grey, 1},
      {"black-white", TGifBuilder(4, 3, blackWhite).Frame(0, 0, 4, 3, twoColour).Done(), 4, 3, twoColour,
       blackWhite, -1, TPixelFormat::Bit1},
      {"white-black", TGifBuilder(4, 3, {0xFFFFFF, 0}).Frame(0, 0, 4, 3, twoColour).Done(), 4, 3, twoColour,
       {0xFFFFFF, 0}, -1, TPixelFormat::Bit1},
      {"black-white-transparent", TGifBuilder(4, 3, blackWhite).ControlBlock(0).Frame(0, 0, 4, 3, twoColour).Done(),
       4, 3, twoColour, blackWhite, 0},
      // Indices beyond a small map show its first colour.
      {"index-beyond-map", TGifBuilder(4, 3, {0x102030, 0x405060}).Frame(0, 0, 4, 3, pixels).Done(), 4, 3,
       pixels, {0x102030, 0x405060, 0x102030, 0x102030}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage image = Decode(c.Bytes);
    ASSERT_EQ(c.Width, image.Width());
    ASSERT_EQ(c.Height, image.Height());
    EXPECT_EQ(c.Format, image.PixelFormat());
    ASSERT_EQ(c.Transparent >= 0, image.HasAlpha());
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const uint8_t index = c.Indices[size_t(y) * c.Width + x];
        EXPECT_EQ(Bgr(c.Colours[index]), image.PixelColor(x, y)) << x << "," << y;
        if (image.HasAlpha()) {
          EXPECT_EQ(index == c.Transparent ? 0 : 255, image.AlphaRow(y)[x]);
        }
      }
  }
}

TEST(GifRead, DamagedFilesAreErrors) {
  const std::vector<uint32_t> grey = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      // Code 7 names a table entry that does not exist yet.
      {"undefined-lzw-code", TGifBuilder(4, 3, grey).Codes(2, {4, 1, 7, 2, 5}).Done(), "corrupt GIF data"},
      {"lzw-ends-early", TGifBuilder(4, 3, grey).Codes(2, {4, 1, 2, 5}).Done(), "corrupt GIF data"},
      {"no-colour-map", TGifBuilder(4, 3).Frame(0, 0, 4, 3, std::vector<uint8_t>(12, 1)).Done(), "no colour table"},
      {"no-image", TGifBuilder(4, 3, grey).ControlBlock(1).Done(), "holds no image"},
      {"empty-frame", TGifBuilder(4, 3, grey).Frame(0, 0, 0, 3, {}).Done(), "invalid image size"},
      // 65535 x 65535 declared in 40 bytes: refused before anything is allocated for it.
      {"huge-frame", TGifBuilder(4, 3, grey).Frame(0, 0, 65535, 65535, {1, 2}).Done(), "too large"},
      {"header-only", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Decode(c.Bytes);
      ADD_FAILURE() << "decoded";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

namespace {

// An image using exactly `count` colours, spread over every row.
TImage WithColours(int count, int width = 40, int height = 30) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int i = ((y * width + x) * 17) % count;
      image.SetPixelColor(x, y, uint32_t(i & 255) << 16 | uint32_t(40 + (i >> 8) * 100) << 8 | ((i * 7) & 255));
    }
  return image;
}

// Alpha 0 on a scattered set of pixels, other values elsewhere.
TImage WithHoles(TImage image) {
  image.AddAlpha(255);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      image.AlphaRow(y)[x] = static_cast<uint8_t>((x + 3 * y) % 7 == 0 ? 0 : (x * 41 + y) % 256 | 1);
  return image;
}

// The original with the colours of hidden pixels taken from the decoded image: what is lost
// there is not a fault.
TImage WithHiddenColours(TImage original, const TImage& decoded, const std::vector<uint8_t>& alpha) {
  original.RemoveAlpha();
  for (int y = 0; y < original.Height(); ++y)
    for (int x = 0; x < original.Width(); ++x)
      if (!alpha.empty() && alpha[size_t(y) * original.Width() + x] == 0)
        original.SetPixelColor(x, y, decoded.PixelColor(x, y));
  return original;
}

int ColourCount(const TImage& image) {
  std::set<uint32_t> colours;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) colours.insert(image.PixelColor(x, y));
  return static_cast<int>(colours.size());
}

}  // namespace

TEST(GifWrite, ImageMagickReadsWhatWeWrote) {
  struct TCase {
    const char* Name;
    TImage Image;
    bool Exact;  // colours kept exactly; otherwise quantised to 256
  } cases[] = {
      {"two-colours", WithColours(2), true},
      {"200-colours", WithColours(200), true},
      {"256-colours", WithColours(256), true},
      {"257-colours", WithColours(257), false},
      {"photo", MakePhotoLikeImage(97, 61), false},
      {"bilevel", MakeBilevel(37, 23), true},
      {"bilevel-with-holes", WithHoles(MakeBilevel(37, 23)), true},
      {"255-colours-with-holes", WithHoles(WithColours(255)), true},
      // No room left for the transparent entry: quantised, the holes kept.
      {"256-colours-with-holes", WithHoles(WithColours(256)), false},
      {"photo-with-holes", WithHoles(MakePhotoLikeImage(97, 61)), false},
      {"opaque-alpha-plane", WithColours(20), true},
  };
  cases[10].Image.AddAlpha(200);
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Gif, c.Image, TIOParams());
    const TImage decoded = Decode(bytes);
    EXPECT_EQ(c.Image.PixelFormat() == TPixelFormat::Bit1 && !c.Image.HasAlpha()
                  ? TPixelFormat::Bit1 : TPixelFormat::Rgb24,
              decoded.PixelFormat());

    // Alpha 0 becomes the transparent colour, every other alpha value shows the pixel.
    bool anyHole = false;
    std::vector<uint8_t> wantAlpha;
    if (c.Image.HasAlpha())
      for (uint8_t a : AlphaPlane(c.Image)) {
        wantAlpha.push_back(a == 0 ? 0 : 255);
        anyHole = anyHole || a == 0;
      }
    ASSERT_EQ(anyHole, decoded.HasAlpha());
    if (anyHole) {
      EXPECT_EQ(wantAlpha, AlphaPlane(decoded));
    }
    const std::vector<uint8_t>* shown = anyHole ? &wantAlpha : nullptr;
    if (c.Exact) {
      EXPECT_EQ(0, MaxChannelDifference(c.Image, decoded, shown));
    } else {
      EXPECT_LE(ColourCount(decoded), 256);
      EXPECT_GE(Psnr(WithHiddenColours(c.Image, decoded, wantAlpha), decoded), 30.0);
    }

    const std::string path = dir.File(std::string(c.Name) + ".gif");
    WriteBytes(path, bytes);
    std::vector<uint8_t> alpha;
    const TImage magick = DecodeWithImageMagick(path, &alpha);
    EXPECT_EQ(0, MaxChannelDifference(decoded, magick, shown));
    EXPECT_EQ(anyHole ? wantAlpha : std::vector<uint8_t>(alpha.size(), 255), alpha);
  }
}

TEST(GifWrite, RefusesSidesBeyondTheFormat) {
  EXPECT_THROW(EncodeImage(TFileTypeId::Gif, TImage(65536, 1), TIOParams()), TImageError);
  EXPECT_NO_THROW(EncodeImage(TFileTypeId::Gif, TImage(65535, 1), TIOParams()));
}
