// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// GIF through giflib. Reading gives the first frame at its own size (not placed on the logical
// screen), its transparent colour as the alpha plane. Writing keeps an image of up to 256
// colours exactly and quantises anything richer to 256 colours with libimagequant.

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// giflib reads and writes; libimagequant picks the palette of a true-colour picture.
TLazyLibrary kGifLibrary("GIF", VANTORIA_GIF_SONAME);
TLazyLibrary kImagequantLibrary("GIF", VANTORIA_IMAGEQUANT_SONAME);

}  // namespace

// clang-format off
#define DGifCloseFile VANTORIA_LAZY(kGifLibrary, DGifCloseFile)
#define DGifExtensionToGCB VANTORIA_LAZY(kGifLibrary, DGifExtensionToGCB)
#define DGifGetExtension VANTORIA_LAZY(kGifLibrary, DGifGetExtension)
#define DGifGetExtensionNext VANTORIA_LAZY(kGifLibrary, DGifGetExtensionNext)
#define DGifGetImageDesc VANTORIA_LAZY(kGifLibrary, DGifGetImageDesc)
#define DGifGetLine VANTORIA_LAZY(kGifLibrary, DGifGetLine)
#define DGifGetRecordType VANTORIA_LAZY(kGifLibrary, DGifGetRecordType)
#define DGifOpen VANTORIA_LAZY(kGifLibrary, DGifOpen)
#define EGifCloseFile VANTORIA_LAZY(kGifLibrary, EGifCloseFile)
#define EGifGCBToExtension VANTORIA_LAZY(kGifLibrary, EGifGCBToExtension)
#define EGifOpen VANTORIA_LAZY(kGifLibrary, EGifOpen)
#define EGifPutExtension VANTORIA_LAZY(kGifLibrary, EGifPutExtension)
#define EGifPutImageDesc VANTORIA_LAZY(kGifLibrary, EGifPutImageDesc)
#define EGifPutLine VANTORIA_LAZY(kGifLibrary, EGifPutLine)
#define EGifPutScreenDesc VANTORIA_LAZY(kGifLibrary, EGifPutScreenDesc)
#define EGifSetGifVersion VANTORIA_LAZY(kGifLibrary, EGifSetGifVersion)
#define GifErrorString VANTORIA_LAZY(kGifLibrary, GifErrorString)
#define GifFreeMapObject VANTORIA_LAZY(kGifLibrary, GifFreeMapObject)
#define GifMakeMapObject VANTORIA_LAZY(kGifLibrary, GifMakeMapObject)
#define liq_attr_create VANTORIA_LAZY(kImagequantLibrary, liq_attr_create)
#define liq_attr_destroy VANTORIA_LAZY(kImagequantLibrary, liq_attr_destroy)
#define liq_get_palette VANTORIA_LAZY(kImagequantLibrary, liq_get_palette)
#define liq_image_create_custom VANTORIA_LAZY(kImagequantLibrary, liq_image_create_custom)
#define liq_image_destroy VANTORIA_LAZY(kImagequantLibrary, liq_image_destroy)
#define liq_image_quantize VANTORIA_LAZY(kImagequantLibrary, liq_image_quantize)
#define liq_result_destroy VANTORIA_LAZY(kImagequantLibrary, liq_result_destroy)
#define liq_set_dithering_level VANTORIA_LAZY(kImagequantLibrary, liq_set_dithering_level)
#define liq_set_max_colors VANTORIA_LAZY(kImagequantLibrary, liq_set_max_colors)
#define liq_set_speed VANTORIA_LAZY(kImagequantLibrary, liq_set_speed)
#define liq_write_remapped_image VANTORIA_LAZY(kImagequantLibrary, liq_write_remapped_image)
// clang-format on

namespace {

constexpr int kMaxGifSide = 65535;
constexpr int kMaxGifColours = 256;

// LZW codes give at most as many pixels as the code table has entries, and a table of 2^n
// entries needs codes of n bits: at best 4096 pixels for a 12-bit code, 2731 pixels a byte.
constexpr double kLzwPixelsPerByte = 4096.0 * 8 / 12;

// libimagequant's speed 1-10: at 8 a 24-megapixel photo quantises and dithers in well under
// two seconds; slower settings barely change the result on photos.
constexpr int kQuantSpeed = 8;
constexpr float kDitherLevel = 1.0f;

// ---------------------------------------------------------------------------------------------
// Reading

// What giflib's read callback works on; a short read marks the file as cut.
struct TGifInput {
  TByteSource* Source = nullptr;
  bool HitEnd = false;
};

int OnGifRead(GifFileType* gif, GifByteType* out, int count) {
  if (count <= 0) return 0;
  auto* input = static_cast<TGifInput*>(gif->UserData);
  const size_t got = input->Source->ReadSome(out, static_cast<size_t>(count));
  if (got < static_cast<size_t>(count)) input->HitEnd = true;
  return static_cast<int>(got);
}

struct TGifReadCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using TGifReadHandle = std::unique_ptr<GifFileType, TGifReadCloser>;

[[noreturn]] void ThrowGifReadError(int error, bool hitEnd) {
  if (hitEnd) throw TImageError("the GIF file is truncated");
  if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw TImageError("not enough memory to read the GIF file");
  const char* text = GifErrorString(error);
  throw TImageError(LibraryMessage("corrupt GIF data", text ? text : "",
                                   "giflib failed with code " + std::to_string(error)));
}

[[noreturn]] void ThrowGifReadError(GifFileType* gif) {
  ThrowGifReadError(gif->Error, static_cast<TGifInput*>(gif->UserData)->HitEnd);
}

// The transparent index of a graphics control extension, or -1. Other extensions are skipped.
int ReadExtension(GifFileType* gif, int transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) ThrowGifReadError(gif);
  if (code == GRAPHICS_EXT_FUNC_CODE && block) {
    GraphicsControlBlock gcb{};
    // A damaged control block is ignored: the frame is still worth showing.
    transparent = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK ? gcb.TransparentColor : -1;
  }
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) ThrowGifReadError(gif);
  }
  return transparent;
}

// The frame's colours by index. Indices beyond the colour map take its first colour, as other
// readers do, so garbage pixels never read outside the map.
struct TGifColours {
  std::array<uint8_t, 3 * 256> Bgr{};
  int Count = 0;
  int Transparent = -1;
  int WhiteIndex = -1;  // set when the map is exactly black and white
};

TGifColours ColoursOf(const ColorMapObject* map, int transparent) {
  if (!map || map->ColorCount <= 0 || !map->Colors)
    throw TImageError("the GIF file has no colour table");
  TGifColours colours;
  colours.Count = std::min(map->ColorCount, kMaxGifColours);
  for (int i = 0; i < 256; ++i) {
    const GifColorType& c = map->Colors[i < colours.Count ? i : 0];
    colours.Bgr[3 * i] = c.Blue;
    colours.Bgr[3 * i + 1] = c.Green;
    colours.Bgr[3 * i + 2] = c.Red;
  }
  if (transparent >= 0 && transparent < colours.Count) colours.Transparent = transparent;
  auto is = [&](int i, uint8_t v) {
    const GifColorType& c = map->Colors[i];
    return c.Red == v && c.Green == v && c.Blue == v;
  };
  if (colours.Count == 2 && colours.Transparent < 0) {
    if (is(0, 0) && is(1, 255)) colours.WhiteIndex = 1;
    if (is(0, 255) && is(1, 0)) colours.WhiteIndex = 0;
  }
  return colours;
}

void StoreGifRow(const uint8_t* indices, const TGifColours& colours, TImage& image, int y,
                 bool& anyTransparent) {
  const int width = image.Width();
  uint8_t* dst = image.Row(y);
  if (image.PixelFormat() == TPixelFormat::Bit1) {
    std::memset(dst, 0, image.Stride());
    for (int x = 0; x < width; ++x)
      if (indices[x] == colours.WhiteIndex) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return;
  }
  for (int x = 0; x < width; ++x, dst += 3) std::memcpy(dst, &colours.Bgr[3 * indices[x]], 3);
  if (colours.Transparent < 0) return;
  uint8_t* alpha = image.AlphaRow(y);
  for (int x = 0; x < width; ++x) {
    const bool clear = indices[x] == colours.Transparent;
    alpha[x] = clear ? 0 : 255;
    anyTransparent = anyTransparent || clear;
  }
}

// Interlaced frames store every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

void ReadGifFrame(GifFileType* gif, int transparent, TImage& image) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) ThrowGifReadError(gif);
  const GifImageDesc& desc = gif->Image;
  CheckImageSize(desc.Width, desc.Height);
  CheckDeclaredPixels("GIF", desc.Width, desc.Height,
                      static_cast<TGifInput*>(gif->UserData)->Source->Size(), kLzwPixelsPerByte);
  const TGifColours colours = ColoursOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap, transparent);

  TImage out(desc.Width, desc.Height,
             colours.WhiteIndex >= 0 ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  if (colours.Transparent >= 0) out.AddAlpha(255);
  std::vector<uint8_t> line(static_cast<size_t>(desc.Width));
  bool anyTransparent = false;
  for (int y : RowOrder(desc.Height, desc.Interlace)) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) ThrowGifReadError(gif);
    StoreGifRow(line.data(), colours, out, y, anyTransparent);
  }
  if (!anyTransparent) out.RemoveAlpha();
  image = std::move(out);
}

void ReadGif(TByteSource& source, TImage& image, TIOParams&) {
  int error = 0;
  TGifInput input{&source, false};
  TGifReadHandle gif(DGifOpen(&input, OnGifRead, &error));
  if (!gif) ThrowGifReadError(error, input.HitEnd);
  // The control block that counts is the last one before the first frame.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) ThrowGifReadError(gif.get());
    if (record == IMAGE_DESC_RECORD_TYPE) {
      ReadGifFrame(gif.get(), transparent, image);
      return;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      transparent = ReadExtension(gif.get(), transparent);
    } else if (record == TERMINATE_RECORD_TYPE) {
      throw TImageError("the GIF file holds no image");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

// An image ready for the encoder: one palette index per pixel.
struct TIndexedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Indices;
  std::vector<GifColorType> Palette;
  int Transparent = -1;
};

bool IsClear(const TImage& image, int x, int y) {
  return image.HasAlpha() && image.AlphaRow(y)[x] == 0;
}

bool AnyClear(const TImage& image) {
  if (!image.HasAlpha()) return false;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* alpha = image.AlphaRow(y);
    if (std::find(alpha, alpha + image.Width(), 0) != alpha + image.Width()) return true;
  }
  return false;
}

GifColorType GifColour(uint32_t bgr) {
  return GifColorType{static_cast<GifByteType>(bgr >> 16), static_cast<GifByteType>(bgr >> 8),
                      static_cast<GifByteType>(bgr)};
}

TIndexedImage IndexBilevel(const TImage& image, bool withClear) {
  TIndexedImage out{image.Width(), image.Height(), {}, {{0, 0, 0}, {255, 255, 255}}, -1};
  if (withClear) {
    out.Palette.push_back({0, 0, 0});
    out.Transparent = 2;
  }
  out.Indices.resize(static_cast<size_t>(image.Width()) * image.Height());
  uint8_t* dst = out.Indices.data();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, ++dst)
      *dst = IsClear(image, x, y) ? 2 : static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
  }
  return out;
}

// A small open-addressing table from 24-bit colour to palette index; it gives up as soon as
// the palette would exceed its limit, which on a photo happens within a few rows.
class TColourTable {
public:
  explicit TColourTable(int limit) : Limit(limit) { Keys.fill(kEmpty); }

  // The colour's index, or -1 when the palette is full.
  int IndexOf(uint32_t bgr) {
    size_t slot = (bgr * 2654435761u) >> (32 - kSlotBits);
    for (;;) {
      if (Keys[slot] == bgr) return Values[slot];
      if (Keys[slot] == kEmpty) break;
      slot = (slot + 1) & (kSlots - 1);
    }
    if (static_cast<int>(Colours.size()) >= Limit) return -1;
    Keys[slot] = bgr;
    Values[slot] = static_cast<uint8_t>(Colours.size());
    Colours.push_back(bgr);
    return Values[slot];
  }

  const std::vector<uint32_t>& Found() const { return Colours; }

private:
  static constexpr int kSlotBits = 10;
  static constexpr size_t kSlots = size_t(1) << kSlotBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  int Limit;
  std::array<uint32_t, kSlots> Keys;
  std::array<uint8_t, kSlots> Values{};
  std::vector<uint32_t> Colours;
};

// The image with its own colours, or false when it has too many. The transparent colour, when
// needed, takes entry 0.
bool IndexExactly(const TImage& image, bool withClear, TIndexedImage& out) {
  const int first = withClear ? 1 : 0;
  TColourTable table(kMaxGifColours - first);
  out = TIndexedImage{image.Width(), image.Height(), {}, {}, withClear ? 0 : -1};
  out.Indices.resize(static_cast<size_t>(image.Width()) * image.Height());
  uint8_t* dst = out.Indices.data();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* src = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, src += 3, ++dst) {
      if (IsClear(image, x, y)) {
        *dst = 0;
        continue;
      }
      const int index = table.IndexOf(src[0] | (src[1] << 8) | (uint32_t(src[2]) << 16));
      if (index < 0) return false;
      *dst = static_cast<uint8_t>(index + first);
    }
  }
  if (withClear) out.Palette.push_back({0, 0, 0});
  for (uint32_t bgr : table.Found()) out.Palette.push_back(GifColour(bgr));
  return true;
}

struct TLiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// libimagequant asks for the pixels row by row, so no RGBA copy of a large photo is made.
// Alpha is all or nothing: GIF can only show a pixel or leave it out.
void LiqRow(liq_color out[], int y, int width, void* user) {
  const auto* image = static_cast<const TImage*>(user);
  const uint8_t* src = image->Row(y);
  const uint8_t* alpha = image->HasAlpha() ? image->AlphaRow(y) : nullptr;
  for (int x = 0; x < width; ++x, src += 3)
    out[x] = liq_color{src[2], src[1], src[0],
                       static_cast<unsigned char>(alpha && alpha[x] == 0 ? 0 : 255)};
}

int NearestOpaque(const std::vector<GifColorType>& palette, int transparent, const uint8_t* bgr) {
  int best = 0;
  int bestDistance = INT32_MAX;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    if (i == transparent) continue;
    const int dr = palette[i].Red - bgr[2], dg = palette[i].Green - bgr[1], db = palette[i].Blue - bgr[0];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

TIndexedImage Quantise(const TImage& image, bool withClear) {
  std::unique_ptr<liq_attr, TLiqDeleter> attr(liq_attr_create());
  if (!attr) throw TImageError("not enough memory to write the GIF file");
  liq_set_max_colors(attr.get(), kMaxGifColours);
  liq_set_speed(attr.get(), kQuantSpeed);
  std::unique_ptr<liq_image, TLiqDeleter> input(liq_image_create_custom(
      attr.get(), LiqRow, const_cast<TImage*>(&image), image.Width(), image.Height(), 0));
  if (!input) throw TImageError("cannot reduce the image to 256 colours");
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(input.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
    throw TImageError("cannot reduce the image to 256 colours");
  std::unique_ptr<liq_result, TLiqDeleter> result(rawResult);
  liq_set_dithering_level(result.get(), kDitherLevel);

  TIndexedImage out{image.Width(), image.Height(), {}, {}, -1};
  out.Indices.resize(static_cast<size_t>(image.Width()) * image.Height());
  if (liq_write_remapped_image(result.get(), input.get(), out.Indices.data(), out.Indices.size()) !=
      LIQ_OK)
    throw TImageError("cannot reduce the image to 256 colours");
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    out.Palette.push_back({c.r, c.g, c.b});
    if (withClear && c.a < 128 && out.Transparent < 0) out.Transparent = static_cast<int>(i);
  }
  if (!withClear) return out;
  if (out.Transparent < 0) {
    // Not expected, but the transparent pixels must have an entry of their own.
    if (out.Palette.size() >= kMaxGifColours) return out;
    out.Transparent = static_cast<int>(out.Palette.size());
    out.Palette.push_back({0, 0, 0});
  }
  // Dithering must neither hide a pixel that is shown nor show one that is hidden.
  uint8_t* dst = out.Indices.data();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* src = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, src += 3, ++dst) {
      if (IsClear(image, x, y))
        *dst = static_cast<uint8_t>(out.Transparent);
      else if (*dst == out.Transparent)
        *dst = static_cast<uint8_t>(NearestOpaque(out.Palette, out.Transparent, src));
    }
  }
  return out;
}

TIndexedImage IndexImage(const TImage& image) {
  const bool withClear = AnyClear(image);
  if (image.PixelFormat() == TPixelFormat::Bit1) return IndexBilevel(image, withClear);
  TIndexedImage out;
  if (IndexExactly(image, withClear, out)) return out;
  return Quantise(image, withClear);
}

int OnGifWrite(GifFileType* gif, const GifByteType* data, int count) {
  try {
    static_cast<TByteSink*>(gif->UserData)->Write(data, static_cast<size_t>(count));
    return count;
  } catch (...) {
    return 0;
  }
}

struct TGifWriteCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
using TGifWriteHandle = std::unique_ptr<GifFileType, TGifWriteCloser>;

struct TColourMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void ThrowGifWriteError(int error) {
  if (error == E_GIF_ERR_NOT_ENOUGH_MEM || error == E_GIF_ERR_WRITE_FAILED)
    throw TImageError("not enough memory to write the GIF file");
  const char* text = GifErrorString(error);
  throw TImageError(LibraryMessage("cannot write the GIF file", text ? text : "",
                                   "giflib failed with code " + std::to_string(error)));
}

// GIF colour maps hold a power of two of entries, at least two.
std::unique_ptr<ColorMapObject, TColourMapDeleter> MakeColourMap(std::vector<GifColorType> palette) {
  size_t size = 2;
  while (size < palette.size()) size *= 2;
  palette.resize(size, GifColorType{0, 0, 0});
  std::unique_ptr<ColorMapObject, TColourMapDeleter> map(
      GifMakeMapObject(static_cast<int>(size), palette.data()));
  if (!map) throw TImageError("not enough memory to write the GIF file");
  return map;
}

void EncodeGif(TIndexedImage& indexed, TByteSink& sink) {
  const auto map = MakeColourMap(indexed.Palette);
  int error = 0;
  TGifWriteHandle gif(EGifOpen(&sink, OnGifWrite, &error));
  if (!gif) ThrowGifWriteError(error);
  auto check = [&](int status) {
    if (status == GIF_ERROR) ThrowGifWriteError(gif->Error);
  };
  EGifSetGifVersion(gif.get(), indexed.Transparent >= 0);
  check(EGifPutScreenDesc(gif.get(), indexed.Width, indexed.Height, 8, 0, map.get()));
  if (indexed.Transparent >= 0) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, indexed.Transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
  }
  check(EGifPutImageDesc(gif.get(), 0, 0, indexed.Width, indexed.Height, false, nullptr));
  for (int y = 0; y < indexed.Height; ++y)
    check(EGifPutLine(gif.get(), indexed.Indices.data() + static_cast<size_t>(y) * indexed.Width,
                      indexed.Width));
  // giflib does not check the write of the trailer it adds on closing.
  const size_t before = sink.Size();
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) ThrowGifWriteError(error);
  if (sink.Size() != before + 1) throw TImageError("not enough memory to write the GIF file");
}

void WriteGif(const TImage& image, const TIOParams&, TByteSink& sink) {
  if (image.IsEmpty()) throw TImageError("cannot write an empty image");
  if (image.Width() > kMaxGifSide || image.Height() > kMaxGifSide)
    throw TImageError("the image is too large for a GIF file (at most 65535 pixels a side)");
  TIndexedImage indexed = IndexImage(image);
  EncodeGif(indexed, sink);
}

bool DetectGif(std::span<const uint8_t> head) {
  return head.size() >= 6 && std::memcmp(head.data(), "GIF8", 4) == 0 &&
         (head[4] == '7' || head[4] == '9') && head[5] == 'a';
}

}  // namespace

const TCodec kGifCodec{DetectGif, ReadGif, WriteGif};
