// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/codecs/Codecs.h"
#include "imagelib/codecs/Dib.h"

namespace {

constexpr uint16_t kIconType = 1;
constexpr uint16_t kCursorType = 2;
constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr int kMaxDibEntrySide = 256;  // larger pictures go into a PNG entry
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TIconDirHeader {
  uint16_t Reserved = 0;
  uint16_t Type = kIconType;
  uint16_t Count = 0;
};

struct TIconDirEntry {
  uint8_t Width = 0;   // 0 means 256
  uint8_t Height = 0;  // 0 means 256
  uint8_t ColorCount = 0;
  uint8_t Reserved = 0;
  uint16_t Planes = 1;    // hot spot x in cursors
  uint16_t BitCount = 0;  // hot spot y in cursors
  uint32_t BytesInRes = 0;
  uint32_t ImageOffset = 0;
};

bool IsPngEntry(std::span<const uint8_t> data) {
  return data.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

struct TEntryShape {
  int64_t Width = 0;
  int64_t Height = 0;
  int Depth = 0;
};

// What an entry holds, from its own data where it can be read: directories often round the
// size or leave the depth out.
TEntryShape ShapeOf(const TIconDirEntry& e, std::span<const uint8_t> data, bool cursor) {
  // A width or height of 0 in the directory stands for 256. Cursors keep the hot spot where icons
  // keep the bit count, so a cursor's depth starts at 0.
  TEntryShape shape{e.Width ? e.Width : 256, e.Height ? e.Height : 256, cursor ? 0 : e.BitCount};
  // Twenty-six bytes reach through IHDR's bit depth at 24 and colour type at 25, with width and
  // height big-endian at 16 and 20.
  if (IsPngEntry(data) && data.size() >= 26) {
    auto u32 = [&](size_t at) {
      return (uint32_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
    };
    // Channels per PNG colour type; types 1, 5 and unknown types give depth 0. Example: colour
    // type 6 at 8 bits gives 8 × 4 = 32.
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint8_t colourType = data[25];
    shape = {u32(16), u32(20), data[24] * (colourType < 7 ? kChannels[colourType] : 0)};
  } else if (const auto dib = PeekDib(data, true)) {
    shape = {dib->Width, dib->Height, dib->BitCount};
  }
  return shape;
}

// Sides come from the file and may be anything up to 32 bits: the area is taken in 64 bits
// unsigned, where two such sides always fit.
uint64_t Area(const TEntryShape& s) {
  // Negative sides count as 0.
  auto side = [](int64_t v) { return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)); };
  return side(s.Width) * side(s.Height);
}

bool Better(const TEntryShape& a, const TEntryShape& b) {
  const uint64_t areaA = Area(a), areaB = Area(b);
  // The larger area wins and equal areas compare depth. On a full tie, a is not better, so the
  // earlier entry stays best.
  return areaA != areaB ? areaA > areaB : a.Depth > b.Depth;
}

void ReadIconEntries(TByteSource& source, std::string_view format, TImage& image,
                     TIOParams& params) {
  // Directory offsets count from the stream's current position, which is taken as the start of the
  // icon data.
  const auto all = source.All().subspan(source.Position());
  TByteSource in(all);
  TIconDirHeader dir;
  dir.Reserved = in.U16LE();
  dir.Type = in.U16LE();
  dir.Count = in.U16LE();
  if (dir.Reserved != 0 || (dir.Type != kIconType && dir.Type != kCursorType))
    throw TImageError("not an icon file");
  const std::string name(format);
  if (dir.Count == 0) throw TImageError("the " + name + " file holds no image");
  // The whole directory is checked up front, so the entry loop can read without running out.
  if (in.Remaining() < size_t(dir.Count) * kDirEntrySize)
    throw TImageError("the " + name + " file is truncated");

  std::span<const uint8_t> best;
  TEntryShape bestShape;
  for (uint16_t i = 0; i < dir.Count; ++i) {
    TIconDirEntry e;
    e.Width = in.U8();
    e.Height = in.U8();
    e.ColorCount = in.U8();
    e.Reserved = in.U8();
    e.Planes = in.U16LE();
    e.BitCount = in.U16LE();
    e.BytesInRes = in.U32LE();
    e.ImageOffset = in.U32LE();
    // The offset is tested first so that the subtraction cannot wrap.
    if (e.ImageOffset > all.size() || e.BytesInRes > all.size() - e.ImageOffset)
      throw TImageError("the " + name + " file is truncated");
    if (e.BytesInRes == 0) throw TImageError("an entry of the " + name + " file is empty");
    const auto data = all.subspan(e.ImageOffset, e.BytesInRes);
    const TEntryShape shape = ShapeOf(e, data, dir.Type == kCursorType);
    // best is empty only before the first entry, because empty entries have already been rejected.
    if (best.empty() || Better(shape, bestShape)) {
      best = data;
      bestShape = shape;
    }
  }

  if (IsPngEntry(best)) {
    TByteSource png(best);
    TIOParams pngParams;
    // The PNG reader gets fresh params; only its warnings are carried back.
    kPngCodec.Read(png, image, pngParams);
    params.Warnings = std::move(pngParams.Warnings);
  } else {
    // The entry's resolution means nothing for the icon; its warnings do.
    TIOParams dibParams;
    ReadDib(best, 0, {format, all.size(), true}, image, &dibParams);
    params.Warnings = std::move(dibParams.Warnings);
  }
}

// Messages name the type the directory gives, or the one the file was taken for when its
// header is too short to say.
void ReadIconFile(TByteSource& source, uint16_t typeTakenFor, TImage& image, TIOParams& params) {
  const auto head = source.All().subspan(source.Position());
  // The low byte of the little-endian type word at offset 2; e.g. 02 00 gives 2, read as CUR.
  const uint16_t type = head.size() >= 4 ? head[2] : typeTakenFor;
  const std::string_view format = type == kCursorType ? "CUR" : "ICO";
  ReadNamingTruncation(format, [&] { ReadIconEntries(source, format, image, params); });
}

void ReadIco(TByteSource& source, TImage& image, TIOParams& params) {
  ReadIconFile(source, kIconType, image, params);
}

void ReadCur(TByteSource& source, TImage& image, TIOParams& params) {
  ReadIconFile(source, kCursorType, image, params);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Sides of 256 or more are written as 0, which the directory reads as 256.
uint8_t DirSide(int side) { return side >= 256 ? 0 : static_cast<uint8_t>(side); }

void WriteIco(const TImage& image, const TIOParams& params, TByteSink& sink) {
  // A side above 256 cannot go into a DIB entry, so the picture is stored as PNG.
  const bool png = image.Width() > kMaxDibEntrySide || image.Height() > kMaxDibEntrySide;
  TByteSink entry;
  if (png) {
    TIOParams pngParams;
    pngParams.DpiX = params.DpiX;
    pngParams.DpiY = params.DpiY;
    kPngCodec.Write(image, pngParams, entry);
  } else {
    WriteIconDib(image, entry);
  }
  // Keeps the entry size and the 22 bytes in front of it within the 32-bit size and offset fields.
  if (entry.Size() > 0xFFFFFFFFu - kDirHeaderSize - kDirEntrySize)
    throw TImageError("the image is too large for an icon file");
  const uint16_t bitCount = image.PixelFormat() == TPixelFormat::Bit1 && png ? 1
                            : image.HasAlpha()                              ? 32
                                                                            : 24;
  std::vector<uint8_t> head;
  PutU16(head, 0);
  PutU16(head, kIconType);
  PutU16(head, 1);
  head.insert(head.end(), {DirSide(image.Width()), DirSide(image.Height()), 0, 0});
  PutU16(head, 1);
  PutU16(head, bitCount);
  PutU32(head, static_cast<uint32_t>(entry.Size()));
  // The single entry's data starts right after the 6-byte header and the 16-byte entry, at offset
  // 22.
  PutU32(head, static_cast<uint32_t>(kDirHeaderSize + kDirEntrySize));
  sink.Write(head.data(), head.size());
  sink.Write(entry.Bytes().data(), entry.Size());
}

// Icons and cursors have a weak signature; the first directory entry must make sense too.
bool DetectIconFile(std::span<const uint8_t> head, uint16_t type) {
  // The check needs the header and the first directory entry.
  if (head.size() < kDirHeaderSize + kDirEntrySize) return false;
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(head[at] | (head[at + 1] << 8)); };
  auto u32 = [&](size_t at) {
    return head[at] | (head[at + 1] << 8) | (head[at + 2] << 16) | (uint32_t(head[at + 3]) << 24);
  };
  const uint16_t count = u16(4);
  if (u16(0) != 0 || u16(2) != type || count == 0) return false;
  // The first entry's size at 14 must be non-zero, and its offset at 18 must lie past the whole
  // directory; e.g. 2 entries need an offset of at least 38.
  if (u32(14) == 0 || u32(18) < kDirHeaderSize + kDirEntrySize * count) return false;
  // Cursors keep the hot spot in the planes and bit count fields, so those fields are not checked.
  if (type == kCursorType) return true;
  const uint16_t planes = u16(10), bits = u16(12);
  const bool knownBits = bits == 0 || bits == 1 || bits == 2 || bits == 4 || bits == 8 ||
                         bits == 16 || bits == 24 || bits == 32;
  return planes <= 1 && knownBits;
}

bool DetectIco(std::span<const uint8_t> head) { return DetectIconFile(head, kIconType); }
bool DetectCur(std::span<const uint8_t> head) { return DetectIconFile(head, kCursorType); }

}  // namespace

const TCodec kIcoCodec{DetectIco, ReadIco, WriteIco};
const TCodec kCurCodec{DetectCur, ReadCur, nullptr};
