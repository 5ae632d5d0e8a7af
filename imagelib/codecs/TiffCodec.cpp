// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/Resolution.h"
#include "imagelib/codecs/Codecs.h"

namespace {

TLazyLibrary kTiffLibrary("TIFF", VANTORIA_TIFF_SONAME);

}  // namespace

// clang-format off
#define TIFFClientOpenExt VANTORIA_LAZY(kTiffLibrary, TIFFClientOpenExt)
#define TIFFClose VANTORIA_LAZY(kTiffLibrary, TIFFClose)
#define TIFFComputeStrip VANTORIA_LAZY(kTiffLibrary, TIFFComputeStrip)
#define TIFFComputeTile VANTORIA_LAZY(kTiffLibrary, TIFFComputeTile)
#define TIFFFlush VANTORIA_LAZY(kTiffLibrary, TIFFFlush)
#define TIFFGetField VANTORIA_LAZY(kTiffLibrary, TIFFGetField)
#define TIFFGetFieldDefaulted VANTORIA_LAZY(kTiffLibrary, TIFFGetFieldDefaulted)
#define TIFFIsTiled VANTORIA_LAZY(kTiffLibrary, TIFFIsTiled)
#define TIFFOpenOptionsAlloc VANTORIA_LAZY(kTiffLibrary, TIFFOpenOptionsAlloc)
#define TIFFOpenOptionsFree VANTORIA_LAZY(kTiffLibrary, TIFFOpenOptionsFree)
#define TIFFOpenOptionsSetErrorHandlerExtR VANTORIA_LAZY(kTiffLibrary, TIFFOpenOptionsSetErrorHandlerExtR)
#define TIFFOpenOptionsSetWarningHandlerExtR VANTORIA_LAZY(kTiffLibrary, TIFFOpenOptionsSetWarningHandlerExtR)
#define TIFFRGBAImageBegin VANTORIA_LAZY(kTiffLibrary, TIFFRGBAImageBegin)
#define TIFFRGBAImageEnd VANTORIA_LAZY(kTiffLibrary, TIFFRGBAImageEnd)
#define TIFFRGBAImageGet VANTORIA_LAZY(kTiffLibrary, TIFFRGBAImageGet)
#define TIFFRGBAImageOK VANTORIA_LAZY(kTiffLibrary, TIFFRGBAImageOK)
#define TIFFReadEncodedStrip VANTORIA_LAZY(kTiffLibrary, TIFFReadEncodedStrip)
#define TIFFReadEncodedTile VANTORIA_LAZY(kTiffLibrary, TIFFReadEncodedTile)
#define TIFFReadScanline VANTORIA_LAZY(kTiffLibrary, TIFFReadScanline)
#define TIFFSetErrorHandler VANTORIA_LAZY(kTiffLibrary, TIFFSetErrorHandler)
#define TIFFSetErrorHandlerExt VANTORIA_LAZY(kTiffLibrary, TIFFSetErrorHandlerExt)
#define TIFFSetField VANTORIA_LAZY(kTiffLibrary, TIFFSetField)
#define TIFFSetWarningHandler VANTORIA_LAZY(kTiffLibrary, TIFFSetWarningHandler)
#define TIFFSetWarningHandlerExt VANTORIA_LAZY(kTiffLibrary, TIFFSetWarningHandlerExt)
#define TIFFTileSize64 VANTORIA_LAZY(kTiffLibrary, TIFFTileSize64)
#define TIFFWriteEncodedStrip VANTORIA_LAZY(kTiffLibrary, TIFFWriteEncodedStrip)
// clang-format on

namespace {

// Deflate level 1 with the horizontal predictor: on 24-megapixel photo-like images it saved in
// 0.6-1 s, as fast as or faster than LZW, with files as small or up to a fifth smaller; levels
// 3-6 took up to five times as long for 5-8 % less. Uncompressed is faster still but writes
// 72 MB where this writes 30-45.
constexpr uint16_t kTiffCompression = COMPRESSION_ADOBE_DEFLATE;
constexpr int kTiffDeflateLevel = 1;
constexpr size_t kTiffStripBytes = 64 * 1024;

// What libtiff's callbacks work on. libtiff never jumps: the handlers may use C++ here.
struct TTiffIo {
  const uint8_t* Data = nullptr;  // reading
  uint64_t Size = 0;
  uint64_t Pos = 0;
  TByteSink* Sink = nullptr;      // writing
  char Message[256] = {};
  std::vector<std::string> Warnings;  // libtiff's own words, in order
  std::vector<uint32_t> CutLastRows;  // fax rows, 0 based, whose data ran out
};

constexpr size_t kMaxKeptWarnings = 10000;

// The first error is kept: libtiff follows it with vaguer ones as the failure travels up. The
// module (a libtiff function name) means nothing to a user and is left out.
void KeepMessage(char* buffer, size_t size, const char* format, va_list args) {
  if (buffer[0]) return;
  std::vsnprintf(buffer, size, format, args);
}

// Some libtiff paths still use the process-wide handlers; their text goes here.
thread_local char tGlobalTiffMessage[256];

void OnGlobalTiffError(thandle_t, const char*, const char* format, va_list args) {
  KeepMessage(tGlobalTiffMessage, sizeof tGlobalTiffMessage, format, args);
}

void OnGlobalTiffWarning(thandle_t, const char*, const char*, va_list) {}

int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* io = static_cast<TTiffIo*>(user);
  KeepMessage(io->Message, sizeof io->Message, format, args);
  return 1;
}

// Kept to be sorted later: most say nothing a user needs (unknown private tags), a few tell of
// a repair (a fax row that ended early, text cut at a NUL byte).
int OnTiffWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* io = static_cast<TTiffIo*>(user);
  if (io->Warnings.size() >= kMaxKeptWarnings) return 1;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  try {
    io->Warnings.emplace_back(text);
  } catch (...) {
    // Out of memory for a warning: the read goes on without it.
  }
  return 1;
}

void SilenceGlobalTiffHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(OnGlobalTiffError);
    TIFFSetWarningHandlerExt(OnGlobalTiffWarning);
  });
}

tmsize_t ReadFromSource(thandle_t handle, void* out, tmsize_t count) {
  auto* io = static_cast<TTiffIo*>(handle);
  if (count <= 0 || io->Pos >= io->Size) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), io->Size - io->Pos);
  std::memcpy(out, io->Data + io->Pos, n);
  io->Pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteToNothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekInSource(thandle_t handle, toff_t offset, int whence) {
  auto* io = static_cast<TTiffIo*>(handle);
  uint64_t base = whence == SEEK_CUR ? io->Pos : whence == SEEK_END ? io->Size : 0;
  io->Pos = base + offset;
  return io->Pos;
}

toff_t SizeOfSource(thandle_t handle) { return static_cast<TTiffIo*>(handle)->Size; }

int MapSource(thandle_t handle, void** base, toff_t* size) {
  auto* io = static_cast<TTiffIo*>(handle);
  *base = const_cast<uint8_t*>(io->Data);
  *size = io->Size;
  return 1;
}

void UnmapNothing(thandle_t, void*, toff_t) {}
int CloseNothing(thandle_t) { return 0; }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }

tmsize_t ReadFromSink(thandle_t handle, void* out, tmsize_t count) {
  if (count <= 0) return 0;
  return static_cast<tmsize_t>(
      static_cast<TTiffIo*>(handle)->Sink->Read(out, static_cast<size_t>(count)));
}

tmsize_t WriteToSink(thandle_t handle, void* data, tmsize_t count) {
  if (count < 0) return -1;
  try {
    static_cast<TTiffIo*>(handle)->Sink->Write(data, static_cast<size_t>(count));
  } catch (...) {
    return -1;  // exceptions must not cross libtiff's C frames
  }
  return count;
}

toff_t SeekInSink(thandle_t handle, toff_t offset, int whence) {
  TByteSink& sink = *static_cast<TTiffIo*>(handle)->Sink;
  uint64_t base = whence == SEEK_CUR ? sink.Position() : whence == SEEK_END ? sink.Size() : 0;
  sink.Seek(static_cast<size_t>(base + offset));
  return sink.Position();
}

toff_t SizeOfSink(thandle_t handle) { return static_cast<TTiffIo*>(handle)->Sink->Size(); }

struct TTiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

struct TTiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TTiffHandle OpenTiff(TTiffIo& io, const char* mode, bool reading) {
  SilenceGlobalTiffHandlers();
  tGlobalTiffMessage[0] = 0;
  std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &io);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &io);
  TIFF* tif = reading ? TIFFClientOpenExt("image", mode, &io, ReadFromSource, WriteToNothing,
                                          SeekInSource, CloseNothing, SizeOfSource, MapSource,
                                          UnmapNothing, options.get())
                      : TIFFClientOpenExt("image", mode, &io, ReadFromSink, WriteToSink,
                                          SeekInSink, CloseNothing, SizeOfSink, MapNothing,
                                          UnmapNothing, options.get());
  return TTiffHandle(tif);
}

// libtiff's first error, or "" when it failed without one. Some of its texts start with the
// name the file was opened under, which is ours and means nothing to a user.
std::string TiffMessage(const TTiffIo& io) {
  std::string text = io.Message[0] ? io.Message : tGlobalTiffMessage;
  constexpr std::string_view kOpenName = "image: ";
  if (text.starts_with(kOpenName)) text.erase(0, kOpenName.size());
  return text;
}

// whatFailed speaks for libtiff when it gave no reason.
[[noreturn]] void ThrowCorrupt(const TTiffIo& io, const std::string& whatFailed) {
  throw TImageError(LibraryMessage("corrupt TIFF data", TiffMessage(io), whatFailed));
}

bool IsFax(uint16_t compression) {
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
         compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// ---- reading ----

enum class TTiffColour { Grey, Palette, Rgb, Cmyk };

struct TTiffLayout {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Bits = 0;
  uint16_t Samples = 0;
  uint16_t Photometric = 0;
  bool Separate = false;
  TTiffColour Colour = TTiffColour::Grey;
  bool MinIsWhite = false;
  int Channels = 0;     // colour samples per pixel
  int AlphaIndex = -1;  // sample holding alpha, or -1
  bool Premultiplied = false;
};

// Fills the layout for the pixel reader of this file; false when only libtiff's RGBA
// interface can make sense of it.
bool NativeLayout(TIFF* tif, TTiffLayout& layout) {
  uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  uint16_t compression = COMPRESSION_NONE, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
    throw TImageError("unsupported TIFF sample format");

  // libjpeg turns YCbCr into RGB for us, subsampling included.
  if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
    if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
    photometric = PHOTOMETRIC_RGB;
  }

  layout.Bits = bits;
  layout.Samples = samples;
  layout.Photometric = photometric;
  layout.Separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      layout.Colour = TTiffColour::Grey;
      layout.MinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      layout.Channels = 1;
      break;
    case PHOTOMETRIC_PALETTE:
      layout.Colour = TTiffColour::Palette;
      layout.Channels = 1;
      if (bits > 8) return false;
      break;
    case PHOTOMETRIC_RGB:
      layout.Colour = TTiffColour::Rgb;
      layout.Channels = 3;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
      if (inkSet != INKSET_CMYK) return false;
      layout.Colour = TTiffColour::Cmyk;
      layout.Channels = 4;
      break;
    }
    default:
      return false;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  // More samples than colour plus a few extras is no photo; it would only cost memory.
  if (samples < layout.Channels || samples > layout.Channels + 4) return false;

  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
      extraTypes && samples > layout.Channels) {
    if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
      layout.AlphaIndex = layout.Channels;
      layout.Premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }
  } else if (layout.Colour == TTiffColour::Rgb && samples == 4 && extraCount == 0) {
    // Four samples and no word on the fourth: old writers meant alpha.
    layout.AlphaIndex = 3;
  }
  return true;
}

// Samples of any supported depth to 16-bit integers: count samples from packed bits, written
// to out[0], out[stride], ...
void UnpackSamples(const uint8_t* src, int bits, size_t count, uint16_t* out, size_t stride) {
  if (bits == 8) {
    for (size_t i = 0; i < count; ++i) out[i * stride] = src[i];
  } else if (bits == 16) {
    for (size_t i = 0; i < count; ++i) {
      uint16_t v;
      std::memcpy(&v, src + 2 * i, 2);  // libtiff has already put them in host order
      out[i * stride] = v;
    }
  } else {
    const unsigned mask = (1u << bits) - 1;
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * bits;
      out[i * stride] = static_cast<uint16_t>((src[bit >> 3] >> (8 - bits - (bit & 7))) & mask);
    }
  }
}

// Fax data is read row by row: fax servers often end a page's last row early (the data runs
// out inside it, or an EOL code comes too soon). libtiff then fills the row's rest white and
// only warns, but fails the whole strip. A cut last row is read with a warning; data that ends
// before the strip's last row leaves rows missing and is refused.
void ReadFaxStrip(TIFF* tif, TTiffIo& io, uint32_t y0, uint32_t rows, size_t rowBytes,
                  uint8_t* band) {
  for (uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(tif, band + r * rowBytes, y0 + r, 0) >= 0) continue;
    if (!TiffMessage(io).empty()) ThrowCorrupt(io, "libtiff could not read fax row " + std::to_string(y0 + r + 1));
    if (r + 1 < rows)
      throw TImageError("the TIFF file is truncated: its fax data ends at row " +
                        std::to_string(y0 + r + 1) + " of rows " + std::to_string(y0 + 1) +
                        " to " + std::to_string(y0 + rows));
    io.CutLastRows.push_back(y0 + r);
  }
}

// Calls onRow(y, planeRows) for every row in stored order; planeRows[p] is row y of plane p
// (one plane unless the samples are stored in separate planes).
template <typename TOnRow>
void ForEachTiffRow(TIFF* tif, TTiffIo& io, const TTiffLayout& layout, TOnRow onRow) {
  const int planes = layout.Separate ? layout.Samples : 1;
  const uint64_t samplesInPlane = layout.Separate ? 1 : layout.Samples;
  const uint64_t rowBits = uint64_t(layout.Width) * samplesInPlane * layout.Bits;
  const size_t rowBytes = static_cast<size_t>((rowBits + 7) / 8);
  std::vector<const uint8_t*> planeRows(planes);

  if (TIFFIsTiled(tif)) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    CheckImageSize(tileWidth, tileHeight);
    const uint64_t tileRowBits = uint64_t(tileWidth) * samplesInPlane * layout.Bits;
    if (tileRowBits % 8) throw TImageError("unsupported TIFF tile width");
    const size_t tileRowBytes = static_cast<size_t>(tileRowBits / 8);
    const size_t tileBytes = tileRowBytes * tileHeight;
    if (TIFFTileSize64(tif) < tileBytes) ThrowCorrupt(io, "the tiles are smaller than they say");
    const uint32_t bandHeight = std::min(tileHeight, layout.Height);
    std::vector<uint8_t> tile(tileBytes);
    std::vector<uint8_t> band(rowBytes * bandHeight * planes);
    for (uint32_t y0 = 0; y0 < layout.Height; y0 += tileHeight) {
      const uint32_t rows = std::min(tileHeight, layout.Height - y0);
      for (int p = 0; p < planes; ++p) {
        uint8_t* planeBand = band.data() + size_t(p) * rowBytes * bandHeight;
        for (uint32_t x0 = 0; x0 < layout.Width; x0 += tileWidth) {
          const uint32_t index = TIFFComputeTile(tif, x0, y0, 0, static_cast<uint16_t>(p));
          if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tileBytes)) < 0)
            ThrowCorrupt(io, "libtiff could not read tile " + std::to_string(index));
          const size_t offset = static_cast<size_t>(x0 * samplesInPlane * layout.Bits / 8);
          const size_t count = std::min(tileRowBytes, rowBytes - offset);
          for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(planeBand + r * rowBytes + offset, tile.data() + r * tileRowBytes, count);
        }
      }
      for (uint32_t r = 0; r < rows; ++r) {
        for (int p = 0; p < planes; ++p)
          planeRows[p] = band.data() + (size_t(p) * bandHeight + r) * rowBytes;
        onRow(y0 + r, planeRows.data());
      }
    }
    return;
  }

  uint32_t rowsPerStrip = layout.Height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.Height);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const bool fax = IsFax(compression) && planes == 1;
  std::vector<uint8_t> band(rowBytes * rowsPerStrip * planes);
  for (uint32_t y0 = 0; y0 < layout.Height; y0 += rowsPerStrip) {
    const uint32_t rows = std::min(rowsPerStrip, layout.Height - y0);
    const tmsize_t want = static_cast<tmsize_t>(rowBytes * rows);
    for (int p = 0; p < planes; ++p) {
      uint8_t* planeBand = band.data() + size_t(p) * rowBytes * rowsPerStrip;
      const uint32_t strip = TIFFComputeStrip(tif, y0, static_cast<uint16_t>(p));
      if (fax) {
        ReadFaxStrip(tif, io, y0, rows, rowBytes, planeBand);
        continue;
      }
      const tmsize_t got = TIFFReadEncodedStrip(tif, strip, planeBand, want);
      if (got < 0) ThrowCorrupt(io, "libtiff could not read strip " + std::to_string(strip));
      if (got < want) throw TImageError("corrupt TIFF data: a strip is too short");
    }
    for (uint32_t r = 0; r < rows; ++r) {
      for (int p = 0; p < planes; ++p)
        planeRows[p] = band.data() + (size_t(p) * rowsPerStrip + r) * rowBytes;
      onRow(y0 + r, planeRows.data());
    }
  }
}

uint8_t To8Bits(uint32_t v, int bits) {
  if (bits == 8) return static_cast<uint8_t>(v);
  if (bits == 16) return Scale16To8(static_cast<uint16_t>(v));
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

struct TTiffPalette {
  std::vector<uint8_t> Red, Green, Blue;
};

TTiffPalette ReadPalette(TIFF* tif, int bits, const TTiffIo& io) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
    throw TImageError("corrupt TIFF data: the palette is missing" +
                      (io.Message[0] ? std::string(" (") + io.Message + ")" : std::string()));
  const size_t count = size_t(1) << bits;
  // Some writers store 8-bit entries although the format says 16; no real 16-bit palette
  // keeps every entry below 256.
  bool eightBit = true;
  for (size_t i = 0; i < count && eightBit; ++i)
    eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  TTiffPalette palette;
  auto convert = [&](const uint16_t* in, std::vector<uint8_t>& out) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
      out[i] = eightBit ? static_cast<uint8_t>(in[i]) : Scale16To8(in[i]);
  };
  convert(red, palette.Red);
  convert(green, palette.Green);
  convert(blue, palette.Blue);
  return palette;
}

std::span<const uint8_t> TiffIccProfile(TIFF* tif) {
  uint32_t size = 0;
  void* data = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data) return {};
  return {static_cast<const uint8_t*>(data), size};
}

// CMYK goes through the file's profile into sRGB when it can; else profileProblem says why.
void ReadNative(TIFF* tif, TTiffIo& io, const TTiffLayout& layout, TImage& out,
                std::string& profileProblem) {
  const int width = static_cast<int>(layout.Width);
  const bool bilevelGrey =
      layout.Colour == TTiffColour::Grey && layout.Bits == 1 && layout.Samples == 1;
  TTiffPalette palette;
  int paletteWhite = -1;  // index meaning white in a black-and-white 1-bit palette
  if (layout.Colour == TTiffColour::Palette) {
    palette = ReadPalette(tif, layout.Bits, io);
    if (layout.Bits == 1 && layout.Samples == 1) {
      auto isGrey = [&](int i, uint8_t v) {
        return palette.Red[i] == v && palette.Green[i] == v && palette.Blue[i] == v;
      };
      if (isGrey(0, 0) && isGrey(1, 255)) paletteWhite = 1;
      if (isGrey(0, 255) && isGrey(1, 0)) paletteWhite = 0;
    }
  }

  if (bilevelGrey || paletteWhite >= 0) {
    out = TImage(width, static_cast<int>(layout.Height), TPixelFormat::Bit1);
    const bool invert = bilevelGrey ? layout.MinIsWhite : paletteWhite == 0;
    const size_t stride = out.Stride();
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((width - 1) & 7) + 1));
    ForEachTiffRow(tif, io, layout, [&](uint32_t y, const uint8_t* const* rows) {
      uint8_t* dst = out.Row(static_cast<int>(y));
      for (size_t i = 0; i < stride; ++i) dst[i] = invert ? ~rows[0][i] : rows[0][i];
      dst[stride - 1] &= lastMask;
    });
    return;
  }

  out = TImage(width, static_cast<int>(layout.Height), TPixelFormat::Rgb24);
  if (layout.AlphaIndex >= 0) out.AddAlpha(255);
  const int samples = layout.Samples;
  const int bits = layout.Bits;
  const uint32_t max = bits == 16 ? 65535u : (1u << bits) - 1;
  std::vector<uint16_t> pixel(size_t(width) * samples);
  TToSrgb toSrgb;
  if (layout.Colour == TTiffColour::Cmyk)
    toSrgb = TToSrgb::FromProfile(TiffIccProfile(tif), bits == 16 ? TSourcePixels::Cmyk16 : TSourcePixels::Cmyk8,
                                  &profileProblem);
  std::vector<uint8_t> inks(toSrgb ? size_t(width) * 4 * (bits == 16 ? 2 : 1) : 0);
  bool opaque = true;
  ForEachTiffRow(tif, io, layout, [&](uint32_t y, const uint8_t* const* rows) {
    if (layout.Separate)
      for (int p = 0; p < samples; ++p) UnpackSamples(rows[p], bits, width, pixel.data() + p, samples);
    else
      UnpackSamples(rows[0], bits, size_t(width) * samples, pixel.data(), 1);
    uint8_t* dst = out.Row(static_cast<int>(y));
    uint8_t* alphaRow = layout.AlphaIndex >= 0 ? out.AlphaRow(static_cast<int>(y)) : nullptr;
    for (int x = 0; x < width; ++x, dst += 3) {
      uint16_t* s = pixel.data() + size_t(x) * samples;
      if (alphaRow) {
        const uint32_t a = s[layout.AlphaIndex];
        if (layout.Premultiplied)
          for (int c = 0; c < layout.Channels; ++c)
            s[c] = static_cast<uint16_t>(a == 0 ? 0 : std::min(max, (s[c] * max + a / 2) / a));
        alphaRow[x] = To8Bits(a, bits);
        opaque = opaque && alphaRow[x] == 255;
      }
      switch (layout.Colour) {
        case TTiffColour::Grey: {
          uint8_t v = To8Bits(s[0], bits);
          if (layout.MinIsWhite) v = static_cast<uint8_t>(255 - v);
          dst[0] = dst[1] = dst[2] = v;
          break;
        }
        case TTiffColour::Palette:
          dst[0] = palette.Blue[s[0]];
          dst[1] = palette.Green[s[0]];
          dst[2] = palette.Red[s[0]];
          break;
        case TTiffColour::Rgb:
          dst[0] = To8Bits(s[2], bits);
          dst[1] = To8Bits(s[1], bits);
          dst[2] = To8Bits(s[0], bits);
          break;
        case TTiffColour::Cmyk: {
          if (toSrgb) {
            for (int c = 0; c < 4; ++c) {
              if (bits == 16)
                std::memcpy(inks.data() + 8 * size_t(x) + 2 * c, &s[c], 2);
              else
                inks[4 * size_t(x) + c] = To8Bits(s[c], bits);
            }
            break;
          }
          const uint32_t white = 255 - To8Bits(s[3], bits);
          auto ink = [&](uint32_t v) {
            return static_cast<uint8_t>(((255 - To8Bits(v, bits)) * white + 127) / 255);
          };
          dst[0] = ink(s[2]);
          dst[1] = ink(s[1]);
          dst[2] = ink(s[0]);
          break;
        }
      }
    }
    if (toSrgb) toSrgb.ToBgr(inks.data(), out.Row(static_cast<int>(y)), size_t(width));
  });
  if (out.HasAlpha() && opaque) out.RemoveAlpha();
}

struct TRgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Layouts our reader does not know (YCbCr without JPEG, CIELab, ...) go through libtiff's
// RGBA interface. It is told the file's own orientation, so rows keep their stored order.
void ReadThroughRgba(TIFF* tif, const TTiffIo& io, uint32_t width, uint32_t height,
                     TImage& out) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message))
    throw TImageError(LibraryMessage("unsupported TIFF image", message, "libtiff cannot convert it to RGB"));
  TIFFRGBAImage rgba{};
  if (!TIFFRGBAImageBegin(&rgba, tif, 0, message))
    throw TImageError(LibraryMessage("unsupported TIFF image", message, "libtiff cannot convert it to RGB"));
  std::unique_ptr<TIFFRGBAImage, TRgbaImageEnd> end(&rgba);
  rgba.req_orientation = rgba.orientation;
  std::vector<uint32_t> raster(size_t(width) * height);
  if (!TIFFRGBAImageGet(&rgba, raster.data(), width, height))
    ThrowCorrupt(io, "libtiff could not convert the pixels to RGB");

  out = TImage(static_cast<int>(width), static_cast<int>(height), TPixelFormat::Rgb24);
  const bool withAlpha = rgba.alpha != 0;
  if (withAlpha) out.AddAlpha(255);
  bool opaque = true;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* src = raster.data() + size_t(y) * width;
    uint8_t* dst = out.Row(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      const uint32_t p = src[x];
      uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
      if (withAlpha) {
        // libtiff hands out premultiplied colour whatever the file holds.
        const uint32_t a = TIFFGetA(p);
        auto undo = [a](uint32_t v) { return a ? std::min(255u, (v * 255 + a / 2) / a) : 0u; };
        r = undo(r), g = undo(g), b = undo(b);
        out.AlphaRow(static_cast<int>(y))[x] = static_cast<uint8_t>(a);
        opaque = opaque && a == 255;
      }
      dst[0] = static_cast<uint8_t>(b);
      dst[1] = static_cast<uint8_t>(g);
      dst[2] = static_cast<uint8_t>(r);
    }
  }
  if (withAlpha && opaque) out.RemoveAlpha();
}

void ReadTiffResolution(TIFF* tif, TIOParams& params) {
  float resX = 0, resY = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX) ||
      !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY))
    return;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!std::isfinite(resX) || !std::isfinite(resY) || resX <= 0 || resY <= 0 || resX > 1e6f ||
      resY > 1e6f)
    return;
  if (unit == RESUNIT_INCH)
    SetReadDpi(params, resX, resY);
  else if (unit == RESUNIT_CENTIMETER)
    SetReadDpi(params, DpiFromPerCentimetre(resX), DpiFromPerCentimetre(resY));
}

// A tile is decoded whole, so a tiny file declaring tiles far larger than its picture would
// make us allocate for pixels that do not exist. Writers pad tiles to multiples of 16 and
// commonly use up to 1024 on a side whatever the picture's size; more than that beyond the
// picture is refused.
void CheckTileSize(TIFF* tif, uint32_t width, uint32_t height) {
  if (!TIFFIsTiled(tif)) return;
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  constexpr uint32_t kCommonTileSide = 1024;
  if (tileWidth > std::max(width + 15, kCommonTileSide) || tileHeight > std::max(height + 15, kCommonTileSide))
    throw TImageError("corrupt TIFF data: tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                      " pixels for a picture of " + std::to_string(width) + " x " + std::to_string(height));
}

// Colour, alpha and a handful of extra channels at up to 16 bits each make a photo; tens of
// thousands of samples per pixel only make libtiff clear gigabytes for every row.
void CheckSampleSize(TIFF* tif) {
  uint16_t bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  constexpr uint32_t kMaxPixelBits = 16 * 16;
  if (uint32_t{bits} * samples > kMaxPixelBits)
    throw TImageError("unsupported TIFF image: " + std::to_string(samples) + " samples of " + std::to_string(bits) +
                      " bits per pixel");
}

// How many bytes of pixels one byte of strip data gives at most, by compression. Fax codes
// are counted in rows instead: a G4 row of one colour is a single bit, so eight rows a byte.
double TiffPixelsPerByte(uint16_t compression, uint32_t width, uint32_t pixelBits) {
  const double perBit = 8.0 / std::max(1u, pixelBits);  // pixels per byte of raw data
  switch (compression) {
    case COMPRESSION_NONE:
      return perBit;
    case COMPRESSION_PACKBITS:
      return 64 * perBit;  // two bytes repeat one byte 128 times
    case COMPRESSION_LZW:
      return 4096.0 * 8 / 9 * perBit;  // a code of at least 9 bits gives at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032 * perBit;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
      return 8.0 * width;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 8 * 64;  // a Huffman code of at least one bit for every 8 x 8 block
    default:
      // LZMA, ZSTD and the rarer ones publish no bound we can lean on: a generous one that
      // still stops a few hundred bytes from claiming gigabytes.
      return 65536 * perBit;
  }
}

void CheckTiffDataSize(TIFF* tif, uint32_t width, uint32_t height, uint64_t fileSize) {
  uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  CheckDeclaredPixels("TIFF", width, height, fileSize,
                      TiffPixelsPerByte(compression, width, uint32_t{bits} * samples));
}

// The row of the picture a fax warning names ("... at line 5 of strip 2 ..."), 0 based, or
// -1 when it names none.
int64_t WarningRow(const std::string& warning, uint32_t rowsPerStrip) {
  unsigned line = 0, strip = 0;
  const size_t at = warning.find(" at line ");
  if (at == std::string::npos ||
      std::sscanf(warning.c_str() + at, " at line %u of strip %u", &line, &strip) != 2)
    return -1;
  return int64_t{strip} * rowsPerStrip + line;
}

// libtiff's warnings that tell of a repair become the user's warnings: fax rows that ended
// early and were filled white, rows too long that were cut, text tags cut at a NUL byte.
// Everything else it warns of (unknown and private tags, odd but harmless values) touches no
// pixel and stays silent. Software and Copyright are reported where the EXIF layer reads them.
void ReportRepairs(const TTiffIo& io, TIFF* tif, uint32_t height, TIOParams& params) {
  uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
  std::set<int64_t> shortRows(io.CutLastRows.begin(), io.CutLastRows.end()), longRows;
  std::set<std::string> cutTags;
  for (const std::string& w : io.Warnings) {
    if (w.starts_with("Premature EOL")) {
      if (const int64_t row = WarningRow(w, rowsPerStrip); row >= 0) shortRows.insert(row);
    } else if (w.starts_with("Line length mismatch")) {
      if (const int64_t row = WarningRow(w, rowsPerStrip); row >= 0) longRows.insert(row);
    } else if (w.find("contains null byte in value") != std::string::npos) {
      const size_t open = w.find('"'), close = w.find('"', open + 1);
      if (open != std::string::npos && close != std::string::npos) {
        const std::string tag = w.substr(open + 1, close - open - 1);
        if (tag != "Software" && tag != "Copyright") cutTags.insert(tag);
      }
    }
  }
  auto rows = [](const std::set<int64_t>& set, const char* one, const char* many) {
    const std::string first = std::to_string(*set.begin() + 1);
    return set.size() == 1 ? "fax row " + first + one
                           : std::to_string(set.size()) + " fax rows" + many + " (the first is row " +
                                 first + ")";
  };
  if (!shortRows.empty())
    params.Warnings.push_back(rows(shortRows, " ended early; its rest was filled white",
                                   " ended early; their rest was filled white"));
  if (!longRows.empty())
    params.Warnings.push_back(rows(longRows, " was too long and was cut", " were too long and were cut"));
  for (const std::string& tag : cutTags)
    params.Warnings.push_back("the text of the tag " + tag + " was cut at a NUL byte");
}

void ReadTiff(TByteSource& source, TImage& image, TIOParams& params) {
  TTiffIo io;
  io.Data = source.All().data();
  io.Size = source.Size();
  TTiffHandle tif = OpenTiff(io, "r", true);
  if (!tif) ThrowCorrupt(io, "libtiff could not read the first directory");

  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
    throw TImageError("corrupt TIFF data: the image size is missing");
  CheckImageSize(width, height);
  CheckTileSize(tif.get(), width, height);
  CheckSampleSize(tif.get());
  CheckTiffDataSize(tif.get(), width, height, io.Size);

  TTiffLayout layout;
  layout.Width = width;
  layout.Height = height;
  TImage out;
  const bool native = NativeLayout(tif.get(), layout);
  std::string profileProblem;
  if (native)
    ReadNative(tif.get(), io, layout, out, profileProblem);
  else
    ReadThroughRgba(tif.get(), io, width, height, out);

  ReadTiffResolution(tif.get(), params);
  ReportRepairs(io, tif.get(), height, params);
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize)
    params.IccProfile.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
  if (native && layout.Colour == TTiffColour::Cmyk)
    LeaveSourceProfile(params, profileProblem);
  else if (native && layout.Colour == TTiffColour::Grey)
    ConvertGreyToSrgb(out, params);
  image = std::move(out);
}

// ---- writing ----

void WriteTiff(const TImage& image, const TIOParams& params, TByteSink& sink) {
  TTiffIo io;
  io.Sink = &sink;
  TTiffHandle tifHandle = OpenTiff(io, "wl", false);
  if (!tifHandle)
    throw TImageError(LibraryMessage("cannot write the TIFF file", TiffMessage(io), "libtiff could not start it"));
  TIFF* tif = tifHandle.get();
  auto fail = [&]() -> void {
    throw TImageError(LibraryMessage("cannot write the TIFF file", TiffMessage(io), "libtiff gave no reason"));
  };

  const uint32_t width = static_cast<uint32_t>(image.Width());
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;
  const bool withAlpha = !bilevel && image.HasAlpha();
  const uint16_t samples = bilevel ? 1 : withAlpha ? 4 : 3;
  const size_t rowBytes = bilevel ? image.Stride() : size_t(width) * samples;
  const uint32_t rowsPerStrip =
      static_cast<uint32_t>(std::clamp<size_t>(kTiffStripBytes / rowBytes, 1, height));

  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (bilevel) {
    // Group 4 is what fax and document software expects of a two-colour TIFF.
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  } else {
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, kTiffCompression) &&
         TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
         TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kTiffDeflateLevel);
    if (withAlpha) {
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
  }
  if (const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY); dpi.IsKnown()) {
    ok = ok && TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi.X)) &&
         TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi.Y)) &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (!params.IccProfile.empty())
    ok = ok && TIFFSetField(tif, TIFFTAG_ICCPROFILE,
                            static_cast<uint32_t>(params.IccProfile.size()),
                            params.IccProfile.data());
  if (!ok) fail();

  std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
  for (uint32_t y0 = 0, index = 0; y0 < height; y0 += rowsPerStrip, ++index) {
    const uint32_t rows = std::min(rowsPerStrip, height - y0);
    for (uint32_t r = 0; r < rows; ++r) {
      const int y = static_cast<int>(y0 + r);
      const uint8_t* src = image.Row(y);
      uint8_t* dst = strip.data() + size_t(r) * rowBytes;
      if (bilevel) {
        for (size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
        continue;
      }
      const uint8_t* alpha = withAlpha ? image.AlphaRow(y) : nullptr;
      for (uint32_t x = 0; x < width; ++x, src += 3, dst += samples) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (alpha) dst[3] = alpha[x];
      }
    }
    if (TIFFWriteEncodedStrip(tif, index, strip.data(),
                              static_cast<tmsize_t>(size_t(rows) * rowBytes)) < 0)
      fail();
  }
  if (!TIFFFlush(tif)) fail();
}

bool DetectTiff(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  return (head[0] == 0x49 && head[1] == 0x49 && head[2] == 42 && head[3] == 0) ||
         (head[0] == 0x4D && head[1] == 0x4D && head[2] == 0 && head[3] == 42);
}

}  // namespace

const TCodec kTiffCodec{DetectTiff, ReadTiff, WriteTiff};
