// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Photoshop documents (PSD, and PSB with its wider fields): the composite image is read, the
// layers are skipped; a flat RGB file is written.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/Resolution.h"
#include "imagelib/codecs/Codecs.h"

namespace {

constexpr uint32_t kPsdMaxDimension = 30000;
constexpr uint32_t kPsbMaxDimension = 300000;
constexpr uint16_t kPsdMaxChannels = 56;
constexpr size_t kPsdPaletteBytes = 768;
constexpr int kPackBitsMaxRun = 128;
// The most bytes of a row one byte of PackBits data can give: a header byte and a value
// repeat it up to 128 times.
constexpr double kPackBitsBytesPerByte = kPackBitsMaxRun / 2.0;

enum TPsdColorMode : uint16_t {
  kPsdBitmap = 0,
  kPsdGrey = 1,
  kPsdIndexed = 2,
  kPsdRgb = 3,
  kPsdCmyk = 4,
  kPsdDuotone = 8,
};

enum TPsdCompression : uint16_t { kPsdRaw = 0, kPsdRle = 1 };

enum TPsdResourceId : uint16_t { kPsdResolutionInfo = 1005, kPsdIccProfile = 1039 };

struct TPsdHeader {
  uint16_t Version = 1;  // 2: large document (PSB)
  uint16_t Channels = 0;
  uint32_t Height = 0;
  uint32_t Width = 0;
  uint16_t Depth = 0;
  uint16_t ColorMode = 0;

  bool IsPsb() const { return Version == 2; }
  // Colour channels of the composite; channels after them are extra (alpha, spot colours).
  int ColorChannels() const {
    return ColorMode == kPsdRgb ? 3 : ColorMode == kPsdCmyk ? 4 : 1;
  }
  size_t RowBytes() const { return Depth == 1 ? (Width + 7) / 8 : static_cast<size_t>(Width) * (Depth / 8); }
};

bool DetectPsd(std::span<const uint8_t> head) {
  return head.size() >= 6 && std::memcmp(head.data(), "8BPS", 4) == 0 && head[4] == 0 &&
         (head[5] == 1 || head[5] == 2);
}

TPsdHeader ReadPsdHeader(TByteSource& source) {
  auto signature = source.Take(4);
  if (std::memcmp(signature.data(), "8BPS", 4) != 0) throw TImageError("not a PSD file");
  TPsdHeader h;
  h.Version = source.U16BE();
  if (h.Version != 1 && h.Version != 2) throw TImageError("unsupported PSD version");
  source.Skip(6);
  h.Channels = source.U16BE();
  h.Height = source.U32BE();
  h.Width = source.U32BE();
  h.Depth = source.U16BE();
  h.ColorMode = source.U16BE();
  if (h.Channels == 0 || h.Channels > kPsdMaxChannels) throw TImageError("corrupt PSD header");
  const uint32_t maxDimension = h.IsPsb() ? kPsbMaxDimension : kPsdMaxDimension;
  if (h.Width > maxDimension || h.Height > maxDimension) throw TImageError("corrupt PSD header");
  const bool supported =
      (h.ColorMode == kPsdBitmap && h.Depth == 1) ||
      (h.ColorMode == kPsdIndexed && h.Depth == 8) ||
      ((h.ColorMode == kPsdGrey || h.ColorMode == kPsdDuotone || h.ColorMode == kPsdRgb ||
        h.ColorMode == kPsdCmyk) && (h.Depth == 8 || h.Depth == 16));
  if (!supported) throw TImageError("unsupported kind of PSD file");
  if (h.Channels < h.ColorChannels()) throw TImageError("corrupt PSD header");
  return h;
}

// A section that starts with its length; the source is left at its end.
std::span<const uint8_t> TakePsdSection(TByteSource& source, bool wideLength) {
  const uint64_t length = wideLength ? (static_cast<uint64_t>(source.U32BE()) << 32) | source.U32BE()
                                     : source.U32BE();
  if (length > source.Remaining()) throw TImageError("the PSD file is truncated");
  return source.Take(static_cast<size_t>(length));
}

double PsdFixedToDouble(uint32_t v) { return v / 65536.0; }

void ReadPsdResolution(std::span<const uint8_t> data, TIOParams& params) {
  if (data.size() < 16) return;
  TByteSource in(data);
  double values[2] = {0, 0};
  for (double& value : values) {
    const double resolution = PsdFixedToDouble(in.U32BE());
    const uint16_t unit = in.U16BE();  // 1 per inch, 2 per centimetre
    in.Skip(2);
    value = unit == 2 ? DpiFromPerCentimetre(resolution) : resolution;
  }
  SetReadDpi(params, values[0], values[1]);
}

// Image resources: "8BIM" blocks of an id, a padded Pascal name and padded data.
void ReadPsdResources(std::span<const uint8_t> section, TIOParams& params) {
  TByteSource in(section);
  while (in.Remaining() >= 12) {
    auto signature = in.Take(4);
    if (std::memcmp(signature.data(), "8BIM", 4) != 0) return;
    const uint16_t id = in.U16BE();
    const uint8_t nameLength = in.U8();
    in.Skip((nameLength + 1u) % 2 ? nameLength + 1u : nameLength);
    const uint32_t size = in.U32BE();
    if (size > in.Remaining()) return;
    auto data = in.Take(size);
    if (size % 2 && in.Remaining() > 0) in.Skip(1);
    if (id == kPsdResolutionInfo) ReadPsdResolution(data, params);
    if (id == kPsdIccProfile) params.IccProfile.assign(data.begin(), data.end());
  }
}

// A negative layer count says that the first extra channel of the composite holds its
// transparency.
bool CompositeHasTransparency(std::span<const uint8_t> layerSection, bool psb) {
  TByteSource in(layerSection);
  if (in.Remaining() < (psb ? 8u : 4u) + 2u) return false;
  if (psb) in.Skip(4);
  const uint32_t layerInfoLength = in.U32BE();
  if (layerInfoLength < 2) return false;
  return static_cast<int16_t>(in.U16BE()) < 0;
}

// PackBits: a header n, then n + 1 literal bytes (n >= 0) or one byte repeated 1 - n times.
void UnpackBits(std::span<const uint8_t> in, uint8_t* out, size_t outSize) {
  size_t i = 0, o = 0;
  while (o < outSize) {
    if (i >= in.size()) throw TImageError("a PSD compressed row is too short");
    const int n = static_cast<int8_t>(in[i++]);
    if (n == -128) continue;
    const size_t count = n >= 0 ? n + 1u : 1u - n;
    const size_t needed = n >= 0 ? count : 1;
    if (o + count > outSize || needed > in.size() - i)
      throw TImageError("corrupt PSD compressed row");
    if (n >= 0)
      std::memcpy(out + o, in.data() + i, count);
    else
      std::memset(out + o, in[i], count);
    i += needed;
    o += count;
  }
}

// Hands out the rows of the channels in file order, raw or decompressed.
class TPsdRowReader {
public:
  TPsdRowReader(TByteSource& source, const TPsdHeader& h, int channelsToRead)
      : Source(source), RowBytes(h.RowBytes()) {
    Compression = source.U16BE();
    if (Compression != kPsdRaw && Compression != kPsdRle)
      throw TImageError("unsupported PSD compression");
    // Every channel we read stores depth bits a pixel, raw or packed.
    const double pixelsPerRawByte = 8.0 / (h.Depth * channelsToRead);
    CheckDeclaredPixels("PSD", h.Width, h.Height, source.Size(),
                        Compression == kPsdRle ? kPackBitsBytesPerByte * pixelsPerRawByte
                                               : pixelsPerRawByte);
    const uint64_t rows = static_cast<uint64_t>(channelsToRead) * h.Height;
    if (Compression == kPsdRaw) {
      if (rows * RowBytes > source.Remaining()) throw TImageError("the PSD file is truncated");
    } else {
      ReadRowSizes(h, rows);
    }
    Row.resize(RowBytes);
  }

  const uint8_t* Next() {
    if (Compression == kPsdRaw) return Source.Take(RowBytes).data();
    UnpackBits(Source.Take(RowSizes[NextRow++]), Row.data(), RowBytes);
    return Row.data();
  }

private:
  // The table lists every channel's rows; those we read must fit in what follows, and no row
  // can unpack to more than 64 times its size.
  void ReadRowSizes(const TPsdHeader& h, uint64_t rowsToRead) {
    const uint64_t entries = static_cast<uint64_t>(h.Channels) * h.Height;
    const int entryBytes = h.IsPsb() ? 4 : 2;
    if (entries * entryBytes > Source.Remaining()) throw TImageError("the PSD file is truncated");
    auto table = Source.Take(entries * entryBytes);
    TByteSource in(table);
    RowSizes.resize(rowsToRead);
    uint64_t total = 0;
    for (auto& size : RowSizes) {
      size = h.IsPsb() ? in.U32BE() : in.U16BE();
      total += size;
    }
    const uint64_t minimum = rowsToRead * 2 * ((RowBytes + kPackBitsMaxRun - 1) / kPackBitsMaxRun);
    if (total > Source.Remaining() || minimum > Source.Remaining())
      throw TImageError("the PSD file is truncated");
  }

  TByteSource& Source;
  size_t RowBytes;
  uint16_t Compression = kPsdRaw;
  std::vector<uint32_t> RowSizes;
  size_t NextRow = 0;
  std::vector<uint8_t> Row;
};

// Puts the channels' rows into the image. RGB, grey and indexed composites without
// transparency go straight in; CMYK and transparent ones are gathered at 16 bits first, because
// every output value needs several channels of the same pixel.
class TPsdComposer {
public:
  TPsdComposer(const TPsdHeader& h, std::vector<uint8_t> palette, bool alpha, TImage& image)
      : Header(h), Palette(std::move(palette)), Alpha(alpha), Image(image), Samples(h.Width) {
    if (Gathers())
      Planes.resize(static_cast<size_t>(h.ColorChannels() + (alpha ? 1 : 0)) * h.Width * h.Height);
  }

  void PutRow(int channel, int y, const uint8_t* data) {
    if (Header.Depth == 1) {
      PutBitmapRow(y, data);
    } else if (Gathers()) {
      uint16_t* plane = Planes.data() + (static_cast<size_t>(channel) * Header.Height + y) * Header.Width;
      for (uint32_t x = 0; x < Header.Width; ++x)
        plane[x] = Header.Depth == 8 ? data[x] * 257 : static_cast<uint16_t>((data[2 * x] << 8) | data[2 * x + 1]);
    } else {
      PutColorRow(channel, y, ToEightBit(data));
    }
  }

  // CMYK then goes through the document's profile into sRGB instead of the plain formula.
  void UseProfile(TToSrgb profile) {
    Profile = std::move(profile);
    if (Profile) Inks.resize(static_cast<size_t>(Header.Width) * 4);
  }

  void Finish() {
    if (!Gathers()) return;
    const size_t planeSize = static_cast<size_t>(Header.Width) * Header.Height;
    const int colors = Header.ColorChannels();
    for (int y = 0; y < Image.Height(); ++y) {
      uint8_t* p = Image.Row(y);
      for (int x = 0; x < Image.Width(); ++x, p += 3) {
        const size_t at = static_cast<size_t>(y) * Header.Width + x;
        double v[4] = {};
        for (int c = 0; c < colors; ++c) v[c] = Planes[c * planeSize + at];
        if (Alpha) {
          const uint16_t a = Planes[colors * planeSize + at];
          Image.AlphaRow(y)[x] = Scale16To8(a);
          if (Header.ColorMode != kPsdIndexed) Unblend(v, colors, a);
        }
        if (Profile)
          for (int c = 0; c < 4; ++c) Inks[4 * static_cast<size_t>(x) + c] = static_cast<uint16_t>(v[c]);
        else
          ToBgr(v, p);
      }
      if (Profile) Profile.ToBgr(Inks.data(), Image.Row(y), Header.Width);
    }
  }

private:
  bool Gathers() const { return Header.Depth != 1 && (Alpha || Header.ColorMode == kPsdCmyk); }

  // A transparent composite is stored blended over white; this takes the white out again.
  static void Unblend(double* v, int colors, uint16_t a) {
    if (a == 0 || a == 65535) return;
    const double gamma = a / 65535.0;
    for (int c = 0; c < colors; ++c)
      v[c] = std::clamp(std::round((v[c] - (1.0 - gamma) * 65535.0) / gamma), 0.0, 65535.0);
  }

  void ToBgr(const double* v, uint8_t* p) const {
    auto eight = [](double v16) { return Scale16To8(static_cast<uint16_t>(v16)); };
    switch (Header.ColorMode) {
      case kPsdRgb:
        p[0] = eight(v[2]);
        p[1] = eight(v[1]);
        p[2] = eight(v[0]);
        break;
      case kPsdCmyk:
        // Stored inverted (65535 no ink): colour = (1 - ink) × (1 - black).
        for (int c = 0; c < 3; ++c) p[2 - c] = eight(std::round(v[c] * v[3] / 65535.0));
        break;
      case kPsdIndexed: {
        const int index = static_cast<int>(v[0]) / 257;
        p[0] = Palette[512 + index];
        p[1] = Palette[256 + index];
        p[2] = Palette[index];
        break;
      }
      default:  // grey and duotone
        p[0] = p[1] = p[2] = eight(v[0]);
    }
  }

  void PutBitmapRow(int y, const uint8_t* data) {
    // In bitmap mode 1 is black; ours is white.
    uint8_t* row = Image.Row(y);
    const size_t bytes = Image.Stride();
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~data[i]);
    row[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (((Header.Width - 1) & 7) + 1));
  }

  void PutColorRow(int channel, int y, const uint8_t* s) {
    const int width = static_cast<int>(Header.Width);
    uint8_t* p = Image.Row(y);
    switch (Header.ColorMode) {
      case kPsdRgb:
        for (int x = 0; x < width; ++x) p[3 * x + 2 - channel] = s[x];
        break;
      case kPsdIndexed:
        for (int x = 0; x < width; ++x) {
          p[3 * x] = Palette[512 + s[x]];
          p[3 * x + 1] = Palette[256 + s[x]];
          p[3 * x + 2] = Palette[s[x]];
        }
        break;
      default:  // grey and duotone
        for (int x = 0; x < width; ++x) p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = s[x];
    }
  }

  const uint8_t* ToEightBit(const uint8_t* data) {
    if (Header.Depth == 8) return data;
    for (size_t x = 0; x < Samples.size(); ++x)
      Samples[x] = Scale16To8(static_cast<uint16_t>((data[2 * x] << 8) | data[2 * x + 1]));
    return Samples.data();
  }

  const TPsdHeader& Header;
  std::vector<uint8_t> Palette;
  bool Alpha;
  TImage& Image;
  std::vector<uint8_t> Samples;
  std::vector<uint16_t> Planes;  // channel after channel, row after row
  TToSrgb Profile;
  std::vector<uint16_t> Inks;    // one row of CMYK for Profile
};

void RemoveAlphaIfOpaque(TImage& image) {
  if (!image.HasAlpha()) return;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* a = image.AlphaRow(y);
    if (!std::all_of(a, a + image.Width(), [](uint8_t v) { return v == 255; })) return;
  }
  image.RemoveAlpha();
}

void ReadPsdFile(TByteSource& source, TImage& image, TIOParams& params) {
  const TPsdHeader h = ReadPsdHeader(source);
  CheckImageSize("PSD", h.Width, h.Height);
  auto colorModeData = TakePsdSection(source, false);
  std::vector<uint8_t> palette;
  if (h.ColorMode == kPsdIndexed) {
    if (colorModeData.size() < kPsdPaletteBytes) throw TImageError("the PSD colour table is missing");
    palette.assign(colorModeData.begin(), colorModeData.begin() + kPsdPaletteBytes);
  }
  ReadPsdResources(TakePsdSection(source, false), params);
  auto layerSection = TakePsdSection(source, h.IsPsb());
  const bool alpha = h.Depth != 1 && h.Channels > h.ColorChannels() &&
                     CompositeHasTransparency(layerSection, h.IsPsb());
  const int channelsToRead = h.ColorChannels() + (alpha ? 1 : 0);

  TPsdRowReader rows(source, h, channelsToRead);
  TImage out(static_cast<int>(h.Width), static_cast<int>(h.Height),
             h.Depth == 1 ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  if (alpha) out.AddAlpha(255);
  TPsdComposer composer(h, std::move(palette), alpha, out);
  std::string profileProblem;
  if (h.ColorMode == kPsdCmyk)
    composer.UseProfile(TToSrgb::FromProfile(params.IccProfile, TSourcePixels::Cmyk16Inverted, &profileProblem));
  for (int channel = 0; channel < channelsToRead; ++channel)
    for (int y = 0; y < out.Height(); ++y) composer.PutRow(channel, y, rows.Next());
  composer.Finish();
  if (h.ColorMode == kPsdCmyk)
    LeaveSourceProfile(params, profileProblem);
  else if (h.ColorMode == kPsdGrey)
    ConvertGreyToSrgb(out, params);
  RemoveAlphaIfOpaque(out);
  image = std::move(out);
}

void ReadPsd(TByteSource& source, TImage& image, TIOParams& params) {
  ReadNamingTruncation("PSD", [&] { ReadPsdFile(source, image, params); });
}

void PutU16BE(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  PutU16BE(out, v >> 16);
  PutU16BE(out, v & 0xFFFF);
}

void PutPsdResource(std::vector<uint8_t>& out, uint16_t id, std::span<const uint8_t> data) {
  out.insert(out.end(), {'8', 'B', 'I', 'M'});
  PutU16BE(out, id);
  PutU16BE(out, 0);  // empty name, padded
  PutU32BE(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
}

std::vector<uint8_t> PsdResources(const TIOParams& params) {
  std::vector<uint8_t> out;
  if (const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY); dpi.IsKnown()) {
    auto fixed = [](double dpi) {
      return static_cast<uint32_t>(std::clamp(std::lround(dpi * 65536.0), 1L, 0x7FFFFFFFL));
    };
    std::vector<uint8_t> info;
    for (double axis : {dpi.X, dpi.Y}) {
      PutU32BE(info, fixed(axis));
      PutU16BE(info, 1);  // pixels per inch
      PutU16BE(info, 1);  // size shown in inches
    }
    PutPsdResource(out, kPsdResolutionInfo, info);
  }
  if (!params.IccProfile.empty() && params.IccProfile.size() < 0x7FFFFFFF)
    PutPsdResource(out, kPsdIccProfile, params.IccProfile);
  return out;
}

// PackBits: runs of two or more equal bytes repeat, everything else goes literally.
void PackBits(const uint8_t* row, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < kPackBitsMaxRun && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t count = 1;
    while (i + count < size && count < kPackBitsMaxRun &&
           !(i + count + 1 < size && row[i + count] == row[i + count + 1]))
      ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), row + i, row + i + count);
    i += count;
  }
}

// One channel of the image, run-length compressed: the byte count of each row, then the rows.
struct TPackedChannel {
  std::vector<uint8_t> RowSizes;
  std::vector<uint8_t> Data;
};

// Channel 0-2: red, green, blue; 3: the alpha plane. blendOverWhite gives the colours as a
// transparent composite holds them: over white, as Photoshop stores it and readers undo it.
TPackedChannel PackChannel(const TImage& image, int channel, bool blendOverWhite) {
  const int width = image.Width();
  TPackedChannel packed;
  std::vector<uint8_t> plane(static_cast<size_t>(width));
  packed.Data.reserve(static_cast<size_t>(width) * image.Height() / 2);
  for (int y = 0; y < image.Height(); ++y) {
    if (channel == 3) {
      std::memcpy(plane.data(), image.AlphaRow(y), plane.size());
    } else {
      const uint8_t* row = image.Row(y) + (2 - channel);
      for (int x = 0; x < width; ++x) plane[x] = row[3 * x];
      if (blendOverWhite) {
        const uint8_t* alpha = image.AlphaRow(y);
        for (int x = 0; x < width; ++x)
          plane[x] = static_cast<uint8_t>((plane[x] * alpha[x] + 255 * (255 - alpha[x]) + 127) / 255);
      }
    }
    const size_t before = packed.Data.size();
    PackBits(plane.data(), plane.size(), packed.Data);
    PutU16BE(packed.RowSizes, static_cast<unsigned>(packed.Data.size() - before));
  }
  return packed;
}

// The layer and mask section of an image with alpha: Photoshop takes the composite's first
// extra channel for its transparency only when the layer count is negative, so the image
// goes in once more as its one layer, with the alpha plane as that layer's transparency.
std::vector<uint8_t> PsdLayerSection(const TImage& image,
                                     const std::vector<TPackedChannel>& channels) {
  std::vector<uint8_t> info;
  PutU16BE(info, static_cast<uint16_t>(-1));  // one layer; extra channel 0 is transparency
  for (uint32_t edge : {0u, 0u, static_cast<uint32_t>(image.Height()),
                        static_cast<uint32_t>(image.Width())})
    PutU32BE(info, edge);  // top, left, bottom, right
  PutU16BE(info, 4);
  const int ids[4] = {0, 1, 2, -1};  // red, green, blue, transparency
  for (int i = 0; i < 4; ++i) {
    PutU16BE(info, static_cast<uint16_t>(ids[i]));
    const size_t length = 2 + channels[static_cast<size_t>(i)].RowSizes.size() +
                          channels[static_cast<size_t>(i)].Data.size();
    if (length > 0xFFFFFFFFu) throw TImageError("the image is too large for a PSD file");
    PutU32BE(info, static_cast<uint32_t>(length));
  }
  info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
  info.insert(info.end(), {255, 0, 0, 0});  // opacity, clipping, flags (visible), filler
  const uint8_t name[8] = {5, 'L', 'a', 'y', 'e', 'r', 0, 0};  // padded to four bytes
  PutU32BE(info, 4 + 4 + sizeof name);
  PutU32BE(info, 0);  // no layer mask
  PutU32BE(info, 0);  // no blending ranges
  info.insert(info.end(), name, name + sizeof name);
  for (const TPackedChannel& channel : channels) {
    PutU16BE(info, kPsdRle);
    info.insert(info.end(), channel.RowSizes.begin(), channel.RowSizes.end());
    info.insert(info.end(), channel.Data.begin(), channel.Data.end());
  }
  if (info.size() % 2) info.push_back(0);
  if (info.size() + 12 > 0xFFFFFFFFu) throw TImageError("the image is too large for a PSD file");

  std::vector<uint8_t> section;
  PutU32BE(section, static_cast<uint32_t>(info.size() + 8));
  PutU32BE(section, static_cast<uint32_t>(info.size()));
  section.insert(section.end(), info.begin(), info.end());
  PutU32BE(section, 0);  // no global layer mask
  return section;
}

// An 8-bit RGB file, version 1, run-length compressed, with resolution and colour profile.
// Flat without alpha; with an alpha plane, a transparency channel and one layer.
void WritePsd(const TImage& image, const TIOParams& params, TByteSink& sink) {
  if (static_cast<uint32_t>(image.Width()) > kPsdMaxDimension ||
      static_cast<uint32_t>(image.Height()) > kPsdMaxDimension)
    throw TImageError("PSD files hold at most 30000 × 30000 pixels");
  TImage converted;
  const TImage* source = &image;
  if (image.PixelFormat() != TPixelFormat::Rgb24) {
    converted = image;
    converted.ConvertTo24Bit();
    source = &converted;
  }
  const bool withAlpha = source->HasAlpha();
  // The layer keeps the colours as they are; the composite has them blended.
  std::vector<TPackedChannel> channels, layer;
  for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel) {
    channels.push_back(PackChannel(*source, channel, withAlpha && channel < 3));
    if (withAlpha) layer.push_back(channel < 3 ? PackChannel(*source, channel, false) : channels.back());
  }

  std::vector<uint8_t> head = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  PutU16BE(head, withAlpha ? 4 : 3);
  PutU32BE(head, static_cast<uint32_t>(image.Height()));
  PutU32BE(head, static_cast<uint32_t>(image.Width()));
  PutU16BE(head, 8);
  PutU16BE(head, kPsdRgb);
  PutU32BE(head, 0);  // no colour mode data
  const std::vector<uint8_t> resources = PsdResources(params);
  PutU32BE(head, static_cast<uint32_t>(resources.size()));
  head.insert(head.end(), resources.begin(), resources.end());
  if (withAlpha) {
    const std::vector<uint8_t> layers = PsdLayerSection(*source, layer);
    head.insert(head.end(), layers.begin(), layers.end());
  } else {
    PutU32BE(head, 0);  // no layers
  }
  PutU16BE(head, kPsdRle);

  sink.Write(head.data(), head.size());
  for (const TPackedChannel& channel : channels)
    sink.Write(channel.RowSizes.data(), channel.RowSizes.size());
  for (const TPackedChannel& channel : channels)
    sink.Write(channel.Data.data(), channel.Data.size());
}

}  // namespace

const TCodec kPsdCodec{DetectPsd, ReadPsd, WritePsd};
