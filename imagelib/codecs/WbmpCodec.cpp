// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Wireless bitmaps, type 0: one bit per pixel, 1 white, rows padded to whole bytes.

#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// Four 7-bit groups hold any size we accept; longer integers are damage.
constexpr int kMaxMultiByteLength = 4;

// A colour pixel is written white when its luma (ITU-R BT.601 weights) is at least this.
constexpr unsigned kWhiteLumaThreshold = 128;

struct TWbmpHeader {
  uint32_t Type = 0;
  uint8_t FixHeader = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

uint32_t ReadMultiByteInt(TByteSource& source) {
  uint32_t value = 0;
  for (int i = 0; i < kMaxMultiByteLength; ++i) {
    const uint8_t b = source.U8();
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  throw TImageError("corrupt WBMP header");
}

void PutMultiByteInt(std::vector<uint8_t>& out, uint32_t value) {
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int i = groups - 1; i >= 0; --i)
    out.push_back(static_cast<uint8_t>(((value >> (7 * i)) & 0x7F) | (i ? 0x80 : 0)));
}

TWbmpHeader ReadWbmpHeader(TByteSource& source) {
  TWbmpHeader h;
  h.Type = ReadMultiByteInt(source);
  if (h.Type != 0) throw TImageError("unsupported WBMP type");
  h.FixHeader = source.U8();
  // Type 0 has no extension headers.
  if (h.FixHeader != 0) throw TImageError("corrupt WBMP header");
  h.Width = ReadMultiByteInt(source);
  h.Height = ReadMultiByteInt(source);
  return h;
}

void ReadWbmpFile(TByteSource& source, TImage& image) {
  const TWbmpHeader h = ReadWbmpHeader(source);
  CheckImageSize("WBMP", h.Width, h.Height);
  // Uncompressed: eight pixels a byte, every row there.
  CheckDeclaredPixels("WBMP", h.Width, h.Height, source.Size(), 8);
  const uint64_t rowBytes = (static_cast<uint64_t>(h.Width) + 7) / 8;
  if (rowBytes * h.Height > source.Remaining()) throw TImageError("the WBMP file is truncated");
  TImage out(static_cast<int>(h.Width), static_cast<int>(h.Height), TPixelFormat::Bit1);
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((h.Width - 1) & 7) + 1));
  for (int y = 0; y < out.Height(); ++y) {
    source.Read(out.Row(y), rowBytes);
    out.Row(y)[rowBytes - 1] &= lastMask;
  }
  image = std::move(out);
}

void ReadWbmp(TByteSource& source, TImage& image, TIOParams&) {
  ReadNamingTruncation("WBMP", [&] { ReadWbmpFile(source, image); });
}

bool IsWhite(const uint8_t* bgr) {
  return (114u * bgr[0] + 587u * bgr[1] + 299u * bgr[2]) >= kWhiteLumaThreshold * 1000;
}

// A two-colour image is written as it is; a colour image thresholded by luma. The alpha plane
// is left out.
void WriteWbmp(const TImage& image, const TIOParams&, TByteSink& sink) {
  std::vector<uint8_t> out = {0, 0};
  PutMultiByteInt(out, static_cast<uint32_t>(image.Width()));
  PutMultiByteInt(out, static_cast<uint32_t>(image.Height()));
  sink.Write(out.data(), out.size());
  const size_t rowBytes = (static_cast<size_t>(image.Width()) + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < image.Height(); ++y) {
    if (image.PixelFormat() == TPixelFormat::Bit1) {
      sink.Write(image.Row(y), rowBytes);
      continue;
    }
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* src = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, src += 3)
      if (IsWhite(src)) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    sink.Write(row.data(), rowBytes);
  }
}

}  // namespace

// No signature: a WBMP file is known by its extension alone.
const TCodec kWbmpCodec{nullptr, ReadWbmp, WriteWbmp};
