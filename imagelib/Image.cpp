// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/Image.h"

#include "common/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

// Works in int64 so that negative sizes and sizes beyond int that a file declares are refused
// before anything is allocated. With the default limit, 30000 x 20000 is 600 million pixels, which
// is over 400 million, so it throws TooLarge carrying the declared 30000 and 20000.
void CheckImageSize(std::string_view format, int64_t width, int64_t height) {
  const std::string what = format.empty() ? "image" : std::string(format) + " image";
  if (width <= 0 || height <= 0)
    throw TImageError("invalid " + what + " size " + std::to_string(width) + " x " +
                      std::to_string(height));
  // The product is reached only after both sides are known to be at most INT32_MAX, so it stays
  // below 2^62 and cannot wrap in uint64.
  if (width > INT32_MAX || height > INT32_MAX ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels)
    throw TImageError(what + " too large: " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels (at most " +
                      std::to_string(kMaxImagePixels / 1'000'000) + " megapixels)",
                      TImageProblem::TooLarge, width, height);
}

// The empty format gives the plain "image" wording in the messages.
void CheckImageSize(int64_t width, int64_t height) { CheckImageSize({}, width, height); }

namespace {

// Two buffers: turning an upright photo needs the decoded one and the turned one at once.
struct TSpareBuffers {
  // Counts the live TPixelBufferReuse objects on this thread; Recycle keeps nothing while it is
  // zero.
  int Users = 0;
  std::vector<uint8_t> Pixels[2];
};

// Per thread, so each thread reuses its own buffers with no locking.
thread_local TSpareBuffers tSpare;

}  // namespace

TPixelBufferReuse::TPixelBufferReuse() { ++tSpare.Users; }

TPixelBufferReuse::~TPixelBufferReuse() {
  // The last guard on the thread frees both buffers: assigning an empty vector gives back the
  // capacity, which clear() would keep.
  if (--tSpare.Users == 0)
    for (std::vector<uint8_t>& pixels : tSpare.Pixels) pixels = {};
}

void TImage::SetSize(int width, int height, TPixelFormat format) {
  CheckImageSize(width, height);
  ImgWidth = width;
  ImgHeight = height;
  Format = format;
  // size_t math, so width * 3 cannot overflow int. A 1-bit row rounds up to whole bytes: width 10
  // gives (10 + 7) / 8 = 2 bytes.
  RowBytes = format == TPixelFormat::Rgb24 ? static_cast<size_t>(width) * 3
                                           : (static_cast<size_t>(width) + 7) / 8;
}

TImage::TImage(int width, int height, TPixelFormat format) {
  SetSize(width, height, format);
  const size_t bytes = RowBytes * static_cast<size_t>(height);
  // Reserving first allocates the buffer, so its address can be passed to AdviseHugePages before
  // resize writes the zeros that make the image black.
  Pixels.reserve(bytes);
  AdviseHugePages(Pixels.data(), bytes);
  Pixels.resize(bytes);
}

TImage TImage::Unfilled(int width, int height) {
  TImage image;
  image.SetSize(width, height, TPixelFormat::Rgb24);
  const size_t bytes = image.RowBytes * static_cast<size_t>(height);
  // The smallest spare that is large enough.
  std::vector<uint8_t>* spare = nullptr;
  // Picks the smallest spare that fits. With spares of 30 MB and 50 MB and 24 MB needed, it takes
  // the 30 MB one and keeps the 50 MB one for a larger image.
  for (std::vector<uint8_t>& pixels : tSpare.Pixels)
    if (pixels.capacity() >= bytes && (!spare || pixels.capacity() < spare->capacity()))
      spare = &pixels;
  // Also reached when no guard is alive, since the spares are empty then; the fallback is a zeroed
  // image.
  if (!spare) return TImage(width, height);
  // Shrinking leaves the bytes alone; only a part beyond the old size gets cleared.
  image.Pixels = std::move(*spare);
  *spare = {};
  image.Pixels.resize(bytes);
  return image;
}

void TImage::Recycle(TImage&& image) {
  std::vector<uint8_t> pixels = std::move(image.Pixels);
  image = TImage();
  // Without a guard, the local pixels vector frees the buffer when the function returns.
  if (tSpare.Users == 0) return;
  // Kept in place of the smaller spare when it is larger.
  std::vector<uint8_t>* smaller = &tSpare.Pixels[0];
  if (tSpare.Pixels[1].capacity() < smaller->capacity()) smaller = &tSpare.Pixels[1];
  // With spares of 20 MB and 40 MB, a recycled 30 MB buffer replaces the 20 MB one, which is
  // freed; a recycled 10 MB buffer is freed instead.
  if (pixels.capacity() > smaller->capacity()) *smaller = std::move(pixels);
}

void TImage::AddAlpha(uint8_t fill) {
  // Always width x height bytes, whatever the pixel format.
  AlphaPlane.assign(static_cast<size_t>(ImgWidth) * static_cast<size_t>(ImgHeight), fill);
}

uint32_t TImage::PixelColor(int x, int y) const {
  const uint8_t* row = Row(y);
  // x >> 3 picks the byte and 0x80 >> (x & 7) the bit, most significant first: x = 10 reads byte 1
  // with mask 0x20.
  if (Format == TPixelFormat::Bit1) return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
  const uint8_t* p = row + static_cast<size_t>(x) * 3;
  // The bytes are stored as blue, green, red, so p[0] goes to bits 16-23 and p[2] to the low byte.
  return p[2] | (p[1] << 8) | (static_cast<uint32_t>(p[0]) << 16);
}

void TImage::SetPixelColor(int x, int y, uint32_t color) {
  uint8_t* row = Row(y);
  if (Format == TPixelFormat::Bit1) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    // Two-colour images keep white for any light colour.
    const bool white = ((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF)) >= 384;
    row[x >> 3] = static_cast<uint8_t>(white ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
    return;
  }
  uint8_t* p = row + static_cast<size_t>(x) * 3;
  p[0] = static_cast<uint8_t>(color >> 16);
  p[1] = static_cast<uint8_t>(color >> 8);
  p[2] = static_cast<uint8_t>(color);
}

void TImage::ConvertTo24Bit() {
  if (Format == TPixelFormat::Rgb24) return;
  TImage out(ImgWidth, ImgHeight, TPixelFormat::Rgb24);
  for (int y = 0; y < ImgHeight; ++y) {
    const uint8_t* src = Row(y);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < ImgWidth; ++x) {
      const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
    }
  }
  // The alpha plane is moved over as it is, since the width and height do not change.
  out.AlphaPlane = std::move(AlphaPlane);
  *this = std::move(out);
}

void TImage::SetCanvasSize(int width, int height, TCanvasAlign align, uint32_t fillColor) {
  // Converting first means the result is always 24-bit.
  ConvertTo24Bit();
  TImage out(width, height, TPixelFormat::Rgb24);
  const uint8_t fill[3] = {static_cast<uint8_t>(fillColor >> 16),
                           static_cast<uint8_t>(fillColor >> 8), static_cast<uint8_t>(fillColor)};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.Row(y);
    for (int x = 0; x < width; ++x) std::memcpy(row + 3 * x, fill, 3);
  }
  // Makes the new area opaque; the copied part gets the source alpha below.
  if (HasAlpha()) out.AddAlpha(255);

  int offX = 0, offY = 0;
  if (align == TCanvasAlign::Center) {
    // Floor division, so a shrinking canvas cuts the same way as a growing one pads.
    auto half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
    offX = half(width - ImgWidth);
    offY = half(height - ImgHeight);
  }
  if (!IsEmpty()) {
    out.CopyRect(*this, TRect{0, 0, ImgWidth, ImgHeight}, offX, offY);
    if (HasAlpha()) {
      for (int y = std::max(0, offY); y < std::min(height, offY + ImgHeight); ++y) {
        const int x0 = std::max(0, offX), x1 = std::min(width, offX + ImgWidth);
        // The overlap is clipped to both planes: with offX = -2, x0 = 0 reads source column 2.
        if (x1 > x0) std::memcpy(out.AlphaRow(y) + x0, AlphaRow(y - offY) + (x0 - offX), x1 - x0);
      }
    }
  }
  *this = std::move(out);
}

void TImage::CopyRect(const TImage& source, TRect rect, int destX, int destY) {
  // It is the destination that must be 24-bit, since every pixel below is written as three bytes.
  if (Format != TPixelFormat::Rgb24) ConvertTo24Bit();
  // Clip the source rectangle to the source, moving the destination along with it.
  int64_t left = rect.Left, top = rect.Top, right = rect.Right, bottom = rect.Bottom;
  int64_t dx = destX, dy = destY;
  // Left = -5 with destX = 10 gives left 0 and dx 15: the columns before the source are dropped
  // and the destination moves along with them.
  if (left < 0) dx -= left, left = 0;
  if (top < 0) dy -= top, top = 0;
  right = std::min<int64_t>(right, source.Width());
  bottom = std::min<int64_t>(bottom, source.Height());
  // Then to the destination.
  if (dx < 0) left -= dx, dx = 0;
  if (dy < 0) top -= dy, dy = 0;
  right = std::min<int64_t>(right, left + (Width() - dx));
  bottom = std::min<int64_t>(bottom, top + (Height() - dy));
  // A rectangle clipped away entirely copies nothing.
  if (right <= left || bottom <= top) return;

  const int w = static_cast<int>(right - left);
  for (int64_t y = top; y < bottom; ++y) {
    const uint8_t* src = source.Row(static_cast<int>(y));
    uint8_t* dst = Row(static_cast<int>(dy + (y - top))) + dx * 3;
    if (source.PixelFormat() == TPixelFormat::Rgb24) {
      std::memcpy(dst, src + left * 3, static_cast<size_t>(w) * 3);
    } else {
      for (int i = 0; i < w; ++i) {
        const int64_t x = left + i;
        const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = v;
      }
    }
  }
}

namespace {

// Maps an upright pixel (x, y) of a dstW × dstH image to its stored position.
struct TOrientMap {
  int Orientation;
  int SrcW, SrcH;
  // Orientation 6 with SrcH = 4 reads upright (0, 0) from stored (0, 3).
  void Source(int x, int y, int& sx, int& sy) const {
    switch (Orientation) {
      case 2: sx = SrcW - 1 - x, sy = y; break;
      case 3: sx = SrcW - 1 - x, sy = SrcH - 1 - y; break;
      case 4: sx = x, sy = SrcH - 1 - y; break;
      case 5: sx = y, sy = x; break;
      case 6: sx = y, sy = SrcH - 1 - x; break;
      case 7: sx = SrcW - 1 - y, sy = SrcH - 1 - x; break;
      case 8: sx = SrcW - 1 - y, sy = x; break;
      default: sx = x, sy = y; break;
    }
  }
};

}  // namespace

TUprightRows::TUprightRows(TImage& upright, int orientation, int storedWidth, int storedHeight)
    : StoredWidth(storedWidth) {
  // Where stored pixel (sx, sy) of a w x h image lands, the inverse of TOrientMap.
  const int w = storedWidth, h = storedHeight;
  // Orientation 6 sends stored (sx, sy) to (h - 1 - sy, sx), undoing TOrientMap's (y, SrcH - 1 -
  // x).
  const auto place = [&](int sx, int sy, int& x, int& y) {
    switch (orientation) {
      case 2: x = w - 1 - sx, y = sy; break;
      case 3: x = w - 1 - sx, y = h - 1 - sy; break;
      case 4: x = sx, y = h - 1 - sy; break;
      case 5: x = sy, y = sx; break;
      case 6: x = h - 1 - sy, y = sx; break;
      case 7: x = h - 1 - sy, y = w - 1 - sx; break;
      case 8: x = sy, y = w - 1 - sx; break;
      default: x = sx, y = sy; break;
    }
  };
  const auto stride = static_cast<ptrdiff_t>(upright.Stride());
  const auto offset = [&](int sx, int sy) {
    int x, y;
    place(sx, sy, x, y);
    return y * stride + x * ptrdiff_t{3};
  };
  // place is affine, so every offset is Origin + sx * StepX + sy * StepY. For orientation 6,
  // stored 4 x 3 and upright stride 9: Origin is at 6, StepX = 9 and StepY = -3; steps may be
  // negative, hence ptrdiff_t.
  Origin = upright.Row(0) + offset(0, 0);
  StepX = offset(1, 0) - offset(0, 0);
  StepY = offset(0, 1) - offset(0, 0);
}

void TUprightRows::Put(const uint8_t* const* rows, int firstRow, int count) {
  // In tiles of 16 stored columns by the band's rows: for a quarter turn the pixels of one
  // stored column land side by side in one upright row, so a tile writes 16 short runs that
  // stay in the cache until they are whole, and reads 16 pixels of each stored row.
  constexpr int kTile = 16;
  uint8_t* const bandOrigin = Origin + firstRow * StepY;
  for (int x0 = 0; x0 < StoredWidth; x0 += kTile) {
    const int x1 = std::min(StoredWidth, x0 + kTile);
    for (int i = 0; i < count; ++i) {
      const uint8_t* src = rows[i] + static_cast<size_t>(x0) * 3;
      uint8_t* dst = bandOrigin + i * StepY + x0 * StepX;
      // Copied byte by byte, because StepX can be any stride, a negative one included.
      for (int x = x0; x < x1; ++x, src += 3, dst += StepX) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }
}

void TImage::ApplyOrientation(int orientation) {
  // Orientation 1, values outside 2-8 and empty images are left as they are.
  if (orientation < 2 || orientation > 8 || IsEmpty()) return;
  const bool swap = orientation >= 5;
  const int w = swap ? ImgHeight : ImgWidth;
  const int h = swap ? ImgWidth : ImgHeight;
  const TOrientMap map{orientation, ImgWidth, ImgHeight};

  // The fast path covers only 24-bit images without alpha, since TUprightRows moves three-byte
  // pixels and no alpha.
  if (Format == TPixelFormat::Rgb24 && !HasAlpha()) {
    // Every stored pixel maps to exactly one upright pixel, so the Puts cover the unfilled buffer
    // entirely.
    TImage out = Unfilled(w, h);  // every stored row is put below
    TUprightRows upright(out, orientation, ImgWidth, ImgHeight);
    constexpr int kBand = 64;
    const uint8_t* rows[kBand];
    for (int y = 0; y < ImgHeight; y += kBand) {
      const int count = std::min(kBand, ImgHeight - y);
      for (int i = 0; i < count; ++i) rows[i] = Row(y + i);
      upright.Put(rows, y, count);
    }
    // The old buffer is recycled before the move, so it can serve the next Unfilled image.
    Recycle(std::move(*this));
    *this = std::move(out);
    return;
  }

  // The image starts zeroed (black), so a 1-bit image needs only its white bits set.
  TImage out(w, h, Format);
  if (HasAlpha()) out.AddAlpha(255);
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x) {
      int sx, sy;
      map.Source(x, y, sx, sy);
      if (Format == TPixelFormat::Rgb24) {
        std::memcpy(dst + 3 * x, Row(sy) + 3 * static_cast<size_t>(sx), 3);
      } else if (Row(sy)[sx >> 3] & (0x80 >> (sx & 7))) {
        dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
      }
      // Alpha is read from the same stored position as the colour.
      if (HasAlpha()) out.AlphaRow(y)[x] = AlphaRow(sy)[sx];
    }
  }
  *this = std::move(out);
}
