// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/Resolution.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// libpng's adaptive filters with zlib's run-length strategy: on 24-megapixel photo-like images
// this saved in about 1.2 s against 4-12 s for the default strategy at level 6, and the files
// came out a little smaller, because filtered photo rows leave little for long matches to find.
constexpr int kPngCompressionLevel = 6;
constexpr int kPngCompressionStrategy = Z_RLE;

constexpr const char* kEndOfData = "unexpected end of data";

// Shared by libpng's callbacks. A libpng error longjmps over the frames that use it, never
// out of the frame that owns it.
struct TPngContext {
  TByteSource* Source = nullptr;
  TByteSink* Sink = nullptr;
  char Message[200] = {};
  std::vector<std::string> Warnings;  // what libpng read past, in its words
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// libpng warns when it skips a damaged ancillary chunk (a bad CRC, a value out of range): the
// picture is whole, but the user hears of it. Data after the last row touches no pixel and
// stays silent.
void OnPngWarning(png_structp png, png_const_charp message) {
  if (!message) return;
  const std::string_view text(message);
  for (std::string_view after : {"Extra compressed data", "Too many IDATs", "Too much image data"})
    if (text.find(after) != std::string_view::npos) return;
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  constexpr size_t kMaxWarnings = 20;
  try {
    if (context->Warnings.size() < kMaxWarnings) context->Warnings.emplace_back(text);
  } catch (...) {
    // Out of memory for a warning: the read itself goes on.
  }
}

void OnPngRead(png_structp png, png_bytep out, size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  if (context->Source->ReadSome(out, count) != count) png_error(png, kEndOfData);
}

void OnPngWrite(png_structp png, png_bytep data, size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  bool written = true;
  try {
    context->Sink->Write(data, count);
  } catch (...) {
    written = false;
  }
  // Outside the handler: the jump must not leave a live exception behind.
  if (!written) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// One libpng call sequence. libpng reports errors by longjmp; it lands here, so the jump never
// crosses a C++ frame with destructors. Steps get plain data through arg.
using TPngStep = void (*)(png_structp, png_infop, void*);

bool RunPngStep(png_structp png, png_infop info, TPngStep step, void* arg) {
  if (setjmp(png_jmpbuf(png))) return false;
  step(png, info, arg);
  return true;
}

[[noreturn]] void ThrowPngError(const TPngContext& context, const char* whatFailed) {
  if (std::strcmp(context.Message, kEndOfData) == 0)
    throw TImageError("the PNG file is truncated");
  throw TImageError(LibraryMessage("corrupt PNG data", context.Message, whatFailed));
}

class TPngReader {
public:
  explicit TPngReader(TPngContext& context) : Context(context) {
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    if (Png) Info = png_create_info_struct(Png);
    if (!Png || !Info) {
      png_destroy_read_struct(&Png, &Info, nullptr);
      throw TImageError("not enough memory to read the PNG file");
    }
  }
  ~TPngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  // whatFailed names the step for the rare error libpng gives without text.
  void Run(TPngStep step, void* arg, const char* whatFailed) {
    if (!RunPngStep(Png, Info, step, arg)) ThrowPngError(Context, whatFailed);
  }

  png_structp Png = nullptr;
  png_infop Info = nullptr;

private:
  TPngContext& Context;
};

class TPngWriter {
public:
  explicit TPngWriter(TPngContext& context) {
    Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    if (Png) Info = png_create_info_struct(Png);
    if (!Png || !Info) {
      png_destroy_write_struct(&Png, &Info);
      throw TImageError("not enough memory to write the PNG file");
    }
  }
  ~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;

  png_structp Png = nullptr;
  png_infop Info = nullptr;
};

void ReadPngMetadata(png_structp png, png_infop info, TIOParams& params) {
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER)
    SetReadDpi(params, DpiFromPixelsPerMetre(resX), DpiFromPixelsPerMetre(resY));
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length)
    params.IccProfile.assign(profile, profile + length);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) && gamma > 0)
    params.PngGamma = static_cast<uint32_t>(gamma);
  std::array<png_fixed_point, 8> c{};
  if (png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
    params.PngHasChromaticities = true;
    for (size_t i = 0; i < c.size(); ++i)
      params.PngChromaticities[i] = static_cast<uint32_t>(std::max<png_fixed_point>(0, c[i]));
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) params.PngSrgbIntent = intent;
}

// Two-colour files become 1-bit images: 1-bit grey, or a palette of exactly black and white,
// both without transparency. Returns the sample value that means white, or -1.
int WhiteValueOfTwoColourPng(png_structp png, png_infop info) {
  if (png_get_valid(png, info, PNG_INFO_tRNS)) return -1;
  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_GRAY) return png_get_bit_depth(png, info) == 1 ? 1 : -1;
  if (colorType != PNG_COLOR_TYPE_PALETTE) return -1;
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(png, info, &palette, &count) || count != 2) return -1;
  auto isGrey = [](const png_color& c, uint8_t v) {
    return c.red == v && c.green == v && c.blue == v;
  };
  if (isGrey(palette[0], 0) && isGrey(palette[1], 255)) return 1;
  if (isGrey(palette[0], 255) && isGrey(palette[1], 0)) return 0;
  return -1;
}

struct TPngLayout {
  bool TwoColour = false;
  int Passes = 1;
  int Channels = 0;
  int BitDepth = 0;
  size_t RowBytes = 0;
};

void SetUpPngTransforms(png_structp png, png_infop info, void* arg) {
  auto* layout = static_cast<TPngLayout*>(arg);
  if (layout->TwoColour) {
    png_set_packing(png);  // one byte per pixel: the grey value or the palette index
  } else {
    png_set_scale_16(png);
    png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
  }
  layout->Passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->Channels = png_get_channels(png, info);
  layout->BitDepth = png_get_bit_depth(png, info);
  layout->RowBytes = png_get_rowbytes(png, info);
}

struct TPngRows {
  png_bytepp Rows = nullptr;
  png_bytep Row = nullptr;
};

// Walks the chunk headers before libpng sees the file. libpng allocates a chunk's declared
// length before reading it, so a 100-byte file that claims a 2 GB text chunk would cost a
// 2 GB allocation and seconds of clearing before the read runs dry.
void CheckPngChunks(std::span<const uint8_t> bytes) {
  constexpr size_t kSignature = 8;
  size_t at = kSignature;
  for (;;) {
    if (bytes.size() - at < 8) throw TImageError("the PNG file is truncated");
    const uint32_t length = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                            (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
    if (length > 0x7fffffffu) throw TImageError("corrupt PNG data: chunk length out of range");
    if (bytes.size() - at - 8 < size_t{length} + 4) throw TImageError("the PNG file is truncated");
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return;
    at += 12 + size_t{length};
  }
}

void ReadPng(TByteSource& source, TImage& image, TIOParams& params) {
  if (source.Size() < 8) throw TImageError("the PNG file is truncated");
  CheckPngChunks(source.All());
  TPngContext context;
  context.Source = &source;
  TPngReader reader(context);
  // Our own size check gives the message; libpng's limits only keep chunks in bounds.
  png_set_user_limits(reader.Png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_cache_max(reader.Png, 1000);
  png_set_chunk_malloc_max(reader.Png, 64u << 20);
  // The check against known sRGB profiles only warns and keeps the profile: nothing skipped,
  // nothing for the user to hear of.
  png_set_option(reader.Png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  png_set_read_fn(reader.Png, &context, OnPngRead);

  reader.Run([](png_structp png, png_infop info, void*) { png_read_info(png, info); }, nullptr,
             "libpng could not read the header");
  const png_uint_32 width = png_get_image_width(reader.Png, reader.Info);
  const png_uint_32 height = png_get_image_height(reader.Png, reader.Info);
  CheckImageSize(width, height);
  // Deflate packs at most 1032 bytes into one (a 258-byte match in two one-bit codes), so the
  // file's bytes cannot hold more pixels than 1032 × 8 bits over the bits of a pixel; refusing
  // here spares the allocation for them. The rows' filter bytes only make the bound looser.
  const unsigned pixelBits = png_get_bit_depth(reader.Png, reader.Info) *
                             png_get_channels(reader.Png, reader.Info);
  constexpr double kMaxDeflateRatio = 1032;
  CheckDeclaredPixels("PNG", width, height, source.Size(),
                      kMaxDeflateRatio * 8 / std::max(1u, pixelBits));
  ReadPngMetadata(reader.Png, reader.Info, params);

  const bool greySource = (png_get_color_type(reader.Png, reader.Info) & PNG_COLOR_MASK_COLOR) == 0;
  const int whiteValue = WhiteValueOfTwoColourPng(reader.Png, reader.Info);
  TPngLayout layout;
  layout.TwoColour = whiteValue >= 0;
  reader.Run(SetUpPngTransforms, &layout, "libpng could not set up the pixel layout");
  const int wantChannels = layout.TwoColour ? 1 : layout.Channels == 4 ? 4 : 3;
  if (layout.BitDepth != 8 || layout.Channels != wantChannels ||
      layout.RowBytes != static_cast<size_t>(width) * wantChannels)
    throw TImageError("unsupported PNG pixel layout");

  TImage out(static_cast<int>(width), static_cast<int>(height),
             layout.TwoColour ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  const bool hasAlpha = layout.Channels == 4;
  if (hasAlpha) out.AddAlpha(255);

  // Interlaced files need every row at once; others go through one row buffer.
  const bool interlaced = layout.Passes > 1;
  std::vector<uint8_t> buffer(layout.RowBytes * (interlaced ? height : 1));
  std::vector<png_bytep> rowPointers;
  if (interlaced) {
    rowPointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = buffer.data() + y * layout.RowBytes;
    TPngRows rows{rowPointers.data(), nullptr};
    reader.Run([](png_structp png, png_infop, void* arg) {
      png_read_image(png, static_cast<TPngRows*>(arg)->Rows);
    }, &rows, "libpng could not read the interlaced rows");
  }

  bool opaque = true;
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* src = buffer.data() + (interlaced ? y * layout.RowBytes : 0);
    if (!interlaced) {
      TPngRows rows{nullptr, buffer.data()};
      reader.Run([](png_structp png, png_infop, void* arg) {
        png_read_row(png, static_cast<TPngRows*>(arg)->Row, nullptr);
      }, &rows, "libpng could not read a row");
    }
    uint8_t* dst = out.Row(static_cast<int>(y));
    if (layout.TwoColour) {
      std::memset(dst, 0, out.Stride());
      for (png_uint_32 x = 0; x < width; ++x)
        if (src[x] == whiteValue) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else if (!hasAlpha) {
      std::memcpy(dst, src, layout.RowBytes);
    } else {
      uint8_t* alpha = out.AlphaRow(static_cast<int>(y));
      for (png_uint_32 x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        alpha[x] = src[3];
        opaque = opaque && src[3] == 255;
      }
    }
  }
  reader.Run([](png_structp png, png_infop, void*) { png_read_end(png, nullptr); }, nullptr,
             "libpng could not read the end of the file");
  for (const std::string& warning : context.Warnings)
    params.Warnings.push_back("skipped a damaged part of the PNG file: " + warning);

  if (hasAlpha && opaque) out.RemoveAlpha();
  // Pixels converted through the profile are sRGB now: the gamma and primaries read with them
  // described the grey samples and must not tag the result.
  if (greySource && ConvertGreyToSrgb(out, params)) {
    params.PngGamma = 0;
    params.PngHasChromaticities = false;
    params.PngSrgbIntent = -1;
  }
  image = std::move(out);
}

struct TPngHeader {
  const TImage* Image = nullptr;
  const TIOParams* Params = nullptr;
};

void WritePngHeader(png_structp png, png_infop info, void* arg) {
  const auto* header = static_cast<TPngHeader*>(arg);
  const TImage& image = *header->Image;
  const TIOParams& params = *header->Params;
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;
  const int colorType = bilevel            ? PNG_COLOR_TYPE_GRAY
                        : image.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA
                                           : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
               static_cast<png_uint_32>(image.Height()), bilevel ? 1 : 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_compression_level(png, kPngCompressionLevel);
  png_set_compression_strategy(png, kPngCompressionStrategy);
  const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY);
  if (dpi.IsKnown())
    png_set_pHYs(png, info, PixelsPerMetre(dpi.X), PixelsPerMetre(dpi.Y), PNG_RESOLUTION_METER);
}

struct TPngColourChunks {
  const TIOParams* Params = nullptr;
  bool WithIcc = false;
};

// gAMA, cHRM and sRGB as the source had them: without them a gamma-1.0 picture shows darker.
// sRGB and an ICC profile exclude each other; the profile wins.
void WritePngColourChunks(png_structp png, png_infop info, void* arg) {
  const auto* chunks = static_cast<TPngColourChunks*>(arg);
  const TIOParams& params = *chunks->Params;
  // Values libpng finds inconsistent are dropped with a warning rather than failing the save.
  png_set_benign_errors(png, 1);
  if (params.PngGamma > 0 && params.PngGamma <= 0x7fffffffu)
    png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(params.PngGamma));
  if (params.PngHasChromaticities) {
    std::array<png_fixed_point, 8> c{};
    for (size_t i = 0; i < c.size(); ++i)
      c[i] = static_cast<png_fixed_point>(std::min<uint32_t>(params.PngChromaticities[i], 0x7fffffffu));
    png_set_cHRM_fixed(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  // With sRGB go the gAMA and cHRM it implies, for readers that know only those.
  if (params.PngSrgbIntent >= 0 && params.PngSrgbIntent <= 3 && !chunks->WithIcc)
    png_set_sRGB_gAMA_and_cHRM(png, info, params.PngSrgbIntent);
}

void WritePngProfile(png_structp png, png_infop info, void* arg) {
  const auto* profile = static_cast<const std::vector<uint8_t>*>(arg);
  png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile->data(),
               static_cast<png_uint_32>(profile->size()));
}

// Returns false when libpng refuses the colour profile; the caller then writes without it.
bool WritePngOnce(const TImage& image, const TIOParams& params, TByteSink& sink, bool withIcc) {
  TPngContext context;
  context.Sink = &sink;
  TPngWriter writer(context);
  png_set_write_fn(writer.Png, &context, OnPngWrite, OnPngFlush);
  auto run = [&](TPngStep step, void* arg) {
    if (!RunPngStep(writer.Png, writer.Info, step, arg)) {
      if (std::strcmp(context.Message, "out of memory") == 0)
        throw TImageError("not enough memory to write the PNG file");
      throw TImageError(std::string("cannot write the PNG file: ") + context.Message);
    }
  };

  TPngHeader header{&image, &params};
  run(WritePngHeader, &header);
  if (withIcc && !params.IccProfile.empty() && params.IccProfile.size() < 0x7fffffff) {
    auto* profile = const_cast<std::vector<uint8_t>*>(&params.IccProfile);
    if (!RunPngStep(writer.Png, writer.Info, WritePngProfile, profile)) return false;
    // A profile libpng only warned about may still be dropped; a clean struct is simpler.
    if (!png_get_valid(writer.Png, writer.Info, PNG_INFO_iCCP)) return false;
  }
  TPngColourChunks colour{&params, png_get_valid(writer.Png, writer.Info, PNG_INFO_iCCP) != 0};
  run(WritePngColourChunks, &colour);
  run([](png_structp png, png_infop info, void*) {
    png_write_info(png, info);
    png_set_bgr(png);
  }, nullptr);

  const bool withAlpha = image.PixelFormat() == TPixelFormat::Rgb24 && image.HasAlpha();
  std::vector<uint8_t> rowBuffer(withAlpha ? static_cast<size_t>(image.Width()) * 4 : 0);
  TPngRows rows;
  for (int y = 0; y < image.Height(); ++y) {
    if (withAlpha) {
      const uint8_t* src = image.Row(y);
      const uint8_t* alpha = image.AlphaRow(y);
      uint8_t* dst = rowBuffer.data();
      for (int x = 0; x < image.Width(); ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = alpha[x];
      }
      rows.Row = rowBuffer.data();
    } else {
      rows.Row = const_cast<uint8_t*>(image.Row(y));
    }
    run([](png_structp png, png_infop, void* arg) {
      png_write_row(png, static_cast<TPngRows*>(arg)->Row);
    }, &rows);
  }
  run([](png_structp png, png_infop info, void*) { png_write_end(png, info); }, nullptr);
  return true;
}

void WritePng(const TImage& image, const TIOParams& params, TByteSink& sink) {
  const size_t start = sink.Position();
  if (WritePngOnce(image, params, sink, true)) return;
  sink.Bytes().resize(start);
  sink.Seek(start);
  WritePngOnce(image, params, sink, false);
}

bool DetectPng(std::span<const uint8_t> head) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return head.size() >= 8 && std::equal(sig, sig + 8, head.begin());
}

}  // namespace

const TCodec kPngCodec{DetectPng, ReadPng, WritePng};
