// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// JPEG XL through libjxl: lossy and lossless, 8 to 16 bits and float, grey and colour, alpha;
// of an animation the first frame. The codestream's orientation is applied by libjxl. The
// colour profile, and the EXIF and XMP boxes (plain or Brotli-compressed), are read and written
// here, since the metadata library does not open JPEG XL files.

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "imagelib/LazyLibrary.h"

namespace {

TLazyLibrary kJxlLibrary("JPEG XL", VANTORIA_JXL_SONAME);
TLazyLibrary kJxlThreadsLibrary("JPEG XL", VANTORIA_JXL_THREADS_SONAME);

}  // namespace

// clang-format off
#define JxlColorEncodingSetToSRGB VANTORIA_LAZY(kJxlLibrary, JxlColorEncodingSetToSRGB)
#define JxlDecoderCloseInput VANTORIA_LAZY(kJxlLibrary, JxlDecoderCloseInput)
#define JxlDecoderCreate VANTORIA_LAZY(kJxlLibrary, JxlDecoderCreate)
#define JxlDecoderDestroy VANTORIA_LAZY(kJxlLibrary, JxlDecoderDestroy)
#define JxlDecoderGetBasicInfo VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetBasicInfo)
#define JxlDecoderGetBoxType VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetBoxType)
#define JxlDecoderGetColorAsEncodedProfile VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetColorAsEncodedProfile)
#define JxlDecoderGetColorAsICCProfile VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetColorAsICCProfile)
#define JxlDecoderGetFrameHeader VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetFrameHeader)
#define JxlDecoderGetICCProfileSize VANTORIA_LAZY(kJxlLibrary, JxlDecoderGetICCProfileSize)
#define JxlDecoderImageOutBufferSize VANTORIA_LAZY(kJxlLibrary, JxlDecoderImageOutBufferSize)
#define JxlDecoderProcessInput VANTORIA_LAZY(kJxlLibrary, JxlDecoderProcessInput)
#define JxlDecoderReleaseBoxBuffer VANTORIA_LAZY(kJxlLibrary, JxlDecoderReleaseBoxBuffer)
#define JxlDecoderSetBoxBuffer VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetBoxBuffer)
#define JxlDecoderSetDecompressBoxes VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetDecompressBoxes)
#define JxlDecoderSetImageOutBuffer VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetImageOutBuffer)
#define JxlDecoderSetInput VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetInput)
#define JxlDecoderSetParallelRunner VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetParallelRunner)
#define JxlDecoderSetUnpremultiplyAlpha VANTORIA_LAZY(kJxlLibrary, JxlDecoderSetUnpremultiplyAlpha)
#define JxlDecoderSubscribeEvents VANTORIA_LAZY(kJxlLibrary, JxlDecoderSubscribeEvents)
#define JxlEncoderAddBox VANTORIA_LAZY(kJxlLibrary, JxlEncoderAddBox)
#define JxlEncoderAddImageFrame VANTORIA_LAZY(kJxlLibrary, JxlEncoderAddImageFrame)
#define JxlEncoderCloseInput VANTORIA_LAZY(kJxlLibrary, JxlEncoderCloseInput)
#define JxlEncoderCreate VANTORIA_LAZY(kJxlLibrary, JxlEncoderCreate)
#define JxlEncoderDestroy VANTORIA_LAZY(kJxlLibrary, JxlEncoderDestroy)
#define JxlEncoderFrameSettingsCreate VANTORIA_LAZY(kJxlLibrary, JxlEncoderFrameSettingsCreate)
#define JxlEncoderFrameSettingsSetOption VANTORIA_LAZY(kJxlLibrary, JxlEncoderFrameSettingsSetOption)
#define JxlEncoderGetError VANTORIA_LAZY(kJxlLibrary, JxlEncoderGetError)
#define JxlEncoderInitBasicInfo VANTORIA_LAZY(kJxlLibrary, JxlEncoderInitBasicInfo)
#define JxlEncoderProcessOutput VANTORIA_LAZY(kJxlLibrary, JxlEncoderProcessOutput)
#define JxlEncoderSetBasicInfo VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetBasicInfo)
#define JxlEncoderSetColorEncoding VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetColorEncoding)
#define JxlEncoderSetFrameDistance VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetFrameDistance)
#define JxlEncoderSetFrameLossless VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetFrameLossless)
#define JxlEncoderSetICCProfile VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetICCProfile)
#define JxlEncoderSetParallelRunner VANTORIA_LAZY(kJxlLibrary, JxlEncoderSetParallelRunner)
#define JxlEncoderUseBoxes VANTORIA_LAZY(kJxlLibrary, JxlEncoderUseBoxes)
#define JxlThreadParallelRunner VANTORIA_LAZY(kJxlThreadsLibrary, JxlThreadParallelRunner)
#define JxlThreadParallelRunnerCreate VANTORIA_LAZY(kJxlThreadsLibrary, JxlThreadParallelRunnerCreate)
#define JxlThreadParallelRunnerDestroy VANTORIA_LAZY(kJxlThreadsLibrary, JxlThreadParallelRunnerDestroy)
#define JxlThreadParallelRunnerDefaultNumWorkerThreads VANTORIA_LAZY(kJxlThreadsLibrary, JxlThreadParallelRunnerDefaultNumWorkerThreads)
// clang-format on

// After the names above: their inline helpers call the library through them.
#include <jxl/decode_cxx.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/Metadata.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// The bare codestream starts FF 0A, the container with its 12-byte signature box.
constexpr uint8_t kContainerSignature[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0d, 0x0a, 0x87, 0x0a};

// A JPEG XL file can describe a flat picture in next to no bytes: libjxl's best on one colour
// of 4096 x 4096 was 368 bytes (lossy at distance 25, where it codes the picture at half size),
// some 45000 pixels a byte, 17000 at distance 1 and 9800 lossless. Four to five times the best
// lets every file it makes in and keeps out a header declaring a huge picture over a few bytes.
constexpr double kPixelsPerByte = 262144;

// An EXIF block or XMP packet larger than this is left out: a JPEG carries at most 64 KB of
// EXIF, and a Brotli-compressed box could otherwise unpack to any size.
constexpr size_t kMaxMetadataBox = 16u << 20;

// The encoder's effort, chosen for batches (bench/JxlBench.cpp: a 24-megapixel photo, cjxl of
// the same libjxl, two threads). Lossy at distance 1.9 (quality 80): effort 3 took half the
// processor time of libjxl's default 7 and 0.37 to 0.46 of its wall-clock time, for a file 16 %
// larger; 1 and 2 took as long as 3 for files 11 % larger than 3's, 4 is 3 again, and 5 saves
// 17 % on 3 (it is even 4 % smaller than 7) for 1.7 to 2 times the time. Lossless: effort 1 took
// 0.85 of the time of 2 for 2 % more, 0.6 of 3 for 4 % more, and a thirteenth of the default 7
// for 10 % more. So written, a JPEG XL costs some 45 to 60 times our JPEG at quality 80 (for a
// file half its size), a lossless one some 120 times.
constexpr int kLossyEffort = 3;
constexpr int kLosslessEffort = 1;

bool DetectJxl(std::span<const uint8_t> head) {
  if (head.size() >= 2 && head[0] == 0xff && head[1] == 0x0a) return true;
  return head.size() >= sizeof kContainerSignature &&
         std::memcmp(head.data(), kContainerSignature, sizeof kContainerSignature) == 0;
}

// cjxl's mapping of --quality to the distance (libjxl 0.7): 0.1 + (100 - q) * 0.09 from 30 up,
// so 90 gives 1.0 (visually lossless) and 80 gives 1.9; below 30 a parabola through 30 (6.4)
// that reaches about 24 at 1. 100 is lossless and is not asked here.
float DistanceOfQuality(int quality) {
  const double q = quality;
  const double distance = q >= 30 ? 0.1 + (100 - q) * 0.09
                                  : 53.0 / 3000.0 * q * q - 23.0 / 20.0 * q + 25.0;
  return static_cast<float>(distance);
}

size_t Threads() { return std::max<size_t>(1, JxlThreadParallelRunnerDefaultNumWorkerThreads()); }

bool IsSrgb(const JxlColorEncoding& c) {
  const bool grey = c.color_space == JXL_COLOR_SPACE_GRAY;
  if (!grey && c.color_space != JXL_COLOR_SPACE_RGB) return false;
  return c.white_point == JXL_WHITE_POINT_D65 && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
         (grey || c.primaries == JXL_PRIMARIES_SRGB);
}

// An EXIF or XMP box as it is collected: libjxl writes into the buffer we hand it, asking for
// more room while the box (unpacked, for a "brob" box) goes on.
struct TBoxCollector {
  enum class TKind { None, Exif, Xmp } Kind = TKind::None;
  std::vector<uint8_t> Bytes;
  size_t Filled = 0;
  bool TooLarge = false;

  void Start(JxlDecoder* dec, TKind kind) {
    Kind = kind;
    Bytes.assign(4096, 0);
    Filled = 0;
    TooLarge = false;
    JxlDecoderSetBoxBuffer(dec, Bytes.data(), Bytes.size());
  }
  // More room for the box, up to the limit. Past it libjxl is handed no more room and goes on
  // past the box, which is then left out.
  void Grow(JxlDecoder* dec) {
    Filled = Bytes.size() - JxlDecoderReleaseBoxBuffer(dec);
    if (TooLarge || Bytes.size() >= kMaxMetadataBox) {
      TooLarge = true;
      Filled = 0;
      return;
    }
    Bytes.resize(std::min(Bytes.size() * 4, kMaxMetadataBox));
    JxlDecoderSetBoxBuffer(dec, Bytes.data() + Filled, Bytes.size() - Filled);
  }
  // The box is complete; its bytes go to exif or xmp.
  void Finish(JxlDecoder* dec, std::vector<uint8_t>& exif, std::string& xmp,
              std::vector<std::string>& warnings) {
    if (Kind == TKind::None) return;
    Filled = Bytes.size() - JxlDecoderReleaseBoxBuffer(dec);
    if (TooLarge) {
      warnings.push_back(std::string("the JPEG XL file's ") + (Kind == TKind::Exif ? "EXIF" : "XMP") +
                         " box is larger than 16 MB and was left out");
    } else if (Kind == TKind::Exif && exif.empty()) {
      Bytes.resize(Filled);
      exif = std::move(Bytes);
    } else if (Kind == TKind::Xmp && xmp.empty()) {
      xmp.assign(reinterpret_cast<const char*>(Bytes.data()), Filled);
    }
    Kind = TKind::None;
    Bytes = {};
  }
};

// The Exif box starts with the offset of the TIFF header from the end of that offset; some
// writers also put the JPEG segment's "Exif\0\0" before the header.
std::span<const uint8_t> TiffOfExifBox(const std::vector<uint8_t>& box, std::vector<std::string>& warnings) {
  if (box.size() < 4) {
    warnings.push_back("the JPEG XL file's EXIF box is too short and was left out");
    return {};
  }
  const uint32_t offset = (uint32_t{box[0]} << 24) | (uint32_t{box[1]} << 16) |
                          (uint32_t{box[2]} << 8) | uint32_t{box[3]};
  if (offset > box.size() - 4) {
    warnings.push_back("the JPEG XL file's EXIF box points past its end and was left out");
    return {};
  }
  std::span<const uint8_t> tiff(box.data() + 4 + offset, box.size() - 4 - offset);
  if (tiff.size() >= 6 && std::memcmp(tiff.data(), "Exif\0\0", 6) == 0) tiff = tiff.subspan(6);
  return tiff;
}

// The pixels libjxl gives, RGB or RGBA bytes, or grey with or without alpha, into our BGR rows
// and alpha plane; an alpha plane that is opaque throughout is left out.
void StorePixels(const std::vector<uint8_t>& decoded, int channels, TImage& out) {
  const bool alpha = channels == 2 || channels == 4;
  if (alpha) out.AddAlpha(255);
  bool opaque = true;
  const size_t width = static_cast<size_t>(out.Width());
  for (int y = 0; y < out.Height(); ++y) {
    const uint8_t* src = decoded.data() + static_cast<size_t>(y) * width * channels;
    uint8_t* dst = out.Row(y);
    uint8_t* a = alpha ? out.AlphaRow(y) : nullptr;
    for (size_t x = 0; x < width; ++x, src += channels, dst += 3) {
      if (channels >= 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      } else {
        dst[0] = dst[1] = dst[2] = src[0];
      }
      if (alpha) {
        a[x] = src[channels - 1];
        opaque = opaque && a[x] == 255;
      }
    }
  }
  if (alpha && opaque) out.RemoveAlpha();
}

// RGB decoded into the image's own rows: red and blue change places.
void SwapRedAndBlue(TImage& out) {
  for (uint8_t *p = out.Data().data(), *end = p + out.Data().size(); p != end; p += 3)
    std::swap(p[0], p[2]);
}

[[noreturn]] void ThrowDecodeFailure(bool truncated) {
  if (truncated) throw TImageError("the JPEG XL file is truncated");
  throw TImageError("corrupt JPEG XL data: libjxl cannot decode the file");
}

void ReadJxl(TByteSource& source, TImage& image, TIOParams& params) {
  const std::span<const uint8_t> bytes = source.All();
  if (!DetectJxl(bytes)) {
    // A file shorter than the container's signature that begins like it.
    if (!bytes.empty() && bytes.size() < sizeof kContainerSignature &&
        std::memcmp(bytes.data(), kContainerSignature, bytes.size()) == 0)
      throw TImageError("the JPEG XL file is truncated");
    throw TImageError("not a JPEG XL file");
  }
  const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  const JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, Threads());
  if (!decoder || !runner)
    throw TImageError("not enough memory to read the JPEG XL file", TImageProblem::NoMemory);
  JxlDecoder* dec = decoder.get();
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME |
                                         JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetDecompressBoxes(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    throw TImageError("libjxl refuses the decoder's settings");
  // The input is closed only once the picture is decoded: until then libjxl asks for more input
  // where a file ends early, which tells a truncated file from a damaged one. Then it may tell
  // the end of the last box from a cut one.
  bool closed = false;

  JxlBasicInfo info{};
  TImage out;
  std::vector<uint8_t> decoded;  // RGBA, grey or grey and alpha; RGB goes straight into out
  int channels = 0;
  bool pictureDone = false;
  bool moreFrames = false;
  bool stop = false;
  TBoxCollector box;
  std::vector<uint8_t> exifBox;
  std::string xmp;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_SUCCESS) {
      box.Finish(dec, exifBox, xmp, params.Warnings);
      break;
    }
    if (status == JXL_DEC_NEED_MORE_INPUT && pictureDone && !closed) {
      JxlDecoderCloseInput(dec);
      closed = true;
      continue;
    }
    if (status == JXL_DEC_ERROR || status == JXL_DEC_NEED_MORE_INPUT) {
      if (!pictureDone) ThrowDecodeFailure(status == JXL_DEC_NEED_MORE_INPUT);
      // Only what follows the picture is damaged: the boxes after it.
      params.Warnings.push_back(status == JXL_DEC_NEED_MORE_INPUT
                                    ? "the JPEG XL file is cut short after its picture"
                                    : "the JPEG XL file is damaged after its picture");
      break;
    }
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
          throw TImageError("corrupt JPEG XL data: the header cannot be read");
        // xsize and ysize are already those of the upright picture.
        CheckImageSize("JPEG XL", info.xsize, info.ysize);
        CheckDeclaredPixels("JPEG XL", info.xsize, info.ysize, bytes.size(), kPixelsPerByte);
        // A lossless file keeps its original colour space, which a lossy one from cjxl or from
        // us never does: read as quality 100, so saving it again (only its EXIF marked, say)
        // keeps it lossless, as a lossless WebP does.
        if (info.uses_original_profile) params.JpegQuality = 100;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        // The profile of the pixels as libjxl hands them out: sRGB needs none; a lossy file whose
        // colours an ICC profile describes comes out in linear sRGB, with a profile to say so,
        // as djxl gives it.
        JxlColorEncoding encoding{};
        if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                               &encoding) == JXL_DEC_SUCCESS &&
            IsSrgb(encoding))
          break;
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
                JXL_DEC_SUCCESS ||
            size == 0) {
          params.Warnings.push_back("the JPEG XL file's colour space has no ICC profile; its "
                                    "colours were taken as sRGB");
          break;
        }
        params.IccProfile.resize(size);
        if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           params.IccProfile.data(), size) != JXL_DEC_SUCCESS)
          throw TImageError("corrupt JPEG XL data: the colour profile cannot be read");
        break;
      }
      case JXL_DEC_FRAME: {
        JxlFrameHeader header{};
        if (!pictureDone && JxlDecoderGetFrameHeader(dec, &header) == JXL_DEC_SUCCESS)
          moreFrames = !header.is_last;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        channels = static_cast<int>(info.num_color_channels) + (info.alpha_bits > 0 ? 1 : 0);
        out = TImage::Unfilled(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
        const JxlPixelFormat format{static_cast<uint32_t>(channels), JXL_TYPE_UINT8,
                                    JXL_NATIVE_ENDIAN, 0};
        uint8_t* target = nullptr;
        size_t size = 0;
        if (channels == 3) {
          // Packed rows, as ours are: decoded in place.
          target = out.Data().data();
          size = out.Data().size();
        } else {
          decoded.resize(static_cast<size_t>(info.xsize) * info.ysize * channels);
          target = decoded.data();
          size = decoded.size();
        }
        size_t needed = 0;
        if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS || needed > size ||
            JxlDecoderSetImageOutBuffer(dec, &format, target, size) != JXL_DEC_SUCCESS)
          throw TImageError("corrupt JPEG XL data: libjxl refuses the picture's layout");
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        pictureDone = true;
        if (moreFrames) {
          params.Warnings.push_back(
              "the JPEG XL file is an animation; only its first frame was read");
          stop = true;  // the boxes of an animation come before its frames
        }
        break;
      case JXL_DEC_BOX: {
        box.Finish(dec, exifBox, xmp, params.Warnings);
        JxlBoxType type;
        if (JxlDecoderGetBoxType(dec, type, JXL_TRUE) != JXL_DEC_SUCCESS) break;
        if (std::memcmp(type, "Exif", 4) == 0 && exifBox.empty())
          box.Start(dec, TBoxCollector::TKind::Exif);
        else if (std::memcmp(type, "xml ", 4) == 0 && xmp.empty())
          box.Start(dec, TBoxCollector::TKind::Xmp);
        break;
      }
      case JXL_DEC_BOX_NEED_MORE_OUTPUT:
        box.Grow(dec);
        break;
      default:
        break;
    }
    if (stop) break;
  }
  if (!pictureDone) throw TImageError("corrupt JPEG XL data: the file holds no picture");
  if (channels == 3) SwapRedAndBlue(out);
  else StorePixels(decoded, channels, out);
  decoded = {};
  if (info.num_color_channels == 1 && !params.IccProfile.empty()) ConvertGreyToSrgb(out, params);

  std::span<const uint8_t> exif;
  if (!exifBox.empty()) exif = TiffOfExifBox(exifBox, params.Warnings);
  if (!exif.empty() || !xmp.empty()) ReadMetadataBlocks(exif, xmp, params);
  image = std::move(out);
}

[[noreturn]] void ThrowEncodeError(JxlEncoder* enc, const char* what) {
  const JxlEncoderError error = JxlEncoderGetError(enc);
  if (error == JXL_ENC_ERR_OOM)
    throw TImageError("not enough memory to write the JPEG XL file", TImageProblem::NoMemory);
  if (error == JXL_ENC_ERR_BAD_INPUT)
    throw TImageError(std::string("cannot write the JPEG XL file: libjxl refuses ") + what);
  throw TImageError(std::string("cannot write the JPEG XL file: libjxl fails at ") + what +
                    " (error " + std::to_string(static_cast<int>(error)) + ")");
}

// Our BGR rows and alpha plane as libjxl takes them: RGB or RGBA, interleaved.
std::vector<uint8_t> InterleavedRgb(const TImage& image) {
  const int channels = image.HasAlpha() ? 4 : 3;
  std::vector<uint8_t> rgb(static_cast<size_t>(image.Width()) * image.Height() * channels);
  uint8_t* dst = rgb.data();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* src = image.Row(y);
    const uint8_t* alpha = image.HasAlpha() ? image.AlphaRow(y) : nullptr;
    for (int x = 0; x < image.Width(); ++x, src += 3, dst += channels) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (alpha) dst[3] = alpha[x];
    }
  }
  return rgb;
}

void WriteJxl(const TImage& source, const TIOParams& params, TByteSink& sink) {
  TImage converted;
  if (source.PixelFormat() == TPixelFormat::Bit1) {
    converted = source;
    converted.ConvertTo24Bit();
  }
  const TImage& image = converted.IsEmpty() ? source : converted;
  const int quality = std::clamp(params.JpegQuality, 1, 100);
  const bool lossless = quality == 100;
  const TEmbeddedMetadata metadata = MetadataToEmbed(params, image);

  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  const JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, Threads());
  if (!encoder || !runner)
    throw TImageError("not enough memory to write the JPEG XL file", TImageProblem::NoMemory);
  JxlEncoder* enc = encoder.get();
  if (JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
    ThrowEncodeError(enc, "its threads");
  const bool boxes = !metadata.Exif.empty() || !metadata.Xmp.empty();
  if (boxes && JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS) ThrowEncodeError(enc, "metadata boxes");

  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<uint32_t>(image.Width());
  info.ysize = static_cast<uint32_t>(image.Height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  // Lossless keeps the samples as they are; lossy works in libjxl's own colour space.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (image.HasAlpha()) {
    info.alpha_bits = 8;
    info.num_extra_channels = 1;
  }
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS)
    ThrowEncodeError(enc, "the picture's size");
  // A profile libjxl's colour management cannot take (one without the tags that define its
  // colours) is one no colour-managed viewer could use either: the pixels are then written as
  // the sRGB they are shown as.
  if (params.IccProfile.empty() ||
      JxlEncoderSetICCProfile(enc, params.IccProfile.data(), params.IccProfile.size()) !=
          JXL_ENC_SUCCESS) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS)
      ThrowEncodeError(enc, "the sRGB colour encoding");
  }

  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (!settings) ThrowEncodeError(enc, "the frame settings");
  bool set = JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT,
                                              lossless ? kLosslessEffort : kLossyEffort) ==
             JXL_ENC_SUCCESS;
  if (lossless) {
    // Every byte kept, the colour under fully transparent pixels too: the hidden text's bits
    // lie there as well.
    set = set && JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
          JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_KEEP_INVISIBLE, 1) ==
              JXL_ENC_SUCCESS;
  } else {
    set = set && JxlEncoderSetFrameDistance(settings, DistanceOfQuality(quality)) == JXL_ENC_SUCCESS;
  }
  if (!set) ThrowEncodeError(enc, "the quality settings");

  // Before the codestream, where a reader finds them without going through the pixels. The
  // Exif box starts with the offset of the TIFF header: 0, right after it.
  if (!metadata.Exif.empty()) {
    std::vector<uint8_t> exif(4, 0);
    exif.insert(exif.end(), metadata.Exif.begin(), metadata.Exif.end());
    if (JxlEncoderAddBox(enc, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      ThrowEncodeError(enc, "the EXIF box");
  }
  if (!metadata.Xmp.empty() &&
      JxlEncoderAddBox(enc, "xml ", reinterpret_cast<const uint8_t*>(metadata.Xmp.data()),
                       metadata.Xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
    ThrowEncodeError(enc, "the XMP box");

  {
    // libjxl takes its own copy of the pixels here; ours goes at once.
    const std::vector<uint8_t> rgb = InterleavedRgb(image);
    const JxlPixelFormat format{image.HasAlpha() ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
      ThrowEncodeError(enc, "the picture");
  }
  JxlEncoderCloseInput(enc);

  std::vector<uint8_t> file(std::max<size_t>(65536, static_cast<size_t>(image.Width()) * image.Height() / 4));
  uint8_t* next = file.data();
  size_t available = file.size();
  for (;;) {
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &available);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) ThrowEncodeError(enc, "encoding the picture");
    const size_t used = static_cast<size_t>(next - file.data());
    file.resize(file.size() * 2);
    next = file.data() + used;
    available = file.size() - used;
  }
  file.resize(static_cast<size_t>(next - file.data()));
  sink.Write(file.data(), file.size());
}

}  // namespace

const TCodec kJxlCodec{DetectJxl, ReadJxl, WriteJxl};
