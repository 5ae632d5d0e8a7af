// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/Resolution.h"
#include "imagelib/codecs/Codecs.h"
#include "imagelib/codecs/Dib.h"

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitFields = 6;

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV2HeaderSize = 52;  // with the colour masks
constexpr uint32_t kV3HeaderSize = 56;  // with the alpha mask too
constexpr uint32_t kV5HeaderSize = 124;
constexpr size_t kFileHeaderSize = 14;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"


// The most pixels one byte of RLE4 or RLE8 data can give: a two-byte code repeats a colour
// (or a pair of colours) up to 255 times. End-of-line, delta and end-of-bitmap codes give
// nothing here: the pixels they skip are never encoded, so a stream that skips most of its
// picture is held to what its runs can fill plus the fixed slack. Without that, two bytes
// that end the bitmap at once would buy any picture up to the pixel limit.
constexpr double kRlePixelsPerByte = 255.0 / 2;

struct TBmpFileHeader {
  uint16_t Type = 0;
  uint32_t FileSize = 0;
  uint32_t Reserved = 0;
  uint32_t PixelOffset = 0;  // from the start of the file
};

// BITMAPCOREHEADER, BITMAPINFOHEADER and its longer successors, and the OS/2 2.x header, read
// into one shape. Fields a shorter header lacks stay zero.
struct TDibHeader {
  uint32_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // negative: the rows are stored top-down
  uint16_t Planes = 1;
  uint16_t BitCount = 0;
  uint32_t Compression = kBiRgb;
  uint32_t ImageSize = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ColorsUsed = 0;
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;
  uint32_t AlphaMask = 0;
  bool Core = false;  // palette entries of three bytes
  size_t End = 0;     // first byte after the header and any masks that follow it
};

[[noreturn]] void ThrowTruncated(std::string_view format) {
  throw TImageError("the " + std::string(format) + " file is truncated");
}

// OS/2 2.x headers share the first fields of BITMAPINFOHEADER but give compression values 3
// and 4 other meanings.
bool IsOs2Header(uint32_t size) {
  return size >= 16 && size <= 64 && size != kInfoHeaderSize && size != kV2HeaderSize &&
         size != kV3HeaderSize;
}

bool IsKnownHeaderSize(uint32_t size) {
  return size == kCoreHeaderSize || (size >= 16 && size <= 64) || size == 108 ||
         size == kV5HeaderSize;
}

uint32_t U32At(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TDibHeader ParseDibHeader(TByteSource& in, std::string_view format) {
  TDibHeader h;
  h.HeaderSize = in.U32LE();
  if (h.HeaderSize == kCoreHeaderSize) {
    h.Core = true;
    h.Width = in.U16LE();
    h.Height = in.U16LE();
    h.Planes = in.U16LE();
    h.BitCount = in.U16LE();
    h.End = in.Position();
    return h;
  }
  if (!IsKnownHeaderSize(h.HeaderSize))
    throw TImageError("unsupported " + std::string(format) + " header size " +
                      std::to_string(h.HeaderSize));
  std::array<uint8_t, kV5HeaderSize> raw{};
  const auto body = in.Take(h.HeaderSize - 4);
  std::copy_n(body.begin(), std::min<size_t>(body.size(), raw.size() - 4), raw.begin() + 4);
  TByteSource fields(raw);
  fields.Skip(4);
  h.Width = static_cast<int32_t>(fields.U32LE());
  h.Height = static_cast<int32_t>(fields.U32LE());
  h.Planes = fields.U16LE();
  h.BitCount = fields.U16LE();
  h.Compression = fields.U32LE();
  h.ImageSize = fields.U32LE();
  h.XPelsPerMeter = static_cast<int32_t>(fields.U32LE());
  h.YPelsPerMeter = static_cast<int32_t>(fields.U32LE());
  h.ColorsUsed = fields.U32LE();
  if (IsOs2Header(h.HeaderSize)) {
    if (h.Compression == kBiBitFields || h.Compression == kBiJpeg)
      throw TImageError("unsupported OS/2 " + std::string(format) + " compression");
  } else if (h.HeaderSize >= kV2HeaderSize) {
    h.RedMask = U32At(&raw[40]);
    h.GreenMask = U32At(&raw[44]);
    h.BlueMask = U32At(&raw[48]);
    if (h.HeaderSize >= kV3HeaderSize) h.AlphaMask = U32At(&raw[52]);
  } else if (h.Compression == kBiBitFields || h.Compression == kBiAlphaBitFields) {
    h.RedMask = in.U32LE();
    h.GreenMask = in.U32LE();
    h.BlueMask = in.U32LE();
    if (h.Compression == kBiAlphaBitFields) h.AlphaMask = in.U32LE();
  }
  h.End = in.Position();
  return h;
}

void CheckLayout(const TDibHeader& h, std::string_view format) {
  const std::string name(format);
  const uint16_t bits = h.BitCount;
  switch (h.Compression) {
    case kBiRgb:
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
          bits != 32)
        throw TImageError("unsupported " + name + " bit depth " + std::to_string(bits));
      break;
    case kBiRle8:
      if (bits != 8) throw TImageError(name + " RLE8 compression needs 8 bits per pixel");
      break;
    case kBiRle4:
      if (bits != 4) throw TImageError(name + " RLE4 compression needs 4 bits per pixel");
      break;
    case kBiBitFields:
    case kBiAlphaBitFields:
      if (bits != 16 && bits != 32)
        throw TImageError(name + " bit-field masks need 16 or 32 bits per pixel");
      break;
    case kBiJpeg:
    case kBiPng:
      throw TImageError(name + " bitmaps with JPEG or PNG data inside are not supported");
    default:
      throw TImageError("unsupported " + name + " compression " + std::to_string(h.Compression));
  }
}

// One colour channel of a 16- or 32-bit pixel: where its bits are and how to scale them to 8.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  std::vector<uint8_t> Table;  // value to 8 bits, for channels of up to 16 bits

  uint8_t Of(uint32_t pixel) const {
    if (Mask == 0) return 0;
    const uint32_t v = (pixel & Mask) >> Shift;
    if (!Table.empty()) return Table[v];
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + Max / 2) / Max);
  }
};

TChannel MakeChannel(uint32_t mask, int bitCount, std::string_view format) {
  TChannel c;
  if (mask == 0) return c;
  if (bitCount < 32 && (mask >> bitCount) != 0)
    throw TImageError("a " + std::string(format) + " colour mask reaches beyond the pixel");
  c.Mask = mask;
  c.Shift = std::countr_zero(mask);
  c.Max = mask >> c.Shift;
  if ((c.Max & (c.Max + 1)) != 0)
    throw TImageError("unsupported " + std::string(format) + " colour mask (not contiguous)");
  if (c.Max <= 0xFFFF) {
    c.Table.resize(c.Max + 1);
    for (uint32_t v = 0; v <= c.Max; ++v)
      c.Table[v] = static_cast<uint8_t>((v * 255 + c.Max / 2) / c.Max);
  }
  return c;
}

struct TPalette {
  std::array<std::array<uint8_t, 3>, 256> Bgr{};  // missing entries stay black
  size_t Count = 0;

  // Index of white when the palette is exactly black and white, else -1.
  int WhiteIndexOfTwoColours() const {
    if (Count != 2) return -1;
    auto is = [](const std::array<uint8_t, 3>& e, uint8_t v) {
      return e[0] == v && e[1] == v && e[2] == v;
    };
    if (is(Bgr[0], 0) && is(Bgr[1], 255)) return 1;
    if (is(Bgr[0], 255) && is(Bgr[1], 0)) return 0;
    return -1;
  }
};

// The stored layout after the header: palette, where the rows start.
struct TDibLayout {
  TPalette Palette;
  size_t PixelStart = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // of the picture
  bool TopDown = false;
  uint64_t Stride = 0;
};

TDibLayout ReadLayout(std::span<const uint8_t> dib, const TDibHeader& h, size_t pixelOffset,
                      const TDibOrigin& origin) {
  TDibLayout l;
  if (h.Width <= 0 || h.Height == 0)
    throw TImageError("invalid " + std::string(origin.Format) + " image size");
  l.Width = h.Width;
  l.TopDown = h.Height < 0;
  l.Height = l.TopDown ? -h.Height : h.Height;
  if (origin.IconEntry) l.Height /= 2;
  CheckImageSize(origin.Format, l.Width, l.Height);
  const bool rle = h.Compression == kBiRle8 || h.Compression == kBiRle4;
  CheckDeclaredPixels(origin.Format, l.Width, l.Height, origin.FileBytes,
                      rle ? kRlePixelsPerByte : 8.0 / h.BitCount);
  l.Stride = (static_cast<uint64_t>(l.Width) * h.BitCount + 31) / 32 * 4;

  const size_t entrySize = h.Core ? 3 : 4;
  uint64_t declared = h.ColorsUsed;
  if (declared == 0 && h.BitCount <= 8) declared = uint64_t(1) << h.BitCount;
  const bool offsetGiven = pixelOffset >= h.End;
  uint64_t paletteEnd = h.End + declared * entrySize;
  if (offsetGiven) {
    if (pixelOffset > dib.size()) ThrowTruncated(origin.Format);
    paletteEnd = std::min<uint64_t>(paletteEnd, pixelOffset);
    l.PixelStart = pixelOffset;
  } else {
    if (paletteEnd > dib.size()) ThrowTruncated(origin.Format);
    l.PixelStart = static_cast<size_t>(paletteEnd);
  }
  if (h.BitCount <= 8) {
    const size_t count = std::min<uint64_t>({declared, (paletteEnd - h.End) / entrySize, 256});
    if (h.End + count * entrySize > dib.size()) ThrowTruncated(origin.Format);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = dib.data() + h.End + i * entrySize;
      l.Palette.Bgr[i] = {e[0], e[1], e[2]};
    }
    l.Palette.Count = count;
  }
  return l;
}

// Pixel rows (uncompressed, or RLE expanded to one byte per pixel) to the image.
struct TRowSource {
  const uint8_t* Data = nullptr;
  uint64_t Stride = 0;
  int BitCount = 0;
};

inline unsigned IndexAt(const uint8_t* row, int bits, int64_t x) {
  if (bits == 8) return row[x];
  const uint64_t bit = static_cast<uint64_t>(x) * bits;
  return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

void IndexedRowToBgr(const uint8_t* src, int bits, int64_t width, const TPalette& palette,
                     uint8_t* dst) {
  for (int64_t x = 0; x < width; ++x, dst += 3) {
    const auto& e = palette.Bgr[IndexAt(src, bits, x)];
    dst[0] = e[0];
    dst[1] = e[1];
    dst[2] = e[2];
  }
}

void IndexedRowToBits(const uint8_t* src, int bits, int64_t width, unsigned whiteIndex,
                      uint8_t* dst) {
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  std::memset(dst, 0, bytes);
  for (int64_t x = 0; x < width; ++x)
    if (IndexAt(src, bits, x) == whiteIndex) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

struct TMaskedFormat {
  TChannel Red, Green, Blue, Alpha;
  int BytesPerPixel = 4;
};

// Returns whether some pixel has an alpha value other than zero.
bool MaskedRowToBgr(const uint8_t* src, const TMaskedFormat& f, int64_t width, uint8_t* dst,
                    uint8_t* alpha) {
  bool anyAlpha = false;
  for (int64_t x = 0; x < width; ++x, src += f.BytesPerPixel, dst += 3) {
    const uint32_t pixel = f.BytesPerPixel == 2 ? (src[0] | (src[1] << 8)) : U32At(src);
    dst[0] = f.Blue.Of(pixel);
    dst[1] = f.Green.Of(pixel);
    dst[2] = f.Red.Of(pixel);
    if (f.Alpha.Mask) {
      alpha[x] = f.Alpha.Of(pixel);
      anyAlpha = anyAlpha || alpha[x] != 0;
    }
  }
  return anyAlpha;
}

TMaskedFormat MaskedFormatOf(const TDibHeader& h, std::string_view format) {
  TMaskedFormat f;
  f.BytesPerPixel = h.BitCount / 8;
  uint32_t red = h.RedMask, green = h.GreenMask, blue = h.BlueMask, alpha = h.AlphaMask;
  const bool bitFields = h.Compression == kBiBitFields || h.Compression == kBiAlphaBitFields;
  if (!bitFields) {
    if (h.BitCount == 16) {
      red = 0x7C00, green = 0x03E0, blue = 0x001F;
      alpha = 0;
    } else {
      red = 0xFF0000, green = 0xFF00, blue = 0xFF;
      // The fourth byte of plain 32-bit pixels is alpha when a header names it or when it is
      // used at all; files that leave it zero are opaque.
      if (alpha == 0) alpha = 0xFF000000u;
    }
  }
  f.Red = MakeChannel(red, h.BitCount, format);
  f.Green = MakeChannel(green, h.BitCount, format);
  f.Blue = MakeChannel(blue, h.BitCount, format);
  f.Alpha = MakeChannel(alpha, h.BitCount, format);
  return f;
}

struct TRleRows {
  std::vector<uint8_t> Indices;  // one per pixel, rows in stored order
  bool Dropped = false;          // some codes reached past the end of a stored row
};

// Expands RLE8 or RLE4 data to one palette index per pixel. Pixels the data skips keep index
// 0; whatever falls outside the picture is dropped. Runs into a row's padding to whole 32-bit
// words are a habit of some writers; runs past it are damage, and said so.
TRleRows ExpandRle(std::span<const uint8_t> data, int64_t width, int64_t height, bool rle4,
                   std::string_view format) {
  TRleRows rows;
  rows.Indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  std::vector<uint8_t>& out = rows.Indices;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  const uint64_t perWord = rle4 ? 8 : 4;
  const uint64_t paddedWidth = (w + perWord - 1) / perWord * perWord;
  uint64_t x = 0, y = 0;
  size_t pos = 0;
  auto put = [&](uint8_t index) {
    if (x < w && y < h) out[y * w + x] = index;
    ++x;
  };
  while (y < h) {
    if (data.size() - pos < 2) ThrowTruncated(format);
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      rows.Dropped = rows.Dropped || x + count > paddedWidth;
      const uint64_t n = x < w ? std::min<uint64_t>(count, w - x) : 0;
      for (uint64_t i = 0; i < n; ++i)
        put(rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      x += count - n;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (data.size() - pos < 2) ThrowTruncated(format);
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {  // literal run, padded to a whole word
      const size_t bytes = rle4 ? (value + 1u) / 2 : value;
      const size_t padded = bytes + (bytes & 1);
      if (data.size() - pos < padded) ThrowTruncated(format);
      const uint8_t* p = data.data() + pos;
      rows.Dropped = rows.Dropped || x + value > paddedWidth;
      for (unsigned i = 0; i < value; ++i) {
        if (x >= w) {
          x += value - i;
          break;
        }
        put(rle4 ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
      }
      pos += padded;
    }
  }
  return rows;
}

// An icon's AND mask: one bit per pixel, 1 where the icon is transparent.
struct TIconMask {
  const uint8_t* Data = nullptr;
  uint64_t Stride = 0;
  bool AnyTransparent = false;
  bool CutShort = false;  // begun but not all there: damage, unlike a mask left out
};

TIconMask FindIconMask(std::span<const uint8_t> dib, const TDibLayout& l, uint64_t pixelBytes) {
  TIconMask mask;
  mask.Stride = (static_cast<uint64_t>(l.Width) + 31) / 32 * 4;
  const uint64_t maskStart = l.PixelStart + pixelBytes;
  const uint64_t maskBytes = mask.Stride * static_cast<uint64_t>(l.Height);
  // Some writers leave the mask out; the icon is then opaque.
  if (maskStart + maskBytes > dib.size()) {
    mask.CutShort = maskStart < dib.size();
    return mask;
  }
  mask.Data = dib.data() + maskStart;
  const size_t rowBytes = (static_cast<size_t>(l.Width) + 7) / 8;
  const uint8_t lastBits = static_cast<uint8_t>(0xFF00 >> (((l.Width - 1) & 7) + 1));
  for (int64_t y = 0; y < l.Height && !mask.AnyTransparent; ++y) {
    const uint8_t* row = mask.Data + y * mask.Stride;
    for (size_t i = 0; i + 1 < rowBytes && !mask.AnyTransparent; ++i)
      mask.AnyTransparent = row[i] != 0;
    mask.AnyTransparent = mask.AnyTransparent || (row[rowBytes - 1] & lastBits) != 0;
  }
  return mask;
}

// Whether some pixel of a row refers to a colour the palette does not have.
bool RowLeavesPalette(const uint8_t* src, int bits, int64_t width, size_t paletteCount) {
  if (paletteCount >= (size_t(1) << bits)) return false;
  for (int64_t x = 0; x < width; ++x)
    if (IndexAt(src, bits, x) >= paletteCount) return true;
  return false;
}

// Returns whether some pixel referred to a colour outside the palette; such pixels are black.
bool DecodeRows(const TDibHeader& h, const TDibLayout& l, const TRowSource& rows,
                const TIconMask& mask, std::string_view format, TImage& out) {
  const int bits = rows.BitCount;
  const int whiteIndex = bits <= 8 ? l.Palette.WhiteIndexOfTwoColours() : -1;
  const bool twoColour = whiteIndex >= 0 && !mask.AnyTransparent;
  const bool masked = bits == 16 || bits == 32;
  TMaskedFormat masks;
  if (masked) masks = MaskedFormatOf(h, format);

  TImage image(static_cast<int>(l.Width), static_cast<int>(l.Height),
               twoColour ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  const bool pixelAlpha = masked && masks.Alpha.Mask;
  if (pixelAlpha || mask.AnyTransparent) image.AddAlpha(255);
  bool anyAlpha = false, outOfPalette = false;
  for (int64_t stored = 0; stored < l.Height; ++stored) {
    const int y = static_cast<int>(l.TopDown ? stored : l.Height - 1 - stored);
    const uint8_t* src = rows.Data + stored * rows.Stride;
    uint8_t* dst = image.Row(y);
    if (bits <= 8 && !outOfPalette) outOfPalette = RowLeavesPalette(src, bits, l.Width, l.Palette.Count);
    if (twoColour) {
      IndexedRowToBits(src, bits, l.Width, static_cast<unsigned>(whiteIndex), dst);
    } else if (bits <= 8) {
      IndexedRowToBgr(src, bits, l.Width, l.Palette, dst);
    } else if (bits == 24) {
      std::memcpy(dst, src, static_cast<size_t>(l.Width) * 3);
    } else {
      anyAlpha = MaskedRowToBgr(src, masks, l.Width, dst, pixelAlpha ? image.AlphaRow(y) : nullptr) ||
                 anyAlpha;
    }
  }

  // Pixel alpha that is zero everywhere was never meant as alpha; then the mask decides.
  if (pixelAlpha && !anyAlpha) image.AddAlpha(255);
  if (image.HasAlpha() && (!pixelAlpha || !anyAlpha) && mask.AnyTransparent) {
    for (int64_t stored = 0; stored < l.Height; ++stored) {
      const int y = static_cast<int>(l.TopDown ? stored : l.Height - 1 - stored);
      const uint8_t* m = mask.Data + stored * mask.Stride;
      uint8_t* alpha = image.AlphaRow(y);
      for (int64_t x = 0; x < l.Width; ++x)
        if (m[x >> 3] & (0x80 >> (x & 7))) alpha[x] = 0;
    }
  }
  if (image.HasAlpha()) {
    bool opaque = true;
    for (int y = 0; y < image.Height() && opaque; ++y) {
      const uint8_t* a = image.AlphaRow(y);
      opaque = std::all_of(a, a + image.Width(), [](uint8_t v) { return v == 255; });
    }
    if (opaque) image.RemoveAlpha();
  }
  out = std::move(image);
  return outOfPalette;
}

}  // namespace

void ReadDib(std::span<const uint8_t> dib, size_t pixelOffset, const TDibOrigin& origin,
             TImage& image, TIOParams* params) {
  TByteSource in(dib);
  const TDibHeader h = ParseDibHeader(in, origin.Format);
  CheckLayout(h, origin.Format);
  const TDibLayout l = ReadLayout(dib, h, pixelOffset, origin);
  const auto data = dib.subspan(l.PixelStart);

  TRleRows expanded;
  TRowSource rows{data.data(), l.Stride, h.BitCount};
  uint64_t pixelBytes = 0;
  if (h.Compression == kBiRle8 || h.Compression == kBiRle4) {
    // Stored rows run bottom-up unless the height is negative, like uncompressed ones.
    expanded = ExpandRle(data, l.Width, l.Height, h.Compression == kBiRle4, origin.Format);
    rows = {expanded.Indices.data(), static_cast<uint64_t>(l.Width), 8};
    pixelBytes = data.size();
  } else {
    pixelBytes = l.Stride * static_cast<uint64_t>(l.Height);
    if (pixelBytes > data.size()) ThrowTruncated(origin.Format);
  }
  const TIconMask mask = origin.IconEntry ? FindIconMask(dib, l, pixelBytes) : TIconMask{};
  const bool outOfPalette = DecodeRows(h, l, rows, mask, origin.Format, image);

  const std::string format(origin.Format);
  if (params && expanded.Dropped)
    params->Warnings.push_back("the " + format +
                               " run-length data reaches past the right edge; those pixels were "
                               "left out");
  if (params && outOfPalette)
    params->Warnings.push_back("some " + format +
                               " pixels refer to colours the palette does not have; they were "
                               "read as black");
  if (params && mask.CutShort && h.BitCount != 32)
    params->Warnings.push_back("the transparency mask of the " + format +
                               " file is cut short; the icon was read opaque");
  if (params)
    SetReadDpi(*params, DpiFromPixelsPerMetre(h.XPelsPerMeter),
               DpiFromPixelsPerMetre(h.YPelsPerMeter));
}

std::optional<TDibShape> PeekDib(std::span<const uint8_t> dib, bool iconEntry) {
  try {
    TByteSource in(dib);
    const TDibHeader h = ParseDibHeader(in, "BMP");
    TDibShape shape{h.Width, h.Height < 0 ? -h.Height : h.Height, h.BitCount};
    if (iconEntry) shape.Height /= 2;
    return shape;
  } catch (const TImageError&) {
    return std::nullopt;
  }
}

namespace {

void PutU16(uint8_t*& p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p += 2;
}

void PutU32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  p += 4;
}

struct TInfoHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t BitCount = 0;
  uint32_t ImageSize = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ColorsUsed = 0;
};

void PutInfoHeader(uint8_t*& p, const TInfoHeader& h) {
  PutU32(p, kInfoHeaderSize);
  PutU32(p, static_cast<uint32_t>(h.Width));
  PutU32(p, static_cast<uint32_t>(h.Height));
  PutU16(p, 1);
  PutU16(p, h.BitCount);
  PutU32(p, kBiRgb);
  PutU32(p, h.ImageSize);
  PutU32(p, static_cast<uint32_t>(h.XPelsPerMeter));
  PutU32(p, static_cast<uint32_t>(h.YPelsPerMeter));
  PutU32(p, h.ColorsUsed);
  PutU32(p, 0);
}

// Room for count bytes at the sink's position, returned for filling in place: one allocation
// for the whole file instead of one growth per row.
uint8_t* Reserve(TByteSink& sink, size_t count) {
  const size_t start = sink.Position();
  auto& bytes = sink.Bytes();
  if (bytes.size() < start + count) bytes.resize(start + count);
  sink.Seek(start + count);
  return bytes.data() + start;
}

// BITMAPV4HEADER of a 32-bit image whose fourth byte is alpha, named by the masks; sRGB.
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'

void PutV4AlphaHeader(uint8_t*& p, const TInfoHeader& h) {
  PutU32(p, kV4HeaderSize);
  PutU32(p, static_cast<uint32_t>(h.Width));
  PutU32(p, static_cast<uint32_t>(h.Height));
  PutU16(p, 1);
  PutU16(p, 32);
  PutU32(p, kBiBitFields);
  PutU32(p, h.ImageSize);
  PutU32(p, static_cast<uint32_t>(h.XPelsPerMeter));
  PutU32(p, static_cast<uint32_t>(h.YPelsPerMeter));
  PutU32(p, 0);
  PutU32(p, 0);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutU32(p, mask);
  PutU32(p, kLcsSrgb);
  std::memset(p, 0, kV4HeaderSize - 60);  // endpoints and gamma: unused with sRGB
  p += kV4HeaderSize - 60;
}

// An image with an alpha plane is written as 32-bit BGRA, its alpha named by a V4 header's
// mask; readers without alpha support still see the colours.
void WriteBmpWithAlpha(const TImage& image, const TDpi& dpi, TByteSink& sink) {
  const uint64_t stride = static_cast<uint64_t>(image.Width()) * 4;
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(image.Height());
  const uint64_t offset = kFileHeaderSize + kV4HeaderSize;
  if (offset + pixelBytes > 0xFFFFFFFFu) throw TImageError("the image is too large for a BMP file");
  uint8_t* p = Reserve(sink, static_cast<size_t>(offset + pixelBytes));
  PutU16(p, kBmpMagic);
  PutU32(p, static_cast<uint32_t>(offset + pixelBytes));
  PutU32(p, 0);
  PutU32(p, static_cast<uint32_t>(offset));
  PutV4AlphaHeader(p, {image.Width(), image.Height(), 32, static_cast<uint32_t>(pixelBytes),
                       static_cast<int32_t>(PixelsPerMetre(dpi.X)),
                       static_cast<int32_t>(PixelsPerMetre(dpi.Y)), 0});
  for (int y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* bgr = image.Row(y);
    const uint8_t* alpha = image.AlphaRow(y);
    for (int x = 0; x < image.Width(); ++x, p += 4, bgr += 3) {
      p[0] = bgr[0];
      p[1] = bgr[1];
      p[2] = bgr[2];
      p[3] = alpha[x];
    }
  }
}

void WriteBmp(const TImage& image, const TIOParams& params, TByteSink& sink) {
  if (image.HasAlpha() && image.PixelFormat() == TPixelFormat::Rgb24)
    return WriteBmpWithAlpha(image, ResolvedDpi(params.DpiX, params.DpiY), sink);
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;
  const int bits = bilevel ? 1 : 24;
  const uint64_t stride = (static_cast<uint64_t>(image.Width()) * bits + 31) / 32 * 4;
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(image.Height());
  const uint32_t paletteBytes = bilevel ? 8 : 0;
  const uint64_t offset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
  if (offset + pixelBytes > 0xFFFFFFFFu) throw TImageError("the image is too large for a BMP file");

  const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY);
  uint8_t* p = Reserve(sink, static_cast<size_t>(offset + pixelBytes));
  PutU16(p, kBmpMagic);
  PutU32(p, static_cast<uint32_t>(offset + pixelBytes));
  PutU32(p, 0);
  PutU32(p, static_cast<uint32_t>(offset));
  PutInfoHeader(p, {image.Width(), image.Height(), static_cast<uint16_t>(bits),
                    static_cast<uint32_t>(pixelBytes), static_cast<int32_t>(PixelsPerMetre(dpi.X)),
                    static_cast<int32_t>(PixelsPerMetre(dpi.Y)),
                    bilevel ? 2u : 0u});
  if (bilevel) {
    PutU32(p, 0x000000);  // index 0 black, 1 white: our own bit values
    PutU32(p, 0xFFFFFF);
  }
  const size_t rowBytes = bilevel ? image.Stride() : static_cast<size_t>(image.Width()) * 3;
  for (int y = image.Height() - 1; y >= 0; --y, p += stride) {
    std::memcpy(p, image.Row(y), rowBytes);
    std::memset(p + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);
  }
}

void ReadBmpFile(TByteSource& source, TImage& image, TIOParams& params) {
  const auto all = source.All().subspan(source.Position());
  TByteSource in(all);
  TBmpFileHeader fh;
  fh.Type = in.U16LE();
  fh.FileSize = in.U32LE();
  fh.Reserved = in.U32LE();
  fh.PixelOffset = in.U32LE();
  if (fh.Type != kBmpMagic) throw TImageError("not a BMP file");
  const size_t pixelOffset = fh.PixelOffset > kFileHeaderSize ? fh.PixelOffset - kFileHeaderSize : 0;
  ReadDib(all.subspan(kFileHeaderSize), pixelOffset, {"BMP", all.size(), false}, image, &params);
}

void ReadBmp(TByteSource& source, TImage& image, TIOParams& params) {
  ReadNamingTruncation("BMP", [&] { ReadBmpFile(source, image, params); });
}

bool DetectBmp(std::span<const uint8_t> head) {
  return head.size() >= 18 && head[0] == 'B' && head[1] == 'M' &&
         IsKnownHeaderSize(U32At(head.data() + kFileHeaderSize));
}

}  // namespace

void WriteIconDib(const TImage& source, TByteSink& sink) {
  TImage converted;
  const TImage* image = &source;
  if (source.PixelFormat() == TPixelFormat::Bit1) {
    converted = source;
    converted.ConvertTo24Bit();
    image = &converted;
  }
  const bool withAlpha = image->HasAlpha();
  const int bits = withAlpha ? 32 : 24;
  const size_t width = static_cast<size_t>(image->Width());
  const size_t stride = (width * bits + 31) / 32 * 4;
  const size_t maskStride = (width + 31) / 32 * 4;
  const size_t height = static_cast<size_t>(image->Height());
  const size_t dataBytes = (stride + maskStride) * height;

  uint8_t* p = Reserve(sink, kInfoHeaderSize + dataBytes);
  PutInfoHeader(p, {image->Width(), image->Height() * 2, static_cast<uint16_t>(bits),
                    static_cast<uint32_t>(dataBytes), 0, 0, 0});
  std::memset(p, 0, dataBytes);
  uint8_t* mask = p + stride * height;
  for (size_t stored = 0; stored < height; ++stored, p += stride, mask += maskStride) {
    const int y = static_cast<int>(height - 1 - stored);
    const uint8_t* src = image->Row(y);
    if (!withAlpha) {
      std::memcpy(p, src, width * 3);
      continue;
    }
    const uint8_t* alpha = image->AlphaRow(y);
    for (size_t x = 0; x < width; ++x) {
      p[4 * x] = src[3 * x];
      p[4 * x + 1] = src[3 * x + 1];
      p[4 * x + 2] = src[3 * x + 2];
      p[4 * x + 3] = alpha[x];
      if (alpha[x] == 0) mask[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

const TCodec kBmpCodec{DetectBmp, ReadBmp, WriteBmp};
