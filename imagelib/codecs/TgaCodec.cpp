// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Truevision Targa: raw and run-length encoded true-colour, grey and colour-mapped images.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kTgaFooterBytes = 26;
constexpr char kTgaFooterSignature[] = "TRUEVISION-XFILE.";  // with its '\0': 18 bytes
constexpr int kMaxRlePacketPixels = 128;
constexpr uint8_t kTgaTopDown = 0x20;

enum TTgaImageType : uint8_t {
  kTgaColorMapped = 1,
  kTgaTrueColor = 2,
  kTgaGrey = 3,
  kTgaRleColorMapped = 9,
  kTgaRleTrueColor = 10,
  kTgaRleGrey = 11,
};

struct TTgaHeader {
  uint8_t IdLength = 0;
  uint8_t ColorMapType = 0;
  uint8_t ImageType = 0;
  uint16_t ColorMapFirst = 0;
  uint16_t ColorMapLength = 0;
  uint8_t ColorMapEntryBits = 0;
  uint16_t XOrigin = 0;
  uint16_t YOrigin = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PixelBits = 0;
  uint8_t Descriptor = 0;  // bits 0-3 attribute (alpha) bits, 4 right-to-left, 5 top-down

  int AlphaBits() const { return Descriptor & 0x0F; }
  bool RightToLeft() const { return Descriptor & 0x10; }
  bool TopDown() const { return Descriptor & kTgaTopDown; }
  bool IsRle() const { return ImageType >= kTgaRleColorMapped; }
  int BaseType() const { return ImageType & 3; }
};

uint16_t U16LEAt(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

TTgaHeader ParseTgaHeader(std::span<const uint8_t> b) {
  TTgaHeader h;
  h.IdLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.ColorMapFirst = U16LEAt(b, 3);
  h.ColorMapLength = U16LEAt(b, 5);
  h.ColorMapEntryBits = b[7];
  h.XOrigin = U16LEAt(b, 8);
  h.YOrigin = U16LEAt(b, 10);
  h.Width = U16LEAt(b, 12);
  h.Height = U16LEAt(b, 14);
  h.PixelBits = b[16];
  h.Descriptor = b[17];
  return h;
}

bool IsTrueColorDepth(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The layouts we read. Detection asks the same, so that it claims only files we can open.
bool IsSupportedLayout(const TTgaHeader& h) {
  if (h.ColorMapType > 1 || (h.Descriptor & 0xC0) != 0) return false;
  switch (h.ImageType) {
    case kTgaColorMapped:
    case kTgaRleColorMapped:
      return h.ColorMapType == 1 && h.PixelBits == 8 && h.ColorMapLength > 0 &&
             IsTrueColorDepth(h.ColorMapEntryBits);
    case kTgaTrueColor:
    case kTgaRleTrueColor:
      return IsTrueColorDepth(h.PixelBits);
    case kTgaGrey:
    case kTgaRleGrey:
      return h.PixelBits == 8;
    default:
      return false;
  }
}

// Targa has no signature. A header is claimed only when every field is one we read and a
// colour map is declared exactly when the type uses one; loading falls back to the extension
// for anything less regular.
bool DetectTga(std::span<const uint8_t> head) {
  if (head.size() < kTgaHeaderBytes) return false;
  const TTgaHeader h = ParseTgaHeader(head);
  if (!IsSupportedLayout(h) || h.Width == 0 || h.Height == 0) return false;
  return h.ColorMapType == 1 ||
         (h.ColorMapFirst == 0 && h.ColorMapLength == 0 && h.ColorMapEntryBits == 0);
}

struct TBgra {
  uint8_t B = 0, G = 0, R = 0, A = 255;
};

// 5-bit channels scaled to 8 bits with rounding.
uint8_t Scale5To8(unsigned v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }

// One stored pixel or colour-map entry; the 15/16-bit ones are little-endian 1-5-5-5.
TBgra DecodeTgaColor(const uint8_t* p, int bits) {
  TBgra c;
  switch (bits) {
    case 8:
      c.B = c.G = c.R = p[0];
      break;
    case 15:
    case 16: {
      const unsigned v = p[0] | (p[1] << 8);
      c.B = Scale5To8(v & 0x1F);
      c.G = Scale5To8((v >> 5) & 0x1F);
      c.R = Scale5To8((v >> 10) & 0x1F);
      break;
    }
    case 24:
      c.B = p[0];
      c.G = p[1];
      c.R = p[2];
      break;
    case 32:
      c.B = p[0];
      c.G = p[1];
      c.R = p[2];
      c.A = p[3];
      break;
  }
  return c;
}

int BytesPerTgaValue(int bits) { return (bits + 7) / 8; }

std::vector<TBgra> ReadTgaColorMap(TByteSource& source, const TTgaHeader& h, bool useAlpha) {
  const int entryBytes = BytesPerTgaValue(h.ColorMapEntryBits);
  auto bytes = source.Take(static_cast<size_t>(h.ColorMapLength) * entryBytes);
  std::vector<TBgra> map(h.ColorMapLength);
  for (size_t i = 0; i < map.size(); ++i) {
    map[i] = DecodeTgaColor(bytes.data() + i * entryBytes, h.ColorMapEntryBits);
    if (!useAlpha) map[i].A = 255;
  }
  return map;
}

// A colour map of exactly black and white without transparency: the image is two-colour.
// Returns the index that means white, or -1.
int WhiteIndexOfTwoColourMap(const TTgaHeader& h, const std::vector<TBgra>& map) {
  if (map.size() != 2) return -1;
  auto is = [](const TBgra& c, uint8_t v) { return c.B == v && c.G == v && c.R == v && c.A == 255; };
  if (is(map[0], 0) && is(map[1], 255)) return h.ColorMapFirst + 1;
  if (is(map[0], 255) && is(map[1], 0)) return h.ColorMapFirst;
  return -1;
}

// Puts decoded pixels, which arrive in file order, at their place in the image.
class TTgaPlacer {
public:
  TTgaPlacer(const TTgaHeader& h, TImage& image, int whiteIndex)
      : Width(h.Width), Height(h.Height), RightToLeft(h.RightToLeft()), TopDown(h.TopDown()),
        WhiteIndex(whiteIndex), Image(image) {}

  uint64_t Remaining() const { return static_cast<uint64_t>(Width) * Height - Count; }

  void Put(const TBgra& c, unsigned index) {
    const int fileRow = static_cast<int>(Count / Width);
    const int fileCol = static_cast<int>(Count % Width);
    ++Count;
    const int y = TopDown ? fileRow : Height - 1 - fileRow;
    const int x = RightToLeft ? Width - 1 - fileCol : fileCol;
    if (WhiteIndex >= 0) {
      if (static_cast<int>(index) == WhiteIndex)
        Image.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      return;
    }
    uint8_t* p = Image.Row(y) + static_cast<size_t>(x) * 3;
    p[0] = c.B;
    p[1] = c.G;
    p[2] = c.R;
    if (Image.HasAlpha()) Image.AlphaRow(y)[x] = c.A;
  }

private:
  int Width, Height;
  bool RightToLeft, TopDown;
  int WhiteIndex;
  TImage& Image;
  uint64_t Count = 0;
};

// Turns the stored value of one pixel into its colour, through the colour map if there is one.
class TTgaPixelDecoder {
public:
  TTgaPixelDecoder(const TTgaHeader& h, const std::vector<TBgra>& map, bool useAlpha)
      : Bits(h.PixelBits), Mapped(h.BaseType() == kTgaColorMapped), MapFirst(h.ColorMapFirst),
        Map(map), UseAlpha(useAlpha) {}

  int Bytes() const { return BytesPerTgaValue(Bits); }

  TBgra Decode(const uint8_t* p, unsigned& index) const {
    if (!Mapped) {
      index = 0;
      TBgra c = DecodeTgaColor(p, Bits);
      if (!UseAlpha) c.A = 255;
      return c;
    }
    index = p[0];
    if (index < MapFirst || index - MapFirst >= Map.size())
      throw TImageError("a TGA pixel refers to a colour outside the colour map");
    return Map[index - MapFirst];
  }

private:
  int Bits;
  bool Mapped;
  unsigned MapFirst;
  const std::vector<TBgra>& Map;
  bool UseAlpha;
};

void ReadTgaRaw(TByteSource& source, const TTgaPixelDecoder& decoder, TTgaPlacer& placer) {
  const int bytes = decoder.Bytes();
  auto data = source.Take(placer.Remaining() * bytes);
  unsigned index = 0;
  for (const uint8_t* p = data.data(); placer.Remaining() > 0; p += bytes) {
    const TBgra c = decoder.Decode(p, index);
    placer.Put(c, index);
  }
}

// Packets may run on from one row into the next, as older writers made them; a packet that
// runs past the last pixel is damage.
void ReadTgaRle(TByteSource& source, const TTgaPixelDecoder& decoder, TTgaPlacer& placer) {
  const int bytes = decoder.Bytes();
  unsigned index = 0;
  while (placer.Remaining() > 0) {
    const uint8_t packet = source.U8();
    const unsigned count = (packet & 0x7F) + 1u;
    if (count > placer.Remaining()) throw TImageError("a TGA run-length packet runs past the image");
    if (packet & 0x80) {
      const TBgra c = decoder.Decode(source.Take(bytes).data(), index);
      for (unsigned i = 0; i < count; ++i) placer.Put(c, index);
    } else {
      auto data = source.Take(static_cast<size_t>(count) * bytes);
      for (unsigned i = 0; i < count; ++i) {
        const TBgra c = decoder.Decode(data.data() + i * bytes, index);
        placer.Put(c, index);
      }
    }
  }
}

void RemoveAlphaIfOpaque(TImage& image) {
  if (!image.HasAlpha()) return;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* a = image.AlphaRow(y);
    if (!std::all_of(a, a + image.Width(), [](uint8_t v) { return v == 255; })) return;
  }
  image.RemoveAlpha();
}

// The most pixels one byte of the file can give: a run-length packet of a header byte and one
// value repeats it up to 128 times; raw pixels take all their bytes.
double TgaPixelsPerByte(const TTgaHeader& h) {
  const int bytes = BytesPerTgaValue(h.PixelBits);
  return h.IsRle() ? double(kMaxRlePacketPixels) / (1 + bytes) : 1.0 / bytes;
}

// The fewest bytes the pixel data can take: a tiny file declaring a huge image is refused
// before the image is allocated.
uint64_t MinimumTgaDataBytes(const TTgaHeader& h) {
  const uint64_t pixels = static_cast<uint64_t>(h.Width) * h.Height;
  const int bytes = BytesPerTgaValue(h.PixelBits);
  if (!h.IsRle()) return pixels * bytes;
  return (pixels + kMaxRlePacketPixels - 1) / kMaxRlePacketPixels * (1 + bytes);
}

void ReadTgaFile(TByteSource& source, TImage& image) {
  const TTgaHeader h = ParseTgaHeader(source.Take(kTgaHeaderBytes));
  if (!IsSupportedLayout(h)) throw TImageError("unsupported kind of TGA file");
  CheckImageSize("TGA", h.Width, h.Height);
  CheckDeclaredPixels("TGA", h.Width, h.Height, source.Size(), TgaPixelsPerByte(h));
  source.Skip(h.IdLength);
  const bool mapped = h.BaseType() == kTgaColorMapped;
  // Only 32-bit values carry an alpha byte worth reading; the attribute bits say it is alpha.
  const int valueBits = mapped ? h.ColorMapEntryBits : h.PixelBits;
  const bool useAlpha = valueBits == 32 && h.AlphaBits() > 0;
  std::vector<TBgra> map;
  if (h.ColorMapType == 1) map = ReadTgaColorMap(source, h, useAlpha && mapped);
  if (MinimumTgaDataBytes(h) > source.Remaining()) throw TImageError("the TGA file is truncated");

  const int whiteIndex = mapped ? WhiteIndexOfTwoColourMap(h, map) : -1;
  TImage out(h.Width, h.Height, whiteIndex >= 0 ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  if (useAlpha) out.AddAlpha(255);
  TTgaPixelDecoder decoder(h, map, useAlpha);
  TTgaPlacer placer(h, out, whiteIndex);
  if (h.IsRle())
    ReadTgaRle(source, decoder, placer);
  else
    ReadTgaRaw(source, decoder, placer);

  RemoveAlphaIfOpaque(out);
  image = std::move(out);
}

void ReadTga(TByteSource& source, TImage& image, TIOParams&) {
  ReadNamingTruncation("TGA", [&] { ReadTgaFile(source, image); });
}

void PutU16LE(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// One row of pixels of bytesPerPixel bytes each in run-length packets. Packets end with the
// row, as readers of Targa 2.0 expect.
void EncodeTgaRow(const uint8_t* row, int width, size_t bytesPerPixel, std::vector<uint8_t>& out) {
  auto same = [row, bytesPerPixel](int a, int b) {
    return std::memcmp(row + bytesPerPixel * a, row + bytesPerPixel * b, bytesPerPixel) == 0;
  };
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < kMaxRlePacketPixels && same(x, x + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), row + bytesPerPixel * x, row + bytesPerPixel * (x + 1));
      x += run;
      continue;
    }
    // Literal pixels up to the next pair of equal ones.
    int count = 1;
    while (x + count < width && count < kMaxRlePacketPixels &&
           !(x + count + 1 < width && same(x + count, x + count + 1)))
      ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), row + bytesPerPixel * x, row + bytesPerPixel * (x + count));
    x += count;
  }
}

// 24-bit (32-bit with 8 alpha bits when the image has an alpha plane), run-length encoded, with the Targa 2.0 footer (no extension area) so that readers know
// the file for what it is. Top row first: ImageMagick 6 reads bottom-up files upside down (it
// only tags their orientation) and writes top-down files itself; every reader that honours the
// origin bit reads them upright.
void WriteTga(const TImage& image, const TIOParams&, TByteSink& sink) {
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF)
    throw TImageError("TGA files hold at most 65535 × 65535 pixels");
  TImage converted;
  const TImage* source = &image;
  if (image.PixelFormat() != TPixelFormat::Rgb24) {
    converted = image;
    converted.ConvertTo24Bit();
    source = &converted;
  }
  std::vector<uint8_t> out(kTgaHeaderBytes, 0);
  out[2] = kTgaRleTrueColor;
  out[12] = static_cast<uint8_t>(image.Width());
  out[13] = static_cast<uint8_t>(image.Width() >> 8);
  out[14] = static_cast<uint8_t>(image.Height());
  out[15] = static_cast<uint8_t>(image.Height() >> 8);
  const bool withAlpha = source->HasAlpha();
  out[16] = withAlpha ? 32 : 24;
  out[17] = static_cast<uint8_t>(kTgaTopDown | (withAlpha ? 8 : 0));
  out.reserve(kTgaHeaderBytes + source->Data().size() + source->Data().size() / 64 + 64);
  std::vector<uint8_t> bgra(withAlpha ? static_cast<size_t>(image.Width()) * 4 : 0);
  for (int y = 0; y < image.Height(); ++y) {
    if (!withAlpha) {
      EncodeTgaRow(source->Row(y), image.Width(), 3, out);
      continue;
    }
    const uint8_t* bgr = source->Row(y);
    const uint8_t* alpha = source->AlphaRow(y);
    for (int x = 0; x < image.Width(); ++x) {
      std::memcpy(&bgra[static_cast<size_t>(x) * 4], bgr + static_cast<size_t>(x) * 3, 3);
      bgra[static_cast<size_t>(x) * 4 + 3] = alpha[x];
    }
    EncodeTgaRow(bgra.data(), image.Width(), 4, out);
  }
  for (int i = 0; i < 2; ++i) {
    PutU16LE(out, 0);  // no extension area, no developer directory
    PutU16LE(out, 0);
  }
  out.insert(out.end(), kTgaFooterSignature, kTgaFooterSignature + sizeof kTgaFooterSignature);
  static_assert(sizeof kTgaFooterSignature + 8 == kTgaFooterBytes);
  sink.Write(out.data(), out.size());
}

}  // namespace

const TCodec kTgaCodec{DetectTga, ReadTga, WriteTga};
