// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// AVIF through libavif: read with dav1d (8, 10 and 12 bits, every chroma layout, alpha, the
// container's crop, turn and mirror; of an image sequence the first frame), written with libaom.
// Unlike WebP, the EXIF and XMP items are read and written here: Exiv2 finds nothing in an AVIF
// file (it takes one for a QuickTime movie), and libavif hands them out and takes them in with
// the picture.

#include <avif/avif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/Metadata.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/codecs/Codecs.h"

namespace {

TLazyLibrary kAvifLibrary("AVIF", VANTORIA_AVIF_SONAME);

}  // namespace

// clang-format off
#define avifCropRectConvertCleanApertureBox VANTORIA_LAZY(kAvifLibrary, avifCropRectConvertCleanApertureBox)
#define avifDecoderCreate VANTORIA_LAZY(kAvifLibrary, avifDecoderCreate)
#define avifDecoderDestroy VANTORIA_LAZY(kAvifLibrary, avifDecoderDestroy)
#define avifDecoderNextImage VANTORIA_LAZY(kAvifLibrary, avifDecoderNextImage)
#define avifDecoderParse VANTORIA_LAZY(kAvifLibrary, avifDecoderParse)
#define avifDecoderSetIOMemory VANTORIA_LAZY(kAvifLibrary, avifDecoderSetIOMemory)
#define avifEncoderCreate VANTORIA_LAZY(kAvifLibrary, avifEncoderCreate)
#define avifEncoderDestroy VANTORIA_LAZY(kAvifLibrary, avifEncoderDestroy)
#define avifEncoderWrite VANTORIA_LAZY(kAvifLibrary, avifEncoderWrite)
#define avifImageAllocatePlanes VANTORIA_LAZY(kAvifLibrary, avifImageAllocatePlanes)
#define avifImageCreate VANTORIA_LAZY(kAvifLibrary, avifImageCreate)
#define avifImageDestroy VANTORIA_LAZY(kAvifLibrary, avifImageDestroy)
#define avifImageRGBToYUV VANTORIA_LAZY(kAvifLibrary, avifImageRGBToYUV)
#define avifImageSetMetadataExif VANTORIA_LAZY(kAvifLibrary, avifImageSetMetadataExif)
#define avifImageSetMetadataXMP VANTORIA_LAZY(kAvifLibrary, avifImageSetMetadataXMP)
#define avifImageSetProfileICC VANTORIA_LAZY(kAvifLibrary, avifImageSetProfileICC)
#define avifImageYUVToRGB VANTORIA_LAZY(kAvifLibrary, avifImageYUVToRGB)
#define avifRGBImageSetDefaults VANTORIA_LAZY(kAvifLibrary, avifRGBImageSetDefaults)
#define avifRWDataFree VANTORIA_LAZY(kAvifLibrary, avifRWDataFree)
#define avifResultToString VANTORIA_LAZY(kAvifLibrary, avifResultToString)
// clang-format on

namespace {

constexpr std::string_view kFormat = "AVIF";

// AV1 codes a flat area in next to no bits: avifenc's smallest file of a one-colour grey picture
// of 8192 x 8192 (speed 10, quantizer 63) holds about 110000 pixels a byte, with alpha about
// 51000, container included. Nearly five times the first lets every such file in, and keeps out
// a header declaring a huge picture over a few bytes.
constexpr double kPixelsPerByte = 524288;

// The encoder's speed, chosen for batches (bench/AvifBench.cpp: a 24-megapixel photo at quality
// 80, two threads, CPU time against speed 8). libavif 0.11 runs libaom in its good-quality mode up
// to speed 6 and in its real-time mode from 7, where speeds 9 and 10 are one and the same. Speed 9
// took 0.82 to 0.85 of the time of speed 8 for files 0.4 % smaller on the grainy bench photo and
// 1.2 % larger on a smooth picture, at the same PSNR; speed 6, the fastest of the good-quality
// mode, saved 3 to 5 % for 2.5 to 3 times the time, and speed 7 was as slow as 6 and no smaller
// than 8. So written, an AVIF of the bench photo costs 38 to 43 times our JPEG at the same
// quality (about 3 s of CPU time).
constexpr int kEncoderSpeed = 9;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | Be32(p + 4); }

bool IsAvifBrand(const uint8_t* p) {
  return std::memcmp(p, "avif", 4) == 0 || std::memcmp(p, "avis", 4) == 0;
}

// The file type box comes first: its size, "ftyp", the major brand, a minor version, then the
// compatible brands. A still names "avif", a sequence "avis", as the major brand or among the
// compatible ones (HEIF writers often put "mif1" first).
bool DetectAvif(std::span<const uint8_t> head) {
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  const uint32_t boxSize = Be32(head.data());
  if (boxSize < 16) return false;
  if (IsAvifBrand(head.data() + 8)) return true;
  const size_t end = std::min({size_t{boxSize}, head.size(), kSignatureBytes});
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (IsAvifBrand(head.data() + at)) return true;
  return false;
}

[[noreturn]] void ThrowTruncated() { throw TImageError("the AVIF file is truncated"); }

// Walks the top-level boxes before libavif sees them: a file cut short anywhere (most often in
// its last box, the media data) is refused as truncated with one message, whichever of its
// parts libavif would have missed first.
void CheckAvifContainer(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) ThrowTruncated();
    throw TImageError("not an AVIF file");
  }
  if (!DetectAvif(bytes.first(std::min(bytes.size(), kSignatureBytes))))
    throw TImageError("not an AVIF file: its file type box names neither avif nor avis");
  uint64_t at = 0;
  while (at < bytes.size()) {
    const uint64_t left = bytes.size() - at;
    if (left < 8) ThrowTruncated();
    uint64_t size = Be32(bytes.data() + at);
    uint64_t header = 8;
    if (size == 1) {
      if (left < 16) ThrowTruncated();
      size = Be64(bytes.data() + at + 8);
      header = 16;
    } else if (size == 0) {
      size = left;  // the last box, running to the end of the file
    }
    if (size < header) throw TImageError("corrupt AVIF data: a box is shorter than its header");
    if (size > left) ThrowTruncated();
    at += size;
  }
}

[[noreturn]] void ThrowReadError(avifResult result, const avifDiagnostics& diag) {
  switch (result) {
    case AVIF_RESULT_TRUNCATED_DATA:
      ThrowTruncated();
    case AVIF_RESULT_OUT_OF_MEMORY:
      throw TImageError("not enough memory to read the AVIF file", TImageProblem::NoMemory);
    default:
      break;
  }
  std::string text = avifResultToString(result);
  if (diag.error[0]) text += std::string(" (") + diag.error + ")";
  if (result == AVIF_RESULT_NO_CODEC_AVAILABLE || result == AVIF_RESULT_NOT_IMPLEMENTED ||
      result == AVIF_RESULT_UNSUPPORTED_DEPTH)
    throw TImageError(LibraryMessage("the AVIF file uses a feature libavif does not support",
                                     text, ""));
  throw TImageError(LibraryMessage("corrupt AVIF data", text, ""));
}

// libavif refuses a picture beyond its limits while it parses the container, and says so only
// in its diagnostics ("Item ID [1] dimensions are too large [40000x40000]"): such a file is not
// corrupt but too large, and the message says what it declares.
void ThrowIfTooLarge(const avifDiagnostics& diag) {
  const std::string_view text(diag.error);
  if (text.find("dimensions are too large") == std::string_view::npos) return;
  const size_t open = text.rfind('[');
  unsigned long long width = 0, height = 0;
  if (open == std::string_view::npos ||
      std::sscanf(diag.error + open, "[%llux%llu]", &width, &height) != 2)
    throw TImageError("the AVIF file declares a picture larger than libavif reads",
                      TImageProblem::TooLarge);
  throw TImageError("AVIF file declares " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, more than libavif reads (at most " +
                        std::to_string(AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT) + " a side and " +
                        std::to_string(std::min<uint64_t>(kMaxImagePixels,
                                                          AVIF_DEFAULT_IMAGE_SIZE_LIMIT)) +
                        " in all)",
                    TImageProblem::TooLarge, static_cast<int64_t>(width),
                    static_cast<int64_t>(height));
}

struct TDecoderDelete {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct TEncoderDelete {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct TImageDelete {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct TRWData : avifRWData {
  TRWData() : avifRWData{nullptr, 0} {}
  ~TRWData() { avifRWDataFree(this); }
  TRWData(const TRWData&) = delete;
  TRWData& operator=(const TRWData&) = delete;
};

int MachineThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The decoded planes as our rows. 8-bit colour goes straight into the image; deeper samples
// come as 16 bits and are rounded to 8, as avifdec's 16-bit PNG read by our PNG reader would be;
// alpha comes through a BGRA copy. Grey (4:0:0) comes out as RGB with three equal channels: our
// images hold no grey layout, and every writer takes RGB.
TImage ToImage(const avifImage* avif) {
  const int width = static_cast<int>(avif->width);
  const int height = static_cast<int>(avif->height);
  const bool alpha = avif->alphaPlane != nullptr;
  TImage out = TImage::Unfilled(width, height);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, avif);
  rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
  rgb.depth = avif->depth > 8 ? 16 : 8;
  if (!alpha && rgb.depth == 8) {
    rgb.pixels = out.Data().data();
    rgb.rowBytes = static_cast<uint32_t>(out.Stride());
    const avifResult result = avifImageYUVToRGB(avif, &rgb);
    if (result != AVIF_RESULT_OK) ThrowReadError(result, avifDiagnostics{});
    return out;
  }
  const size_t channels = alpha ? 4 : 3;
  const size_t rowBytes = size_t(width) * channels * (rgb.depth / 8);
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(rowBytes * size_t(height));
  rgb.pixels = buffer.get();
  rgb.rowBytes = static_cast<uint32_t>(rowBytes);
  const avifResult result = avifImageYUVToRGB(avif, &rgb);
  if (result != AVIF_RESULT_OK) ThrowReadError(result, avifDiagnostics{});
  if (alpha) out.AddAlpha(255);
  bool opaque = true;
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = out.Row(y);
    uint8_t* alphaRow = alpha ? out.AlphaRow(y) : nullptr;
    if (rgb.depth == 8) {
      const uint8_t* src = buffer.get() + size_t(y) * rowBytes;
      for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        alphaRow[x] = src[3];
        opaque = opaque && src[3] == 255;
      }
    } else {
      const auto* src = reinterpret_cast<const uint16_t*>(buffer.get() + size_t(y) * rowBytes);
      for (int x = 0; x < width; ++x, src += channels, dst += 3) {
        dst[0] = Scale16To8(src[0]);
        dst[1] = Scale16To8(src[1]);
        dst[2] = Scale16To8(src[2]);
        if (alpha) {
          alphaRow[x] = Scale16To8(src[3]);
          opaque = opaque && alphaRow[x] == 255;
        }
      }
    }
  }
  if (alpha && opaque) out.RemoveAlpha();
  return out;
}

// The clean aperture: the part of the coded picture meant to be shown. A box whose numbers
// make no whole-pixel rectangle inside the picture is read past, as viewers do, with a warning.
TImage Cropped(TImage image, const avifImage* avif, TIOParams& params) {
  avifCropRect rect;
  avifDiagnostics diag{};
  if (!avifCropRectConvertCleanApertureBox(&rect, &avif->clap, avif->width, avif->height,
                                           avif->yuvFormat, &diag)) {
    params.Warnings.push_back("the AVIF file's crop rectangle is invalid; the whole picture was "
                              "read");
    return image;
  }
  if (rect.x == 0 && rect.y == 0 && rect.width == avif->width && rect.height == avif->height)
    return image;
  TImage out = TImage::Unfilled(static_cast<int>(rect.width), static_cast<int>(rect.height));
  if (image.HasAlpha()) out.AddAlpha(255);
  for (int y = 0; y < out.Height(); ++y) {
    const int from = static_cast<int>(rect.y) + y;
    std::memcpy(out.Row(y), image.Row(from) + size_t(rect.x) * 3, size_t(out.Width()) * 3);
    if (image.HasAlpha())
      std::memcpy(out.AlphaRow(y), image.AlphaRow(from) + rect.x, size_t(out.Width()));
  }
  return out;
}

// The turn (irot: 90 degrees anti-clockwise times the angle) and then the mirror (imir: mode 0
// exchanges top and bottom, mode 1 left and right) as the EXIF orientation that undoes them.
int OrientationOf(const avifImage* avif) {
  const bool turned = avif->transformFlags & AVIF_TRANSFORM_IROT;
  const bool mirrored = avif->transformFlags & AVIF_TRANSFORM_IMIR;
  const int angle = turned ? avif->irot.angle & 3 : 0;
  if (!mirrored) {
    static constexpr int kTurn[4] = {1, 8, 3, 6};
    return kTurn[angle];
  }
  // [angle][mode]
  static constexpr int kTurnThenMirror[4][2] = {{4, 2}, {5, 7}, {2, 4}, {7, 5}};
  return kTurnThenMirror[angle][avif->imir.mode & 1];
}

// The EXIF item holds a TIFF structure; libavif drops the offset in front of it, but writers
// put "Exif\0\0" there too, and older libavif releases handed the offset out with the block.
std::span<const uint8_t> TiffStructure(std::span<const uint8_t> exif) {
  const auto isTiff = [](std::span<const uint8_t> b) {
    return b.size() >= 8 && (std::memcmp(b.data(), "II*\0", 4) == 0 ||
                             std::memcmp(b.data(), "MM\0*", 4) == 0);
  };
  if (isTiff(exif)) return exif;
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) return exif.subspan(6);
  if (exif.size() >= 4) {
    const uint64_t offset = 4 + uint64_t{Be32(exif.data())};
    if (offset < exif.size()) {
      std::span<const uint8_t> rest = exif.subspan(offset);
      if (rest.size() >= 6 && std::memcmp(rest.data(), "Exif\0\0", 6) == 0) rest = rest.subspan(6);
      if (isTiff(rest)) return rest;
    }
  }
  return exif;  // ReadMetadataBlocks reports it as damaged
}

void ReadAvif(TByteSource& source, TImage& image, TIOParams& params) {
  const std::span<const uint8_t> bytes = source.All();
  CheckAvifContainer(bytes);
  const std::unique_ptr<avifDecoder, TDecoderDelete> decoder(avifDecoderCreate());
  if (!decoder) throw TImageError("not enough memory to read the AVIF file", TImageProblem::NoMemory);
  decoder->maxThreads = MachineThreads();
  // Refused by libavif, and by dav1d while it parses the AV1 headers, before anything is
  // allocated for the planes.
  decoder->imageSizeLimit = static_cast<uint32_t>(
      std::min<uint64_t>(kMaxImagePixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  decoder->imageDimensionLimit = AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT;
  // Files of libheif 1.11 and older lack the pixel information, those of older cavif the alpha
  // plane's size; viewers show them, and so do we. An invalid crop is read past (Cropped).
  decoder->strictFlags = AVIF_STRICT_DISABLED;

  avifResult result = avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size());
  if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder.get());
  if (result != AVIF_RESULT_OK) {
    ThrowIfTooLarge(decoder->diag);
    ThrowReadError(result, decoder->diag);
  }
  const avifImage* declared = decoder->image;
  CheckImageSize(kFormat, declared->width, declared->height);
  CheckDeclaredPixels(kFormat, declared->width, declared->height, bytes.size(), kPixelsPerByte);

  result = avifDecoderNextImage(decoder.get());
  if (result != AVIF_RESULT_OK) ThrowReadError(result, decoder->diag);
  const avifImage* avif = decoder->image;
  // The AV1 data may name another size than the container did.
  CheckImageSize(kFormat, avif->width, avif->height);
  if (avif->depth != 8 && avif->depth != 10 && avif->depth != 12)
    throw TImageError("the AVIF file has " + std::to_string(avif->depth) +
                      "-bit samples; 8, 10 and 12 bits can be read");

  TImage out = ToImage(avif);
  if (avif->transformFlags & AVIF_TRANSFORM_CLAP) out = Cropped(std::move(out), avif, params);
  out.ApplyOrientation(OrientationOf(avif));
  if (decoder->imageCount > 1)
    params.Warnings.push_back("the AVIF file is an image sequence of " +
                              std::to_string(decoder->imageCount) +
                              " frames; only the first was read");

  if (avif->icc.size > 0) params.IccProfile.assign(avif->icc.data, avif->icc.data + avif->icc.size);
  // A grey picture's profile describes grey samples: they go through it into sRGB.
  if (avif->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && !params.IccProfile.empty() &&
      IccColourSpace(params.IccProfile) == TIccSpace::Grey)
    ConvertGreyToSrgb(out, params);
  const std::span<const uint8_t> exif =
      avif->exif.size > 0 ? TiffStructure({avif->exif.data, avif->exif.size})
                          : std::span<const uint8_t>();
  const std::string_view xmp(reinterpret_cast<const char*>(avif->xmp.data), avif->xmp.size);
  if (!exif.empty() || !xmp.empty()) ReadMetadataBlocks(exif, xmp, params);
  image = std::move(out);
}

[[noreturn]] void ThrowWriteError(avifResult result, const avifDiagnostics* diag) {
  if (result == AVIF_RESULT_OUT_OF_MEMORY)
    throw TImageError("not enough memory to write the AVIF file", TImageProblem::NoMemory);
  std::string text = avifResultToString(result);
  if (diag && diag->error[0]) text += std::string(" (") + diag->error + ")";
  throw TImageError(LibraryMessage("cannot write the AVIF file", text, ""));
}

// Quality 1..100 to the AV1 quantizer 0..63 the way libavif's later releases turn their own
// 0..100 quality into it (avifenc -q there): quantizer = ((100 - quality) * 63 + 50) / 100,
// so quality 80 gives 13 and our files match theirs at the same number. Both ends of the range
// get it: libavif 0.11 runs libaom in constant-quality mode at the middle of the range.
int QuantizerOf(int quality) { return ((100 - quality) * 63 + 50) / 100; }

// From this quality on, the chroma keeps full resolution. 4:2:0 caps what more bits can buy: on
// the bench photo its PSNR stays at 35 dB from quantizer 6 (quality 90) down to 0, where 4:4:4
// reaches 41.6 to 52.8 dB, for files 2.1 to 2.2 times the size and 1.4 to 1.9 times the time (a
// worst case: that photo's colour is as grainy as its brightness). Below quality 90 the file's
// size matters more than its last decibels, and a camera's JPEG, the usual source, is 4:2:0
// already.
constexpr int kFullChromaQuality = 90;

// Quality 100 is the finest quantizer, not lossless: a lossless AVIF needs the RGB samples
// coded as they are (4:4:4 with the identity matrix), several times the size of a photo's lossy
// file, and the hidden text is not kept in AVIF files anyway.
void WriteAvif(const TImage& source, const TIOParams& params, TByteSink& sink) {
  if (source.Width() > AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT ||
      source.Height() > AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT)
    throw TImageError("cannot write the AVIF file: its readers take at most " +
                      std::to_string(AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT) + " pixels a side, this "
                      "picture has " + std::to_string(source.Width()) + " x " +
                      std::to_string(source.Height()));
  TImage converted;
  if (source.PixelFormat() == TPixelFormat::Bit1) {
    converted = source;
    converted.ConvertTo24Bit();
  }
  const TImage& image = converted.IsEmpty() ? source : converted;
  const int quality = std::clamp(params.JpegQuality, 1, 100);

  const std::unique_ptr<avifImage, TImageDelete> avif(avifImageCreate(
      static_cast<uint32_t>(image.Width()), static_cast<uint32_t>(image.Height()), 8,
      quality >= kFullChromaQuality ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
  if (!avif) throw TImageError("not enough memory to write the AVIF file", TImageProblem::NoMemory);
  // As avifenc writes a PNG: full range, BT.601 matrix; the colours are sRGB unless a profile
  // says otherwise, and then it alone does.
  avif->yuvRange = AVIF_RANGE_FULL;
  avif->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  if (params.IccProfile.empty()) {
    avif->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    avif->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  } else {
    avif->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
    avif->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    avifImageSetProfileICC(avif.get(), params.IccProfile.data(), params.IccProfile.size());
  }

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, avif.get());
  rgb.format = AVIF_RGB_FORMAT_BGR;
  rgb.depth = 8;
  rgb.pixels = const_cast<uint8_t*>(image.Row(0));  // only read
  rgb.rowBytes = static_cast<uint32_t>(image.Stride());
  avifResult result = avifImageRGBToYUV(avif.get(), &rgb);
  if (result != AVIF_RESULT_OK) ThrowWriteError(result, nullptr);
  if (image.HasAlpha()) {
    // Straight from our alpha plane, with no BGRA copy of the picture. One opaque throughout
    // is left out by libavif.
    result = avifImageAllocatePlanes(avif.get(), AVIF_PLANES_A);
    if (result != AVIF_RESULT_OK) ThrowWriteError(result, nullptr);
    for (int y = 0; y < image.Height(); ++y)
      std::memcpy(avif->alphaPlane + size_t(y) * avif->alphaRowBytes, image.AlphaRow(y),
                  size_t(image.Width()));
  }

  const TEmbeddedMetadata metadata = MetadataToEmbed(params, image);
  // libavif puts the offset to the TIFF header in front itself. Setting the block also reads
  // its orientation into irot and imir: the block says 1, which sets neither.
  if (!metadata.Exif.empty())
    avifImageSetMetadataExif(avif.get(), metadata.Exif.data(), metadata.Exif.size());
  if (!metadata.Xmp.empty())
    avifImageSetMetadataXMP(avif.get(), reinterpret_cast<const uint8_t*>(metadata.Xmp.data()),
                            metadata.Xmp.size());
  avif->transformFlags = AVIF_TRANSFORM_NONE;

  const std::unique_ptr<avifEncoder, TEncoderDelete> encoder(avifEncoderCreate());
  if (!encoder) throw TImageError("not enough memory to write the AVIF file", TImageProblem::NoMemory);
  encoder->maxThreads = MachineThreads();
  encoder->speed = kEncoderSpeed;
  encoder->minQuantizer = encoder->maxQuantizer = QuantizerOf(quality);
  // Alpha is kept losslessly, as avifenc does by default: an alpha plane is mostly flat and
  // costs little so, and a coarse one leaves halos round every edge.
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
  TRWData output;
  result = avifEncoderWrite(encoder.get(), avif.get(), &output);
  if (result != AVIF_RESULT_OK) ThrowWriteError(result, &encoder->diag);
  sink.Write(output.data, output.size);
}

}  // namespace

const TCodec kAvifCodec{DetectAvif, ReadAvif, WriteAvif};
