// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <algorithm>
#include <array>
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

namespace {

// The first header byte of every PCX file and of every DCX page; ParseHeader rejects anything
// else.
constexpr uint8_t kPcxManufacturer = 0x0A;
constexpr uint8_t kPcxVersion = 5;  // PC Paintbrush 3.0 and later: 256-colour palettes
constexpr uint8_t kPcxRle = 1;
constexpr size_t kPcxHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr size_t kVgaPaletteSize = 1 + 256 * 3;
constexpr unsigned kMaxRun = 63;
// The most bytes of scan line one byte of RLE data can give: a two-byte code repeats a byte
// up to 63 times. Runs may cross lines, so the bound holds for the whole picture only.
constexpr double kRleLineBytesPerByte = kMaxRun / 2.0;
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr size_t kDcxTableEntries = 1024;  // page offsets, the list ending with a zero

struct TPcxHeader {
  uint8_t Manufacturer = kPcxManufacturer;
  uint8_t Version = kPcxVersion;
  uint8_t Encoding = kPcxRle;
  uint8_t BitsPerPixel = 8;  // per plane
  uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  uint16_t HDpi = 0, VDpi = 0;
  std::array<uint8_t, 48> Colormap{};  // 16 RGB entries
  uint8_t Reserved = 0;
  uint8_t Planes = 1;
  uint16_t BytesPerLine = 0;  // per plane, padding included
  uint16_t PaletteInfo = 1;   // 1 colour or black and white, 2 grey
  uint16_t HScreenSize = 0, VScreenSize = 0;
};

[[noreturn]] void ThrowTruncated(std::string_view format) {
  throw TImageError("the " + std::string(format) + " file is truncated");
}

TPcxHeader ParseHeader(TByteSource& in, std::string_view format) {
  if (in.Remaining() < kPcxHeaderSize) ThrowTruncated(format);
  TPcxHeader h;
  h.Manufacturer = in.U8();
  h.Version = in.U8();
  h.Encoding = in.U8();
  h.BitsPerPixel = in.U8();
  h.XMin = in.U16LE();
  h.YMin = in.U16LE();
  h.XMax = in.U16LE();
  h.YMax = in.U16LE();
  h.HDpi = in.U16LE();
  h.VDpi = in.U16LE();
  in.Read(h.Colormap.data(), h.Colormap.size());
  h.Reserved = in.U8();
  h.Planes = in.U8();
  h.BytesPerLine = in.U16LE();
  h.PaletteInfo = in.U16LE();
  h.HScreenSize = in.U16LE();
  h.VScreenSize = in.U16LE();
  // Moves past the unused tail of the 128-byte header: the fields above take 74 bytes, so 54 are
  // skipped and the pixel data starts at offset 128.
  in.Skip(kPcxHeaderSize - in.Position());
  if (h.Manufacturer != kPcxManufacturer) throw TImageError("not a PCX file");
  if (h.Encoding > kPcxRle) throw TImageError("unsupported PCX encoding");
  return h;
}

enum class TPcxKind { Packed, Planar, TrueColour };

// Packed keeps a whole pixel index in one plane; Planar builds an index of up to 16 colours from
// one bit of each of 2 to 4 planes; TrueColour holds 8-bit red, green, blue and an optional fourth
// plane. Every other mix throws.
TPcxKind KindOf(const TPcxHeader& h) {
  const int bits = h.BitsPerPixel, planes = h.Planes;
  if (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) return TPcxKind::Packed;
  if (bits == 1 && planes >= 2 && planes <= 4) return TPcxKind::Planar;
  if (bits == 8 && (planes == 3 || planes == 4)) return TPcxKind::TrueColour;
  throw TImageError("unsupported PCX layout: " + std::to_string(planes) + " planes of " +
                    std::to_string(bits) + " bits");
}

// Scan lines of RLE data. Runs may carry over from one line to the next, as some writers
// let them.
class TPcxLineReader {
public:
  TPcxLineReader(std::span<const uint8_t> data, bool rle, std::string_view format)
      : Data(data), Rle(rle), Format(format) {}

  // Fills count bytes of one scan line. Pos, RunLeft and RunValue persist between calls, so a run
  // left unfinished at the end of one line fills the start of the next.
  void Line(uint8_t* out, size_t count) {
    if (!Rle) {
      if (Data.size() - Pos < count) ThrowTruncated(Format);
      std::memcpy(out, Data.data() + Pos, count);
      Pos += count;
      return;
    }
    size_t i = 0;
    while (i < count) {
      if (RunLeft) {
        const size_t n = std::min<size_t>(RunLeft, count - i);
        std::memset(out + i, RunValue, n);
        i += n;
        RunLeft -= static_cast<unsigned>(n);
        continue;
      }
      if (Pos >= Data.size()) ThrowTruncated(Format);
      const uint8_t b = Data[Pos++];
      // A byte whose top two bits are not both set is a literal pixel byte; a byte from 0xC0 up is
      // a run code followed by the byte to repeat.
      if ((b & 0xC0) != 0xC0) {
        out[i++] = b;
        continue;
      }
      if (Pos >= Data.size()) ThrowTruncated(Format);
      // The low six bits give the repeat count, 0 to 63; a zero count adds nothing and reading
      // goes on with the next byte.
      RunLeft = b & 0x3F;
      RunValue = Data[Pos++];
    }
  }

private:
  std::span<const uint8_t> Data;
  bool Rle;
  std::string_view Format;
  size_t Pos = 0;
  unsigned RunLeft = 0;
  uint8_t RunValue = 0;
};

using TPalette = std::array<std::array<uint8_t, 3>, 256>;  // RGB

// The 256-colour palette behind the pixel data, if the file has one; data is cut before it.
bool TakeVgaPalette(std::span<const uint8_t>& data, TPalette& palette) {
  // A 256-colour palette fills the last 769 bytes of the file: a 0x0C marker followed by 256 RGB
  // triples.
  if (data.size() < kVgaPaletteSize || data[data.size() - kVgaPaletteSize] != kPaletteMarker)
    return false;
  const uint8_t* p = data.data() + data.size() - kVgaPaletteSize + 1;
  for (size_t i = 0; i < 256; ++i, p += 3) palette[i] = {p[0], p[1], p[2]};
  // The palette is cut off so the line reader treats it neither as pixel data nor as spare bytes
  // when truncation is checked.
  data = data.first(data.size() - kVgaPaletteSize);
  return true;
}

TPalette HeaderPalette(const TPcxHeader& h) {
  TPalette palette{};
  for (size_t i = 0; i < 16; ++i)
    palette[i] = {h.Colormap[3 * i], h.Colormap[3 * i + 1], h.Colormap[3 * i + 2]};
  // Monochrome files often leave the palette empty; their 1 bits are white.
  if (h.BitsPerPixel == 1 && h.Planes == 1 && palette[0] == palette[1]) {
    palette[0] = {0, 0, 0};
    palette[1] = {255, 255, 255};
  }
  return palette;
}

// Pixels are packed from the most significant bit. For bits 2 and x 5: bit is 10, so byte 1 is
// read, shifted right by 8 - 2 - 2 = 4 and masked with 3.
inline unsigned PackedIndex(const uint8_t* line, int bits, size_t x) {
  if (bits == 8) return line[x];
  const size_t bit = x * bits;
  return (line[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Plane p lies at offset p * bytesPerLine in the line and gives bit p of the index. For x 10, bit
// 7 - 2 = 5 of byte 1 is read from each plane.
inline unsigned PlanarIndex(const uint8_t* line, int planes, size_t bytesPerLine, size_t x) {
  unsigned index = 0;
  for (int p = 0; p < planes; ++p)
    index |= ((line[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1u) << p;
  return index;
}

// Index of white when a monochrome file's two colours are black and white, else -1.
int WhiteIndexOfMonochrome(const TPcxHeader& h, const TPalette& palette) {
  if (h.BitsPerPixel != 1 || h.Planes != 1) return -1;
  const std::array<uint8_t, 3> black{0, 0, 0}, white{255, 255, 255};
  if (palette[0] == black && palette[1] == white) return 1;
  if (palette[0] == white && palette[1] == black) return 0;
  return -1;
}

// One PCX picture: a PCX file, or a page of a DCX file of fileBytes bytes.
void ReadPcxPage(std::span<const uint8_t> all, uint64_t fileBytes, std::string_view format,
                 TImage& image, TIOParams& params) {
  TByteSource in(all);
  const TPcxHeader h = ParseHeader(in, format);
  // XMax and YMax are inclusive, so a picture whose minimum and maximum match is one pixel wide or
  // tall; anything smaller is rejected here.
  if (h.XMax < h.XMin || h.YMax < h.YMin) throw TImageError("invalid PCX image size");
  // The arithmetic is done in int64_t, so XMin 0 and XMax 65535 gives 65536 without wrapping the
  // 16-bit fields.
  const int64_t width = int64_t(h.XMax) - h.XMin + 1, height = int64_t(h.YMax) - h.YMin + 1;
  CheckImageSize(format, width, height);
  const TPcxKind kind = KindOf(h);
  const size_t bytesPerLine = h.BytesPerLine;
  const uint64_t bitsPerPlaneLine = static_cast<uint64_t>(width) * h.BitsPerPixel;
  // Each plane's line must hold width * bits bits rounded up to whole bytes; for width 10 and 1
  // bit that is 2 bytes, and any extra bytes are padding.
  if (bytesPerLine < (bitsPerPlaneLine + 7) / 8) throw TImageError("PCX scan lines are too short");
  const size_t lineBytes = bytesPerLine * h.Planes;

  std::span<const uint8_t> data = all.subspan(kPcxHeaderSize);
  TPalette palette = HeaderPalette(h);
  if (kind == TPcxKind::Packed && h.BitsPerPixel == 8 && !TakeVgaPalette(data, palette))
    throw TImageError("the 256-colour palette of the PCX file is missing");

  // The picture is lineBytes per row of scan-line data; each byte of the file gives at most
  // kRleLineBytesPerByte of it (one, uncompressed). In pixels that is width / lineBytes as much.
  const double linePerByte = h.Encoding == kPcxRle ? kRleLineBytesPerByte : 1.0;
  // The limit is given in pixels per file byte. For width 640 with 3 planes of 640 bytes,
  // lineBytes is 1920 and RLE gives 31.5 * 640 / 1920 = 10.5.
  CheckDeclaredPixels(format, width, height, fileBytes,
                      linePerByte * static_cast<double>(width) / static_cast<double>(lineBytes));
  const uint64_t needed = static_cast<uint64_t>(lineBytes) * static_cast<uint64_t>(height);
  // Each two-byte code yields at most 63 bytes, and one run of 63 is allowed on top. With 100
  // bytes of RLE data, 3150 + 63 = 3213 bytes of scan lines at most can be decoded, so a larger
  // need fails before any pixels are allocated.
  const uint64_t possible = h.Encoding == kPcxRle ? data.size() * uint64_t(kMaxRun) / 2 + kMaxRun : data.size();
  if (needed > possible) ThrowTruncated(format);

  // Only a black-and-white monochrome picture stays bilevel; other palettes are expanded to 24-bit
  // colour.
  const int whiteIndex = WhiteIndexOfMonochrome(h, palette);
  const bool alpha = kind == TPcxKind::TrueColour && h.Planes == 4;
  TImage out(static_cast<int>(width), static_cast<int>(height),
             whiteIndex >= 0 ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  if (alpha) out.AddAlpha();
  TPcxLineReader reader(data, h.Encoding == kPcxRle, format);
  std::vector<uint8_t> line(lineBytes);
  const size_t w = static_cast<size_t>(width);
  bool opaque = true;
  for (int y = 0; y < out.Height(); ++y) {
    reader.Line(line.data(), lineBytes);
    uint8_t* dst = out.Row(y);
    if (whiteIndex >= 0) {
      // When index 1 is white the bits are copied unchanged; when index 0 is white they are
      // inverted, so a set bit means white in the output either way.
      for (size_t i = 0; i < out.Stride(); ++i) dst[i] = whiteIndex ? line[i] : ~line[i];
      // Keeps only the top w & 7 bits of the row's last byte. For w 10, 0xFF00 >> 2 is 0x3FC0,
      // which becomes the mask 0xC0 after the cast.
      if (w & 7) dst[out.Stride() - 1] &= static_cast<uint8_t>(0xFF00 >> (w & 7));
      continue;
    }
    for (size_t x = 0; x < w; ++x, dst += 3) {
      if (kind == TPcxKind::TrueColour) {
        // The first plane is red, the second green and the third blue; rows hold them in blue,
        // green, red byte order.
        dst[0] = line[2 * bytesPerLine + x];
        dst[1] = line[bytesPerLine + x];
        dst[2] = line[x];
        continue;
      }
      const unsigned index = kind == TPcxKind::Packed ? PackedIndex(line.data(), h.BitsPerPixel, x)
                                                      : PlanarIndex(line.data(), h.Planes, bytesPerLine, x);
      // The palette is stored as RGB, so it is reversed to match the blue, green, red rows.
      dst[0] = palette[index][2];
      dst[1] = palette[index][1];
      dst[2] = palette[index][0];
    }
    if (alpha) {
      // The fourth plane is the alpha plane; it is copied as it is, and any value below 255 marks
      // the picture as not opaque.
      std::memcpy(out.AlphaRow(y), line.data() + 3 * bytesPerLine, w);
      opaque = opaque && std::all_of(line.data() + 3 * bytesPerLine, line.data() + 3 * bytesPerLine + w,
                                     [](uint8_t v) { return v == 255; });
    }
  }
  // When every alpha byte was 255, the alpha channel carries nothing and is dropped.
  if (alpha && opaque) out.RemoveAlpha();
  SetReadDpi(params, h.HDpi, h.VDpi);
  image = std::move(out);
}

void ReadPcx(TByteSource& source, TImage& image, TIOParams& params) {
  // The page runs to the end of the stream, so the whole remaining size is also the file size used
  // by the pixel-count limit.
  const auto all = source.All().subspan(source.Position());
  ReadNamingTruncation("PCX", [&] { ReadPcxPage(all, all.size(), "PCX", image, params); });
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the fields in the order ParseHeader reads them, little-endian, then pads the header to
// 128 bytes with zeros.
std::vector<uint8_t> HeaderBytes(const TPcxHeader& h) {
  std::vector<uint8_t> out;
  out.reserve(kPcxHeaderSize);
  out.insert(out.end(), {h.Manufacturer, h.Version, h.Encoding, h.BitsPerPixel});
  for (uint16_t v : {h.XMin, h.YMin, h.XMax, h.YMax, h.HDpi, h.VDpi}) PutU16(out, v);
  out.insert(out.end(), h.Colormap.begin(), h.Colormap.end());
  out.push_back(h.Reserved);
  out.push_back(h.Planes);
  for (uint16_t v : {h.BytesPerLine, h.PaletteInfo, h.HScreenSize, h.VScreenSize}) PutU16(out, v);
  out.resize(kPcxHeaderSize, 0);
  return out;
}

// Runs never cross the end of a plane's line, so every reader copes.
void EncodeLine(const uint8_t* line, size_t count, std::vector<uint8_t>& out) {
  // A byte from 0xC0 up must always be coded as a run, even alone: a single 0xC5 becomes C1 C5,
  // and five zeros become C5 00.
  for (size_t i = 0; i < count;) {
    const uint8_t v = line[i];
    size_t run = 1;
    while (i + run < count && run < kMaxRun && line[i + run] == v) ++run;
    if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(v);
    i += run;
  }
}

uint16_t DpiField(double dpi) {
  // Rounds to the nearest whole dpi and clamps it to the 16-bit field: 300.4 gives 300 and a
  // negative value gives 0.
  return static_cast<uint16_t>(std::clamp(std::lround(dpi), 0L, 65535L));
}

void WritePcx(const TImage& image, const TIOParams& params, TByteSink& sink) {
  // XMax stores the width minus one, so a width of 65536 still fits in 16 bits.
  if (image.Width() > 65536 || image.Height() > 65536)
    throw TImageError("the image is too large for a PCX file");
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;
  const size_t width = static_cast<size_t>(image.Width());
  TPcxHeader h;
  h.BitsPerPixel = bilevel ? 1 : 8;
  h.Planes = bilevel ? 1 : 3;
  h.XMax = static_cast<uint16_t>(image.Width() - 1);
  h.YMax = static_cast<uint16_t>(image.Height() - 1);
  const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY);
  h.HDpi = DpiField(dpi.X);
  h.VDpi = DpiField(dpi.Y);
  const size_t used = bilevel ? (width + 7) / 8 : width;
  // Rounds the used byte count up to an even number: a 641-pixel true-colour line takes 642 bytes.
  const size_t lineBytes = (used + 1) & ~size_t(1);  // always even
  // A 24-bit image 65536 pixels wide needs 65536 bytes per plane, one more than the field can
  // hold.
  if (lineBytes > 0xFFFF) throw TImageError("the image is too wide for a PCX file");
  h.BytesPerLine = static_cast<uint16_t>(lineBytes);
  // Colormap entry 1 is set to white, and entry 0 stays zero, which is black.
  if (bilevel) std::fill(h.Colormap.begin() + 3, h.Colormap.begin() + 6, 255);  // 0 black, 1 white

  std::vector<uint8_t> out = HeaderBytes(h);
  out.reserve(out.size() + image.Data().size() / 2);
  // The plane buffer starts zeroed, and only the first width bytes are rewritten for each colour,
  // so the padding bytes stay zero.
  std::vector<uint8_t> plane(h.BytesPerLine, 0);
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.Row(y);
    if (bilevel) {
      std::memcpy(plane.data(), row, image.Stride());
      EncodeLine(plane.data(), plane.size(), out);
      continue;
    }
    // Rows hold blue, green, red, so channel 2 is written first as the red plane, then green, then
    // blue.
    for (int channel = 2; channel >= 0; --channel) {  // red, green, blue planes
      for (size_t x = 0; x < width; ++x) plane[x] = row[3 * x + channel];
      EncodeLine(plane.data(), plane.size(), out);
    }
  }
  sink.Write(out.data(), out.size());
}

bool DetectPcx(std::span<const uint8_t> head) {
  if (head.size() < 12 || head[0] != kPcxManufacturer) return false;
  const uint8_t version = head[1], encoding = head[2], bits = head[3];
  const bool knownVersion = version == 0 || (version >= 2 && version <= 5);
  const bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  auto u16 = [&](size_t at) { return head[at] | (head[at + 1] << 8); };
  // The check needs 12 bytes to compare XMin with XMax and YMin with YMax; versions 0 and 2 to 5
  // are accepted.
  return knownVersion && encoding <= kPcxRle && knownBits && u16(4) <= u16(8) && u16(6) <= u16(10);
}

uint32_t U32At(std::span<const uint8_t> bytes, size_t at) {
  // The top byte is widened to 32 bits first, so a value of 0x80 or more is not shifted into the
  // sign bit of an int.
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A DCX file is a table of page offsets followed by PCX pages; the first page is read.
void ReadDcx(TByteSource& source, TImage& image, TIOParams& params) {
  const auto all = source.All().subspan(source.Position());
  if (all.size() < 8) throw TImageError("the DCX file is truncated");
  if (U32At(all, 0) != kDcxMagic) throw TImageError("not a DCX file");
  const uint64_t first = U32At(all, 4);
  if (first == 0) throw TImageError("the DCX file holds no page");
  // The first offset must lie past the magic number and its own table entry, and inside the data.
  if (first < 8 || first >= all.size()) throw TImageError("the DCX file is truncated");
  // The page ends where the next one starts, when the table names one inside the file.
  uint64_t end = all.size();
  if (all.size() >= 12) {
    const uint64_t next = U32At(all, 8);
    // Only a second offset beyond the first page and inside the file cuts the page short;
    // otherwise the page runs to the end.
    if (next > first && next < end) end = next;
  }
  const auto page = all.subspan(static_cast<size_t>(first), static_cast<size_t>(end - first));
  // The whole file size is passed on, so the pixel limit is measured against every byte of the DCX
  // file, not just this page.
  ReadNamingTruncation("DCX", [&] { ReadPcxPage(page, all.size(), "DCX", image, params); });
}

void WriteDcx(const TImage& image, const TIOParams& params, TByteSink& sink) {
  std::vector<uint8_t> table;
  table.reserve(4 + 4 * kDcxTableEntries);
  PutU32(table, kDcxMagic);
  // The single page begins right after the table: 4 bytes of magic number plus 1024 four-byte
  // entries, offset 4100.
  PutU32(table, static_cast<uint32_t>(4 + 4 * kDcxTableEntries));
  // The remaining 1023 entries are zero, so the list of pages ends after the first, and WritePcx
  // then adds that page.
  table.resize(4 + 4 * kDcxTableEntries, 0);
  sink.Write(table.data(), table.size());
  WritePcx(image, params, sink);
}

bool DetectDcx(std::span<const uint8_t> head) {
  // The magic number is read as four little-endian bytes, the same way ReadDcx reads it.
  return head.size() >= 4 && U32At(head, 0) == kDcxMagic;
}

}  // namespace

const TCodec kPcxCodec{DetectPcx, ReadPcx, WritePcx};
const TCodec kDcxCodec{DetectDcx, ReadDcx, WriteDcx};
