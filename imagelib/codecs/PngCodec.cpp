#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// libpng's adaptive filters with zlib's run-length strategy: on 24-megapixel photo-like images
// this saved in about 1.2 s against 4-12 s for the default strategy at level 6, and the files
// came out a little smaller, because filtered photo rows leave little for long matches to find.
constexpr int kPngCompressionLevel = 6;
constexpr int kPngCompressionStrategy = Z_RLE;

constexpr double kMetresPerInch = 0.0254;
constexpr const char* kEndOfData = "unexpected end of data";

// Shared by libpng's callbacks. Plain data only: a libpng error longjmps over it.
struct TPngContext {
  TByteSource* Source = nullptr;
  TByteSink* Sink = nullptr;
  char Message[200] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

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

[[noreturn]] void ThrowPngError(const TPngContext& context) {
  if (std::strcmp(context.Message, kEndOfData) == 0)
    throw TImageError("the PNG file is truncated");
  throw TImageError(std::string("corrupt PNG data: ") +
                    (context.Message[0] ? context.Message : "unknown error"));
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

  void Run(TPngStep step, void* arg = nullptr) {
    if (!RunPngStep(Png, Info, step, arg)) ThrowPngError(Context);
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

// Pixels per metre to dots per inch. A writer that started from a whole dpi value rounded it
// to whole pixels per metre; we give that dpi back so 300 stays 300.
double DpiFromPixelsPerMetre(png_uint_32 ppm) {
  const double dpi = ppm * kMetresPerInch;
  const double whole = std::round(dpi);
  if (whole > 0 && std::lround(whole / kMetresPerInch) == static_cast<long>(ppm)) return whole;
  return dpi;
}

void ReadPngMetadata(png_structp png, png_infop info, TIOParams& params) {
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX &&
      resY) {
    params.DpiX = DpiFromPixelsPerMetre(resX);
    params.DpiY = DpiFromPixelsPerMetre(resY);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length)
    params.IccProfile.assign(profile, profile + length);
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
// 2 GB allocation and seconds of clearing before the read runs dry. Returns the number of
// compressed pixel bytes (the IDAT chunks' lengths).
uint64_t CheckPngChunks(std::span<const uint8_t> bytes) {
  constexpr size_t kSignature = 8;
  size_t at = kSignature;
  uint64_t compressed = 0;
  for (;;) {
    if (bytes.size() - at < 8) throw TImageError("the PNG file is truncated");
    const uint32_t length = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                            (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
    if (length > 0x7fffffffu) throw TImageError("corrupt PNG data: chunk length out of range");
    if (bytes.size() - at - 8 < size_t{length} + 4) throw TImageError("the PNG file is truncated");
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return compressed;
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) compressed += length;
    at += 12 + size_t{length};
  }
}

void ReadPng(TByteSource& source, TImage& image, TIOParams& params) {
  if (source.Size() < 8) throw TImageError("the PNG file is truncated");
  const uint64_t compressed = CheckPngChunks(source.All());
  TPngContext context;
  context.Source = &source;
  TPngReader reader(context);
  // Our own size check gives the message; libpng's limits only keep chunks in bounds.
  png_set_user_limits(reader.Png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_cache_max(reader.Png, 1000);
  png_set_chunk_malloc_max(reader.Png, 64u << 20);
  png_set_read_fn(reader.Png, &context, OnPngRead);

  reader.Run([](png_structp png, png_infop info, void*) { png_read_info(png, info); });
  const png_uint_32 width = png_get_image_width(reader.Png, reader.Info);
  const png_uint_32 height = png_get_image_height(reader.Png, reader.Info);
  CheckImageSize(width, height);
  // Deflate packs at most 1032 bytes into one (a 258-byte match in two one-bit codes), so a
  // few bytes cannot hold a large picture; refusing here spares the allocation for it.
  const uint64_t pixelBits = uint64_t{png_get_bit_depth(reader.Png, reader.Info)} *
                             png_get_channels(reader.Png, reader.Info) * width * height;
  constexpr uint64_t kMaxDeflateRatio = 1032;
  if (compressed * kMaxDeflateRatio + 4096 < pixelBits / 8)
    throw TImageError("corrupt PNG data: " + std::to_string(compressed) + " compressed bytes cannot hold a " +
                      std::to_string(width) + " x " + std::to_string(height) + " image");
  ReadPngMetadata(reader.Png, reader.Info, params);

  const bool greySource = (png_get_color_type(reader.Png, reader.Info) & PNG_COLOR_MASK_COLOR) == 0;
  const int whiteValue = WhiteValueOfTwoColourPng(reader.Png, reader.Info);
  TPngLayout layout;
  layout.TwoColour = whiteValue >= 0;
  reader.Run(SetUpPngTransforms, &layout);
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
    }, &rows);
  }

  bool opaque = true;
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* src = buffer.data() + (interlaced ? y * layout.RowBytes : 0);
    if (!interlaced) {
      TPngRows rows{nullptr, buffer.data()};
      reader.Run([](png_structp png, png_infop, void* arg) {
        png_read_row(png, static_cast<TPngRows*>(arg)->Row, nullptr);
      }, &rows);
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
  reader.Run([](png_structp png, png_infop, void*) { png_read_end(png, nullptr); });

  if (hasAlpha && opaque) out.RemoveAlpha();
  if (greySource) ConvertGreyToSrgb(out, params);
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
  if (params.DpiX > 0 || params.DpiY > 0) {
    const double dpiX = params.DpiX > 0 ? params.DpiX : params.DpiY;
    const double dpiY = params.DpiY > 0 ? params.DpiY : params.DpiX;
    auto ppm = [](double dpi) {
      return static_cast<png_uint_32>(std::clamp(std::lround(dpi / kMetresPerInch), 1L, 0x7fffffffL));
    };
    png_set_pHYs(png, info, ppm(dpiX), ppm(dpiY), PNG_RESOLUTION_METER);
  }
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
