// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Portable bitmap, graymap and pixmap files (P1 to P6), ASCII and binary.

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

constexpr uint32_t kMaxPnmMaxval = 65535;
constexpr uint32_t kMaxPnmDimension = 0x7FFFFFFF;

struct TPnmHeader {
  char Kind = 0;  // '1' to '6'
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Maxval = 1;

  bool IsBitmap() const { return Kind == '1' || Kind == '4'; }
  bool IsBinary() const { return Kind >= '4'; }
  int Channels() const { return Kind == '3' || Kind == '6' ? 3 : 1; }
  int SampleBytes() const { return Maxval > 255 ? 2 : 1; }
};

bool IsPnmSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool DetectPnm(std::span<const uint8_t> head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         IsPnmSpace(head[2]);
}

// Reads the text parts of a file: header fields and ASCII samples, with '#' comments running
// to the end of their line wherever blanks may stand.
class TPnmText {
public:
  explicit TPnmText(TByteSource& source) : Source(source), Bytes(source.All()) {}

  void SkipBlanks() {
    size_t pos = Source.Position();
    while (pos < Bytes.size()) {
      if (IsPnmSpace(Bytes[pos])) {
        ++pos;
      } else if (Bytes[pos] == '#') {
        while (pos < Bytes.size() && Bytes[pos] != '\n' && Bytes[pos] != '\r') ++pos;
      } else {
        break;
      }
    }
    Source.Seek(pos);
  }

  uint32_t Number(uint32_t limit, const char* what) {
    SkipBlanks();
    const size_t pos = Source.Position();
    if (pos >= Bytes.size()) throw TImageError("the PNM file is truncated");
    const char* begin = reinterpret_cast<const char*>(Bytes.data() + pos);
    const char* end = reinterpret_cast<const char*>(Bytes.data() + Bytes.size());
    uint64_t value = 0;
    auto [next, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range || (error == std::errc() && value > limit))
      throw TImageError(std::string("the PNM ") + what + " is too large");
    if (error != std::errc()) throw TImageError(std::string("the PNM ") + what + " is not a number");
    Source.Skip(static_cast<size_t>(next - begin));
    return static_cast<uint32_t>(value);
  }

  // One P1 pixel: '0' or '1', with or without blanks between pixels.
  bool Bit() {
    SkipBlanks();
    const uint8_t c = Source.U8();
    if (c != '0' && c != '1') throw TImageError("the PBM file holds a pixel other than 0 or 1");
    return c == '1';
  }

private:
  TByteSource& Source;
  std::span<const uint8_t> Bytes;
};

TPnmHeader ReadPnmHeader(TByteSource& source, TPnmText& text) {
  auto magic = source.Take(2);
  TPnmHeader h;
  h.Kind = static_cast<char>(magic[1]);
  if (magic[0] != 'P' || h.Kind < '1' || h.Kind > '6') throw TImageError("not a PNM file");
  h.Width = text.Number(kMaxPnmDimension, "width");
  h.Height = text.Number(kMaxPnmDimension, "height");
  if (!h.IsBitmap()) {
    h.Maxval = text.Number(kMaxPnmMaxval, "maximum value");
    if (h.Maxval == 0) throw TImageError("the PNM maximum value is 0");
  }
  // Exactly one blank separates a binary header from the pixels.
  if (h.IsBinary() && !IsPnmSpace(source.U8())) throw TImageError("corrupt PNM header");
  return h;
}

// The fewest bytes the pixel data can take: a tiny file declaring a huge image is refused
// before the image is allocated. ASCII samples take at least a character each.
uint64_t MinimumPnmDataBytes(const TPnmHeader& h) {
  if (h.Kind == '4') return (static_cast<uint64_t>(h.Width) + 7) / 8 * h.Height;
  const uint64_t samples = static_cast<uint64_t>(h.Width) * h.Height * h.Channels();
  return h.IsBinary() ? samples * h.SampleBytes() : samples;
}

// The most pixels one byte of the file can give. Binary samples take all their bytes; an ASCII
// sample takes a digit and a blank, a P1 pixel one character (blanks between them may go).
double PnmPixelsPerByte(const TPnmHeader& h) {
  if (h.Kind == '4') return 8;
  if (h.Kind == '1') return 1;
  const double bytesPerSample = h.IsBinary() ? h.SampleBytes() : 2;
  return 1.0 / (bytesPerSample * h.Channels());
}

void ReadPbmRows(TByteSource& source, TPnmText& text, const TPnmHeader& h, TImage& image) {
  const size_t rowBytes = image.Stride();
  // In PBM 1 is black; ours is white. Bits past the width stay 0.
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((h.Width - 1) & 7) + 1));
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Row(y);
    if (h.Kind == '4') {
      auto data = source.Take(rowBytes);
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~data[i]);
      row[rowBytes - 1] &= lastMask;
    } else {
      for (int x = 0; x < image.Width(); ++x)
        if (!text.Bit()) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

// Samples to 8 bits, rounded. Values above the maximum count as the maximum; the reader says
// so in a warning.
std::vector<uint8_t> PnmScaleTable(uint32_t maxval) {
  std::vector<uint8_t> table(maxval + 1);
  for (uint32_t v = 0; v <= maxval; ++v) table[v] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
  return table;
}

// Returns whether some sample was above the maximum value.
bool ReadPnmSampleRows(TByteSource& source, TPnmText& text, const TPnmHeader& h, TImage& image) {
  const std::vector<uint8_t> scale = PnmScaleTable(h.Maxval);
  bool clamped = false;
  auto scaled = [&](uint32_t v) {
    if (v <= h.Maxval) return scale[v];
    clamped = true;
    return scale[h.Maxval];
  };
  const int channels = h.Channels();
  const size_t samplesPerRow = static_cast<size_t>(h.Width) * channels;
  std::vector<uint8_t> row8(samplesPerRow);
  for (int y = 0; y < image.Height(); ++y) {
    if (!h.IsBinary()) {
      for (size_t i = 0; i < samplesPerRow; ++i) row8[i] = scaled(text.Number(UINT32_MAX, "sample"));
    } else if (h.SampleBytes() == 1) {
      auto data = source.Take(samplesPerRow);
      for (size_t i = 0; i < samplesPerRow; ++i) row8[i] = scaled(data[i]);
    } else {
      auto data = source.Take(samplesPerRow * 2);
      for (size_t i = 0; i < samplesPerRow; ++i) row8[i] = scaled((data[2 * i] << 8) | data[2 * i + 1]);
    }
    uint8_t* dst = image.Row(y);
    const uint8_t* src = row8.data();
    for (uint32_t x = 0; x < h.Width; ++x, dst += 3, src += channels) {
      dst[0] = src[channels - 1];
      dst[1] = src[channels == 3 ? 1 : 0];
      dst[2] = src[0];
    }
  }
  return clamped;
}

void ReadPnmFile(TByteSource& source, TImage& image, TIOParams& params) {
  TPnmText text(source);
  const TPnmHeader h = ReadPnmHeader(source, text);
  CheckImageSize("PNM", h.Width, h.Height);
  CheckDeclaredPixels("PNM", h.Width, h.Height, source.Size(), PnmPixelsPerByte(h));
  if (MinimumPnmDataBytes(h) > source.Remaining()) throw TImageError("the PNM file is truncated");
  TImage out(static_cast<int>(h.Width), static_cast<int>(h.Height),
             h.IsBitmap() ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  if (h.IsBitmap()) {
    ReadPbmRows(source, text, h, out);
  } else if (ReadPnmSampleRows(source, text, h, out)) {
    params.Warnings.push_back("some PNM samples were above the maximum value " +
                              std::to_string(h.Maxval) + " and were read as that value");
  }
  image = std::move(out);
}

void ReadPnm(TByteSource& source, TImage& image, TIOParams& params) {
  ReadNamingTruncation("PNM", [&] { ReadPnmFile(source, image, params); });
}

// P6 for colour, P4 for two-colour images; the alpha plane is left out.
void WritePnm(const TImage& image, const TIOParams&, TByteSink& sink) {
  const bool bitmap = image.PixelFormat() == TPixelFormat::Bit1;
  std::string header = std::string(bitmap ? "P4\n" : "P6\n") + std::to_string(image.Width()) +
                       " " + std::to_string(image.Height()) + "\n" + (bitmap ? "" : "255\n");
  sink.Write(header.data(), header.size());
  const size_t rowBytes = bitmap ? image.Stride() : static_cast<size_t>(image.Width()) * 3;
  std::vector<uint8_t> row(rowBytes);
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((image.Width() - 1) & 7) + 1));
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* src = image.Row(y);
    if (bitmap) {
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~src[i]);
      row[rowBytes - 1] &= lastMask;
    } else {
      for (size_t i = 0; i < rowBytes; i += 3) {
        row[i] = src[i + 2];
        row[i + 1] = src[i + 1];
        row[i + 2] = src[i];
      }
    }
    sink.Write(row.data(), row.size());
  }
}

}  // namespace

const TCodec kPnmCodec{DetectPnm, ReadPnm, WritePnm};
