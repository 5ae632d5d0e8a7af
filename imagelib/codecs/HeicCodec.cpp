// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// HEIC: the container parsed by HeifBoxes, the HEVC pictures decoded by libde265. libheif is
// not used, since it brings an HEVC encoder into every process that loads it.
//
// The primary image is read as viewers show it: a single HEVC picture or a grid of HEVC tiles
// (phones write 512 x 512 tiles), with its alpha image when it has one, its crop, rotation and
// mirroring applied in the order the file lists them. Pixels come out as libheif 1.15's own
// conversion makes them, so that we agree with heif-convert to the bit: each chroma sample stands
// for the two or four pixels it covers (no interpolation), with the matrix and range the colr box
// names or else the ones the HEVC stream names (BT.601 when it names none), in libheif's floating
// point. More than 8 bits per sample are rounded to 8.

#include <libde265/de265.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/Metadata.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/codecs/HeifBoxes.h"

namespace {

TLazyLibrary kDe265Library("HEIC", VANTORIA_DE265_SONAME);

}  // namespace

// clang-format off
#define de265_decode VANTORIA_LAZY(kDe265Library, de265_decode)
#define de265_flush_data VANTORIA_LAZY(kDe265Library, de265_flush_data)
#define de265_free_decoder VANTORIA_LAZY(kDe265Library, de265_free_decoder)
#define de265_get_bits_per_pixel VANTORIA_LAZY(kDe265Library, de265_get_bits_per_pixel)
#define de265_get_chroma_format VANTORIA_LAZY(kDe265Library, de265_get_chroma_format)
#define de265_get_error_text VANTORIA_LAZY(kDe265Library, de265_get_error_text)
#define de265_get_image_full_range_flag VANTORIA_LAZY(kDe265Library, de265_get_image_full_range_flag)
#define de265_get_image_height VANTORIA_LAZY(kDe265Library, de265_get_image_height)
#define de265_get_image_matrix_coefficients VANTORIA_LAZY(kDe265Library, de265_get_image_matrix_coefficients)
#define de265_get_image_plane VANTORIA_LAZY(kDe265Library, de265_get_image_plane)
#define de265_get_image_width VANTORIA_LAZY(kDe265Library, de265_get_image_width)
#define de265_isOK VANTORIA_LAZY(kDe265Library, de265_isOK)
#define de265_new_decoder VANTORIA_LAZY(kDe265Library, de265_new_decoder)
#define de265_peek_next_picture VANTORIA_LAZY(kDe265Library, de265_peek_next_picture)
#define de265_push_NAL VANTORIA_LAZY(kDe265Library, de265_push_NAL)
#define de265_release_next_picture VANTORIA_LAZY(kDe265Library, de265_release_next_picture)
#define de265_reset VANTORIA_LAZY(kDe265Library, de265_reset)
#define de265_start_worker_threads VANTORIA_LAZY(kDe265Library, de265_start_worker_threads)
// clang-format on

namespace {

using heif::FourCc;
using heif::TItem;
using heif::THeifFile;
using heif::TProperty;

// An HEVC picture can describe a flat area in next to no bits: x265 codes a flat grey 4096 x 4096
// picture in about 3.6 kB, some 4600 pixels a byte, and a flat 512 x 512 tile in about 100
// bytes. Seven times the best seen lets every honest file in and keeps out a header that claims
// gigapixels over a few bytes.
constexpr double kHevcPixelsPerByte = 32768;
// Phones write about a hundred tiles. The largest picture allowed in tiles of 256 x 256 takes
// some 6100; more is a file meant to cost time.
constexpr size_t kMaxTiles = 16384;
// EXIF and XMP larger than this are not metadata a photo carries.
constexpr uint64_t kMaxMetadataBytes = 16u << 20;
// How many times de265_decode may be called for one picture: it handles a NAL unit or a slice
// per call, far fewer than this; a stream that keeps it busy longer is given up on.
constexpr int kMaxDecodeCalls = 1 << 20;

[[noreturn]] void Corrupt(const std::string& what) {
  throw TImageError("corrupt HEIC data: " + what);
}

std::string ItemName(const TItem& item) { return "item " + std::to_string(item.Id); }

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// --- colour ---

struct TColourInfo {
  bool Known = false;  // from a colr nclx box; else the stream's own (VUI) values count
  int Matrix = 2;
  bool FullRange = true;
};

TColourInfo NclxOf(const THeifFile& file, const TItem& item) {
  for (const TProperty* property : file.PropertiesOf(item)) {
    if (property->Type != FourCc("colr") || property->Payload.size() < 4) continue;
    if (Be32(property->Payload.data()) != FourCc("nclx")) continue;
    if (property->Payload.size() < 11) Corrupt("the colr box is too short");
    const uint8_t* p = property->Payload.data() + 4;
    TColourInfo info;
    info.Known = true;
    info.Matrix = (p[4] << 8) | p[5];
    info.FullRange = (p[6] & 0x80) != 0;
    return info;
  }
  return {};
}

// The profile of a colr prof or rICC box, or nothing.
std::span<const uint8_t> IccOf(const THeifFile& file, const TItem& item) {
  for (const TProperty* property : file.PropertiesOf(item)) {
    if (property->Type != FourCc("colr") || property->Payload.size() < 4) continue;
    const uint32_t type = Be32(property->Payload.data());
    if (type == FourCc("prof") || type == FourCc("rICC")) return property->Payload.subspan(4);
  }
  return {};
}

// Y'CbCr to R'G'B' factors of a matrix: R = Y + RCr Cr, G = Y + GCb Cb + GCr Cr, B = Y + BCb Cb.
struct TCoefficients {
  float RCr, GCb, GCr, BCb;
};

TCoefficients CoefficientsOf(int matrix) {
  float kr = 0.299f, kb = 0.114f;  // BT.601, also for an unspecified matrix
  switch (matrix) {
    case 1: kr = 0.2126f; kb = 0.0722f; break;
    case 4: kr = 0.30f; kb = 0.11f; break;
    case 7: kr = 0.212f; kb = 0.087f; break;
    case 9: case 10: kr = 0.2627f; kb = 0.0593f; break;
    default: break;
  }
  const float kg = 1 - kr - kb;
  return {2 * (1 - kr), -2 * kb * (1 - kb) / kg, -2 * kr * (1 - kr) / kg, 2 * (1 - kb)};
}

int ClipRound(float v, int maxValue) {
  const long x = static_cast<long>(v + 0.5f);
  return static_cast<int>(std::clamp<long>(x, 0, maxValue));
}

// Samples of more than 8 bits to 8, rounded.
class TTo8 {
public:
  explicit TTo8(int bits) : Max((1 << bits) - 1) {}
  uint8_t operator()(int v) const { return static_cast<uint8_t>((v * 255 + Max / 2) / Max); }

private:
  int Max;
};

// A decoded picture's planes.
struct TPlanes {
  const uint8_t* Plane[3] = {};
  int Stride[3] = {};
  int Bits = 8;
  int ShiftX = 1, ShiftY = 1;  // chroma subsampling
  bool Mono = false;
};

template <class TSample>
const TSample* RowOf(const TPlanes& p, int plane, int y) {
  return reinterpret_cast<const TSample*>(p.Plane[plane] + static_cast<ptrdiff_t>(y) * p.Stride[plane]);
}

// The region of a picture to convert: columns [0, Width) of rows [0, Height), into the image
// at (X, Y).
struct TPlacement {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// 8-bit samples: libheif's floating-point arithmetic, term for term and in the same order (so
// that every sum rounds as it does there), with the products of each chroma value taken from
// tables.
void Convert8(const TPlanes& p, const TColourInfo& colour, TImage& out, const TPlacement& at) {
  const TCoefficients c = CoefficientsOf(colour.Matrix);
  std::array<float, 256> luma, rCr, gCb, gCr, bCb;
  for (int v = 0; v < 256; ++v) {
    float chroma = static_cast<float>(v - 128);
    if (colour.FullRange) {
      luma[v] = static_cast<float>(v);
    } else {
      luma[v] = (static_cast<float>(v) - 16.0f) * 1.1689f;
      chroma *= 1.1429f;
    }
    rCr[v] = c.RCr * chroma;
    gCb[v] = c.GCb * chroma;
    gCr[v] = c.GCr * chroma;
    bCb[v] = c.BCb * chroma;
  }
  auto clip = [](float v) {
    const int x = static_cast<int>(v + 0.5f);
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  for (int y = 0; y < at.Height; ++y) {
    const uint8_t* yRow = RowOf<uint8_t>(p, 0, y);
    const uint8_t* cbRow = RowOf<uint8_t>(p, 1, y >> p.ShiftY);
    const uint8_t* crRow = RowOf<uint8_t>(p, 2, y >> p.ShiftY);
    uint8_t* dst = out.Row(at.Y + y) + 3 * static_cast<size_t>(at.X);
    for (int x = 0; x < at.Width; ++x, dst += 3) {
      const int cx = x >> p.ShiftX;
      const float yv = luma[yRow[x]];
      const uint8_t cb = cbRow[cx], cr = crRow[cx];
      dst[0] = clip(yv + bCb[cb]);
      dst[1] = clip(yv + gCb[cb] + gCr[cr]);
      dst[2] = clip(yv + rCr[cr]);
    }
  }
}

// Everything else, in floating point as libheif does it.
template <class TSample>
void ConvertGeneral(const TPlanes& p, const TColourInfo& colour, TImage& out, const TPlacement& at) {
  const int maxValue = (1 << p.Bits) - 1;
  const TTo8 to8(p.Bits);
  auto put = [&](int v) { return p.Bits == 8 ? static_cast<uint8_t>(v) : to8(v); };
  if (p.Mono) {
    for (int y = 0; y < at.Height; ++y) {
      const TSample* yRow = RowOf<TSample>(p, 0, y);
      uint8_t* dst = out.Row(at.Y + y) + 3 * static_cast<size_t>(at.X);
      for (int x = 0; x < at.Width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = put(yRow[x]);
    }
    return;
  }
  const TCoefficients c = CoefficientsOf(colour.Matrix);
  const int half = 1 << (p.Bits - 1);
  const float offset = static_cast<float>(16 << (p.Bits - 8));
  for (int y = 0; y < at.Height; ++y) {
    const TSample* yRow = RowOf<TSample>(p, 0, y);
    const TSample* cbRow = RowOf<TSample>(p, 1, y >> p.ShiftY);
    const TSample* crRow = RowOf<TSample>(p, 2, y >> p.ShiftY);
    uint8_t* dst = out.Row(at.Y + y) + 3 * static_cast<size_t>(at.X);
    for (int x = 0; x < at.Width; ++x, dst += 3) {
      const int cx = x >> p.ShiftX;
      int r, g, b;
      if (colour.Matrix == 0) {  // the planes are G, B and R
        if (colour.FullRange) {
          r = crRow[cx], g = yRow[x], b = cbRow[cx];
        } else {
          r = ClipRound((crRow[cx] - offset) * 1.1429f, maxValue);
          g = ClipRound((yRow[x] - offset) * 1.1689f, maxValue);
          b = ClipRound((cbRow[cx] - offset) * 1.1429f, maxValue);
        }
      } else if (colour.Matrix == 8) {  // YCgCo
        const int yv = yRow[x], cg = cbRow[cx] - half, co = crRow[cx] - half;
        r = std::clamp(yv - cg + co, 0, maxValue);
        g = std::clamp(yv + cg, 0, maxValue);
        b = std::clamp(yv - cg - co, 0, maxValue);
      } else {
        float yv = static_cast<float>(yRow[x]);
        float cb = static_cast<float>(cbRow[cx] - half);
        float cr = static_cast<float>(crRow[cx] - half);
        if (!colour.FullRange) {
          yv = (yv - offset) * 1.1689f;
          cb *= 1.1429f;
          cr *= 1.1429f;
        }
        r = ClipRound(yv + c.RCr * cr, maxValue);
        g = ClipRound(yv + c.GCb * cb + c.GCr * cr, maxValue);
        b = ClipRound(yv + c.BCb * cb, maxValue);
      }
      dst[0] = put(b);
      dst[1] = put(g);
      dst[2] = put(r);
    }
  }
}

void ConvertColour(const TPlanes& p, const TColourInfo& colour, TImage& out, const TPlacement& at) {
  if (p.Bits == 8 && !p.Mono && colour.Matrix != 0 && colour.Matrix != 8)
    Convert8(p, colour, out, at);
  else if (p.Bits == 8)
    ConvertGeneral<uint8_t>(p, colour, out, at);
  else
    ConvertGeneral<uint16_t>(p, colour, out, at);
}

// The same for a large picture, in bands of rows on several threads: a single picture's
// conversion would otherwise run on one core after libde265 used them all.
void ConvertInBands(const TPlanes& p, const TColourInfo& colour, TImage& out, const TPlacement& at,
                    int threads) {
  constexpr int kMinBand = 128;
  const int bands = std::clamp(at.Height / kMinBand, 1, threads);
  if (bands == 1) {
    ConvertColour(p, colour, out, at);
    return;
  }
  // Bands start on even rows, so that each begins with a chroma row of its own.
  const int step = ((at.Height + bands - 1) / bands + 1) & ~1;
  auto band = [&](int first) {
    TPlanes part = p;
    for (int c = 0; c < 3; ++c) {
      const int row = c == 0 ? first : first >> p.ShiftY;
      if (part.Plane[c]) part.Plane[c] += static_cast<ptrdiff_t>(row) * p.Stride[c];
    }
    const TPlacement placed{at.X, at.Y + first, at.Width, std::min(step, at.Height - first)};
    ConvertColour(part, colour, out, placed);
  };
  std::vector<std::thread> helpers;
  for (int first = step; first < at.Height; first += step) {
    try {
      helpers.emplace_back(band, first);
    } catch (const std::system_error&) {
      band(first);  // no thread to be had: this one does it
    }
  }
  band(0);
  for (std::thread& helper : helpers) helper.join();
}

// The luma of an alpha image into the alpha plane, as it is: alpha images are full range.
void ConvertAlpha(const TPlanes& p, TImage& out, const TPlacement& at) {
  const TTo8 to8(p.Bits);
  for (int y = 0; y < at.Height; ++y) {
    uint8_t* dst = out.AlphaRow(at.Y + y) + at.X;
    if (p.Bits == 8) {
      std::memcpy(dst, RowOf<uint8_t>(p, 0, y), static_cast<size_t>(at.Width));
    } else {
      const uint16_t* src = RowOf<uint16_t>(p, 0, y);
      for (int x = 0; x < at.Width; ++x) dst[x] = to8(src[x]);
    }
  }
}

// --- the pictures of an image item ---

struct TTile {
  const TItem* Item = nullptr;
  int X = 0, Y = 0;
};

// What a decoded image item is made of: one HEVC picture, or tiles of equal size laid out in
// rows, cut to the output size.
struct TLayout {
  int Width = 0, Height = 0;
  int TileWidth = 0, TileHeight = 0;
  bool IsGrid = false;
  std::vector<TTile> Tiles;
  uint64_t CodedBytes = 0;
};

std::pair<uint32_t, uint32_t> IspeOf(const THeifFile& file, const TItem& item) {
  const TProperty* ispe = file.PropertyOf(item, FourCc("ispe"));
  if (!ispe) Corrupt(ItemName(item) + " has no size (ispe box)");
  if (ispe->Payload.size() < 12) Corrupt("the ispe box is too short");
  return {Be32(ispe->Payload.data() + 4), Be32(ispe->Payload.data() + 8)};
}

// The parameter sets must declare about the size the item does: libde265 allocates what they
// declare before it decodes a thing, so that is checked before anything is decoded.
void CheckCodedSize(const THeifFile& file, const TItem& item, uint32_t width, uint32_t height) {
  const heif::THevcConfig config = heif::ParseHvcc(*file.PropertyOf(item, FourCc("hvcC")));
  bool found = false;
  for (const auto& nal : config.NalUnits) {
    const heif::TSpsSize sps = heif::SpsPictureSize(nal);
    if (sps.Width == 0 && sps.Height == 0) continue;
    found = true;
    if (sps.Width < width || sps.Height < height || sps.Width > uint64_t{width} + 64 ||
        sps.Height > uint64_t{height} + 64)
      Corrupt("the HEVC stream declares a picture of " + std::to_string(sps.Width) + " x " +
              std::to_string(sps.Height) + " pixels for an item of " + std::to_string(width) +
              " x " + std::to_string(height));
  }
  if (!found) Corrupt("the hvcC box of " + ItemName(item) + " holds no sequence parameter set");
}

void CheckHevcItem(const THeifFile& file, const TItem& item, std::string_view role) {
  if (item.Type == FourCc("grid")) Corrupt("a grid's tile is itself a grid");
  if (item.Type != FourCc("hvc1"))
    throw TImageError("the HEIC file's " + std::string(role) + " is coded as '" +
                      heif::FourCcText(item.Type) + "', which is not supported (only HEVC is)");
  if (!file.PropertyOf(item, FourCc("hvcC"))) Corrupt(ItemName(item) + " has no hvcC box");
}

// What the item's pictures are, with their declared sizes checked against the limits, the bytes
// they have (repeated tiles count once: the file's size bounds what it can describe) and their
// parameter sets, all before anything is allocated for them.
TLayout LayoutOf(const THeifFile& file, const TItem& item, std::string_view role, uint64_t fileSize) {
  TLayout layout;
  if (item.Type == FourCc("grid")) {
    layout.IsGrid = true;
    const std::vector<uint8_t> data = file.ItemData(item, 64);
    if (data.size() < 8) Corrupt("the grid description is too short");
    const bool wide = (data[1] & 1) != 0;
    if (data.size() < (wide ? 12u : 8u)) Corrupt("the grid description is too short");
    const int rows = data[2] + 1, columns = data[3] + 1;
    const int64_t width = wide ? Be32(data.data() + 4) : (data[4] << 8 | data[5]);
    const int64_t height = wide ? Be32(data.data() + 8) : (data[6] << 8 | data[7]);
    CheckImageSize("HEIC", width, height);
    layout.Width = static_cast<int>(width);
    layout.Height = static_cast<int>(height);
    const std::vector<uint32_t> tiles = file.ReferencesFrom(item.Id, FourCc("dimg"));
    if (tiles.size() != static_cast<size_t>(rows) * columns)
      Corrupt("the grid of " + std::to_string(rows) + " x " + std::to_string(columns) +
              " tiles refers to " + std::to_string(tiles.size()) + " tiles");
    if (tiles.size() > kMaxTiles)
      Corrupt("the grid has " + std::to_string(tiles.size()) + " tiles, more than the " +
              std::to_string(kMaxTiles) + " a picture may have");
    for (size_t i = 0; i < tiles.size(); ++i) {
      if (tiles[i] == item.Id) Corrupt("the grid refers to itself");
      const TItem& tile = file.Get(tiles[i], "grid tile");
      CheckHevcItem(file, tile, role);
      const auto [tw, th] = IspeOf(file, tile);
      if (i == 0) {
        if (tw == 0 || th == 0 || tw > 65536 || th > 65536) Corrupt("a tile of the grid has no pixels");
        layout.TileWidth = static_cast<int>(tw);
        layout.TileHeight = static_cast<int>(th);
      } else if (static_cast<int>(tw) != layout.TileWidth || static_cast<int>(th) != layout.TileHeight) {
        Corrupt("the tiles of the grid differ in size");
      }
      layout.CodedBytes += file.ItemSize(tile);
      layout.Tiles.push_back({&tile, static_cast<int>(i % columns) * layout.TileWidth,
                              static_cast<int>(i / columns) * layout.TileHeight});
    }
    if (int64_t{columns} * layout.TileWidth < width || int64_t{rows} * layout.TileHeight < height)
      Corrupt("the tiles of the grid do not cover its " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels");
    CheckDeclaredPixels("HEIC", width, height, std::min(layout.CodedBytes, fileSize), kHevcPixelsPerByte);
    for (const TTile& tile : layout.Tiles)
      CheckCodedSize(file, *tile.Item, static_cast<uint32_t>(layout.TileWidth),
                     static_cast<uint32_t>(layout.TileHeight));
    // Tiles wholly outside the output are not decoded.
    std::erase_if(layout.Tiles, [&](const TTile& t) { return t.X >= width || t.Y >= height; });
  } else {
    CheckHevcItem(file, item, role);
    const auto [w, h] = IspeOf(file, item);
    CheckImageSize("HEIC", w, h);
    layout.CodedBytes = file.ItemSize(item);
    CheckDeclaredPixels("HEIC", w, h, std::min(layout.CodedBytes, fileSize), kHevcPixelsPerByte);
    CheckCodedSize(file, item, w, h);
    layout.Width = layout.TileWidth = static_cast<int>(w);
    layout.Height = layout.TileHeight = static_cast<int>(h);
    layout.Tiles.push_back({&item, 0, 0});
  }
  return layout;
}

// --- decoding ---

std::string De265Text(de265_error error) {
  const char* text = de265_get_error_text(error);
  return text ? text : "error " + std::to_string(static_cast<int>(error));
}

class TDecoder {
public:
  explicit TDecoder(int threads) : Context(de265_new_decoder()) {
    if (!Context) throw TImageError("not enough memory to read the HEIC file", TImageProblem::NoMemory);
    if (threads > 1) de265_start_worker_threads(Context, threads);
  }
  ~TDecoder() { de265_free_decoder(Context); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Decodes the item's picture and hands its planes to use while they are valid.
  template <class TUse>
  void Decode(const THeifFile& file, const TItem& item, int width, int height, TUse&& use) {
    if (Used) de265_reset(Context);
    Used = true;
    const heif::THevcConfig config = heif::ParseHvcc(*file.PropertyOf(item, FourCc("hvcC")));
    if (config.BitDepthLuma > 16) Corrupt("the hvcC box names more than 16 bits per sample");
    for (const auto& nal : config.NalUnits) Push(nal, width, height);
    const std::vector<uint8_t> data = file.ItemData(item, INT32_MAX);
    const int lengthSize = config.NalLengthSize;
    size_t at = 0;
    while (at < data.size()) {
      if (data.size() - at < static_cast<size_t>(lengthSize))
        Corrupt("the picture data of " + ItemName(item) + " ends inside a NAL unit's length");
      size_t length = 0;
      for (int i = 0; i < lengthSize; ++i) length = (length << 8) | data[at + i];
      at += static_cast<size_t>(lengthSize);
      if (length > data.size() - at)
        Corrupt("a NAL unit of " + ItemName(item) + " runs past the end of its data");
      if (length >= 2) Push({data.data() + at, length}, width, height);
      at += length;
    }
    const de265_error flushed = de265_flush_data(Context);
    if (!de265_isOK(flushed)) Fail(item, flushed);
    int more = 1;
    const de265_image* image = nullptr;
    for (int calls = 0; more && !image; ++calls) {
      if (calls >= kMaxDecodeCalls) Corrupt("the picture of " + ItemName(item) + " does not end");
      const de265_error error = de265_decode(Context, &more);
      if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
      if (!de265_isOK(error)) Fail(item, error);
      image = de265_peek_next_picture(Context);
    }
    if (!image) image = de265_peek_next_picture(Context);
    if (!image) Corrupt("the picture data of " + ItemName(item) + " holds no complete picture");
    struct TRelease {
      de265_decoder_context* Context;
      ~TRelease() { de265_release_next_picture(Context); }
    } release{Context};
    TPlanes planes;
    const de265_chroma chroma = de265_get_chroma_format(image);
    planes.Mono = chroma == de265_chroma_mono;
    planes.ShiftX = chroma == de265_chroma_420 || chroma == de265_chroma_422 ? 1 : 0;
    planes.ShiftY = chroma == de265_chroma_420 ? 1 : 0;
    planes.Bits = de265_get_bits_per_pixel(image, 0);
    if (planes.Bits < 8 || planes.Bits > 16)
      throw TImageError("the HEIC file's pictures have " + std::to_string(planes.Bits) +
                        " bits per sample, which is not supported");
    const int decodedWidth = de265_get_image_width(image, 0);
    const int decodedHeight = de265_get_image_height(image, 0);
    if (decodedWidth < width || decodedHeight < height)
      Corrupt("the picture of " + ItemName(item) + " decodes to " + std::to_string(decodedWidth) +
              " x " + std::to_string(decodedHeight) + " pixels, not the " + std::to_string(width) +
              " x " + std::to_string(height) + " it declares");
    for (int c = 0; c < (planes.Mono ? 1 : 3); ++c) {
      planes.Plane[c] = de265_get_image_plane(image, c, &planes.Stride[c]);
      if (!planes.Plane[c] || (c > 0 && de265_get_bits_per_pixel(image, c) != planes.Bits))
        throw TImageError("the HEIC file's pictures mix bit depths, which is not supported");
    }
    use(planes, decodedWidth, decodedHeight, de265_get_image_matrix_coefficients(image),
        de265_get_image_full_range_flag(image) != 0);
  }

private:
  void Push(std::span<const uint8_t> nal, int width, int height) {
    // A parameter set that declares a picture far larger than the item would make libde265
    // allocate for it before anything else is checked.
    const heif::TSpsSize sps = heif::SpsPictureSize(nal);
    if (sps.Width > static_cast<uint32_t>(width) + 64 || sps.Height > static_cast<uint32_t>(height) + 64)
      Corrupt("the HEVC stream declares a picture of " + std::to_string(sps.Width) + " x " +
              std::to_string(sps.Height) + " pixels for an item of " + std::to_string(width) +
              " x " + std::to_string(height));
    const de265_error error = de265_push_NAL(Context, nal.data(), static_cast<int>(nal.size()), 0, nullptr);
    if (!de265_isOK(error)) throw TImageError("corrupt HEIC data: libde265: " + De265Text(error));
  }

  [[noreturn]] static void Fail(const TItem& item, de265_error error) {
    if (error == DE265_ERROR_OUT_OF_MEMORY)
      throw TImageError("not enough memory to read the HEIC file", TImageProblem::NoMemory);
    Corrupt("the picture of " + ItemName(item) + " cannot be decoded (libde265: " +
            De265Text(error) + ")");
  }

  de265_decoder_context* Context;
  bool Used = false;
};

int HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 16u));
}

// Decodes the layout's pictures into image: colour, or the alpha plane. Tiles are shared out
// among threads with a decoder each; a single picture gets libde265's own worker threads.
void DecodeLayout(const THeifFile& file, const TLayout& layout, const TColourInfo& fileColour,
                  bool alpha, TImage& image) {
  const int threads = HardwareThreads();
  const bool single = layout.Tiles.size() == 1;
  auto decodeTile = [&](TDecoder& decoder, const TTile& tile) {
    decoder.Decode(file, *tile.Item, layout.TileWidth, layout.TileHeight,
                   [&](const TPlanes& planes, int decodedWidth, int decodedHeight, int matrix,
                       bool fullRange) {
                     if (layout.IsGrid && (decodedWidth != layout.TileWidth || decodedHeight != layout.TileHeight))
                       Corrupt("a tile of the grid decodes to " + std::to_string(decodedWidth) + " x " +
                               std::to_string(decodedHeight) + " pixels, not the grid's " +
                               std::to_string(layout.TileWidth) + " x " +
                               std::to_string(layout.TileHeight));
                     const TPlacement at{tile.X, tile.Y, std::min(layout.TileWidth, layout.Width - tile.X),
                                         std::min(layout.TileHeight, layout.Height - tile.Y)};
                     if (alpha) {
                       ConvertAlpha(planes, image, at);
                       return;
                     }
                     TColourInfo colour = fileColour;
                     if (!colour.Known) {
                       colour.Matrix = matrix;
                       colour.FullRange = fullRange;
                     }
                     if (single) ConvertInBands(planes, colour, image, at, threads);
                     else ConvertColour(planes, colour, image, at);
                   });
  };
  if (single || threads == 1) {
    TDecoder decoder(single ? threads : 1);
    for (const TTile& tile : layout.Tiles) decodeTile(decoder, tile);
    return;
  }
  const int workers = static_cast<int>(std::min<size_t>(threads, layout.Tiles.size()));
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  auto work = [&] {
    try {
      TDecoder decoder(1);
      for (size_t i; !failed && (i = next++) < layout.Tiles.size();) decodeTile(decoder, layout.Tiles[i]);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < workers; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones there are take all tiles
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

// --- transformations ---

// A rational number for the clean aperture's arithmetic.
struct TFraction {
  int64_t Num = 0, Den = 1;
};

TFraction FractionAt(const uint8_t* p, bool isSigned) {
  const uint32_t n = Be32(p), d = Be32(p + 4);
  if (d == 0 || d > 0x7fffffff) Corrupt("the clap box has a zero or invalid denominator");
  return {isSigned ? int64_t{static_cast<int32_t>(n)} : int64_t{n}, int64_t{d}};
}

// The first and last column (or row) the clean aperture keeps of a side of `size` pixels: as
// many as its extent rounded, from the middle plus the offset less half the extent. Where that
// falls between two pixels libheif takes the left one for columns and the lower one for rows
// (it rounds the left edge down and the top edge to the nearest); we place the crop as it does,
// so that the pictures agree with heif-convert to the pixel.
std::pair<int64_t, int64_t> ApertureSpan(int size, TFraction extent, TFraction offset, bool isRows) {
  const int64_t count = (extent.Num + extent.Den / 2) / extent.Den;
  // first = (size - 1) / 2 + offset - (extent - 1) / 2, over the denominator 2 * extent.Den * offset.Den.
  const int64_t den = 2 * extent.Den * offset.Den;
  const int64_t num = int64_t{size - 1} * extent.Den * offset.Den + 2 * offset.Num * extent.Den -
                      (extent.Num - extent.Den) * offset.Den;
  const int64_t first = isRows ? (num + den / 2) / den : num / den;
  return {first, first + count - 1};
}

void ApplyCrop(const TProperty& clap, TImage& image) {
  if (clap.Payload.size() < 32) Corrupt("the clap box is too short");
  const uint8_t* p = clap.Payload.data();
  const TFraction width = FractionAt(p, false), height = FractionAt(p + 8, false);
  const TFraction dx = FractionAt(p + 16, true), dy = FractionAt(p + 24, true);
  auto [left, right] = ApertureSpan(image.Width(), width, dx, false);
  auto [top, bottom] = ApertureSpan(image.Height(), height, dy, true);
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image.Width() - 1);
  bottom = std::min<int64_t>(bottom, image.Height() - 1);
  if (right < left || bottom < top) Corrupt("the clean aperture (clap box) leaves no pixels");
  if (left == 0 && top == 0 && right == image.Width() - 1 && bottom == image.Height() - 1) return;
  const int w = static_cast<int>(right - left + 1), h = static_cast<int>(bottom - top + 1);
  TImage out = TImage::Unfilled(w, h);
  if (image.HasAlpha()) out.AddAlpha();
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.Row(y), image.Row(static_cast<int>(top) + y) + 3 * left, 3 * static_cast<size_t>(w));
    if (image.HasAlpha())
      std::memcpy(out.AlphaRow(y), image.AlphaRow(static_cast<int>(top) + y) + left, static_cast<size_t>(w));
  }
  TImage::Recycle(std::move(image));
  image = std::move(out);
}

// irot, imir and clap in the order the item lists them.
void ApplyTransformations(const THeifFile& file, const TItem& item, TImage& image) {
  for (const TProperty* property : file.PropertiesOf(item)) {
    if (property->Type == FourCc("irot")) {
      if (property->Payload.empty()) Corrupt("the irot box is too short");
      // Turns anticlockwise by quarter turns; the EXIF orientation that turns a picture so.
      static constexpr int kOrientation[4] = {1, 8, 3, 6};
      image.ApplyOrientation(kOrientation[property->Payload[0] & 3]);
    } else if (property->Type == FourCc("imir")) {
      if (property->Payload.empty()) Corrupt("the imir box is too short");
      // As libheif (heif-convert 1.15) shows it: axis 0 turns the picture upside down, axis 1
      // swaps left and right.
      image.ApplyOrientation((property->Payload[0] & 1) == 0 ? 4 : 2);
    } else if (property->Type == FourCc("clap")) {
      ApplyCrop(*property, image);
    }
  }
}

// --- metadata ---

bool IsAlphaAuxiliary(const THeifFile& file, const TItem& item) {
  const TProperty* auxc = file.PropertyOf(item, FourCc("auxC"));
  if (!auxc || auxc->Payload.size() < 5) return false;
  const auto text = auxc->Payload.subspan(4);
  const std::string_view type(reinterpret_cast<const char*>(text.data()),
                              std::find(text.begin(), text.end(), 0) - text.begin());
  return type == "urn:mpeg:hevc:2015:auxid:1" || type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
}

void ReadMetadataItems(const THeifFile& file, uint32_t primary, TIOParams& params) {
  std::vector<uint8_t> exif;
  std::string xmp;
  for (uint32_t id : file.ReferencesTo(primary, FourCc("cdsc"))) {
    const TItem* item = file.Find(id);
    if (!item || !item->HasLocation) continue;
    try {
      if (item->Type == FourCc("Exif") && exif.empty()) {
        std::vector<uint8_t> data = file.ItemData(*item, kMaxMetadataBytes);
        if (data.size() < 4) Corrupt("the EXIF item is too short");
        const uint64_t offset = Be32(data.data());
        if (offset > data.size() - 4) Corrupt("the EXIF item's offset points past its end");
        size_t start = 4 + static_cast<size_t>(offset);
        if (data.size() - start >= 6 && std::memcmp(data.data() + start, "Exif\0\0", 6) == 0) start += 6;
        exif.assign(data.begin() + static_cast<ptrdiff_t>(start), data.end());
      } else if (item->Type == FourCc("mime") && item->ContentType == "application/rdf+xml" &&
                 xmp.empty()) {
        if (!item->ContentEncoding.empty()) {
          params.Warnings.push_back("the HEIC file's XMP is compressed (" + item->ContentEncoding +
                                    "); it was left out");
          continue;
        }
        const std::vector<uint8_t> data = file.ItemData(*item, kMaxMetadataBytes);
        xmp.assign(data.begin(), data.end());
      }
    } catch (const TImageError& e) {
      params.Warnings.push_back(std::string("the HEIC file's metadata was left out: ") + e.what());
    }
  }
  if (!exif.empty() || !xmp.empty()) ReadMetadataBlocks(exif, xmp, params);
}

// --- the reader ---

void ReadHeic(TByteSource& source, TImage& image, TIOParams& params) {
  const std::span<const uint8_t> bytes = source.All();
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) {
    if (bytes.size() < 12 && bytes.size() > 4 &&
        std::memcmp(bytes.data() + 4, "ftyp", std::min<size_t>(4, bytes.size() - 4)) == 0)
      throw TImageError("the HEIC file is truncated");
    throw TImageError("not a HEIC file");
  }
  const THeifFile file(bytes);
  const uint32_t major = file.MajorBrand();
  if (major == FourCc("avif") || major == FourCc("avis"))
    throw TImageError("not a HEIC file: it is an AVIF file");
  const TItem& primary = file.Get(file.PrimaryId(), "primary image");
  if (primary.Type == FourCc("av01")) throw TImageError("not a HEIC file: its image is coded as AV1 (AVIF)");

  const TLayout layout = LayoutOf(file, primary, "primary image", bytes.size());

  // The alpha image: an auxiliary item of the primary one, of the same size.
  const TItem* alphaItem = nullptr;
  TLayout alphaLayout;
  for (uint32_t id : file.ReferencesTo(primary.Id, FourCc("auxl"))) {
    const TItem* item = file.Find(id);
    if (!item || item->Id == primary.Id || !IsAlphaAuxiliary(file, *item)) continue;
    try {
      alphaLayout = LayoutOf(file, *item, "alpha image", bytes.size());
    } catch (const TImageError& e) {
      params.Warnings.push_back(std::string("the HEIC file's alpha image was left out: ") + e.what());
      break;
    }
    if (alphaLayout.Width != layout.Width || alphaLayout.Height != layout.Height) {
      params.Warnings.push_back("the HEIC file's alpha image differs in size from the picture; it "
                                "was left out");
      break;
    }
    alphaItem = item;
    break;
  }

  TColourInfo colour = NclxOf(file, primary);
  std::span<const uint8_t> icc = IccOf(file, primary);
  if (layout.IsGrid && !colour.Known) colour = NclxOf(file, *layout.Tiles.front().Item);
  if (layout.IsGrid && icc.empty()) icc = IccOf(file, *layout.Tiles.front().Item);

  TImage out = TImage::Unfilled(layout.Width, layout.Height);
  DecodeLayout(file, layout, colour, false, out);
  if (alphaItem) {
    out.AddAlpha(255);
    try {
      DecodeLayout(file, alphaLayout, colour, true, out);
    } catch (const TImageError& e) {
      out.RemoveAlpha();
      params.Warnings.push_back(std::string("the HEIC file's alpha image was left out: ") + e.what());
    }
    if (out.HasAlpha()) {
      bool opaque = true;
      for (int y = 0; y < out.Height() && opaque; ++y) {
        const uint8_t* a = out.AlphaRow(y);
        opaque = std::all_of(a, a + out.Width(), [](uint8_t v) { return v == 255; });
      }
      if (opaque) out.RemoveAlpha();
    }
  }
  ApplyTransformations(file, primary, out);

  params.IccProfile.assign(icc.begin(), icc.end());
  ReadMetadataItems(file, primary.Id, params);
  image = std::move(out);
}

}  // namespace

const TCodec kHeicCodec{heif::LooksLikeHeic, ReadHeic, nullptr};
