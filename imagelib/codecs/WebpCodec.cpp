// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// WebP through libwebp: lossy, lossless and with alpha; of an animation the first frame. The
// container's ICC profile is read and written here. EXIF and XMP belong to the metadata layer:
// Exiv2 reads them, and PutWebpMetadata writes them, through libwebpmux.

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"
#include "imagelib/codecs/WebpMetadata.h"

namespace {

// Three libraries: the codec, the container writer, the container reader.
TLazyLibrary kWebpLibrary("WebP", VANTORIA_WEBP_SONAME);
TLazyLibrary kWebpMuxLibrary("WebP", VANTORIA_WEBPMUX_SONAME);
TLazyLibrary kWebpDemuxLibrary("WebP", VANTORIA_WEBPDEMUX_SONAME);

}  // namespace

// clang-format off
#define WebPConfigInitInternal VANTORIA_LAZY(kWebpLibrary, WebPConfigInitInternal)
#define WebPConfigLosslessPreset VANTORIA_LAZY(kWebpLibrary, WebPConfigLosslessPreset)
#define WebPDecode VANTORIA_LAZY(kWebpLibrary, WebPDecode)
#define WebPEncode VANTORIA_LAZY(kWebpLibrary, WebPEncode)
#define WebPFree VANTORIA_LAZY(kWebpLibrary, WebPFree)
#define WebPFreeDecBuffer VANTORIA_LAZY(kWebpLibrary, WebPFreeDecBuffer)
#define WebPGetFeaturesInternal VANTORIA_LAZY(kWebpLibrary, WebPGetFeaturesInternal)
#define WebPInitDecoderConfigInternal VANTORIA_LAZY(kWebpLibrary, WebPInitDecoderConfigInternal)
#define WebPPictureFree VANTORIA_LAZY(kWebpLibrary, WebPPictureFree)
#define WebPPictureImportBGR VANTORIA_LAZY(kWebpLibrary, WebPPictureImportBGR)
#define WebPPictureImportBGRA VANTORIA_LAZY(kWebpLibrary, WebPPictureImportBGRA)
#define WebPPictureInitInternal VANTORIA_LAZY(kWebpLibrary, WebPPictureInitInternal)
#define WebPValidateConfig VANTORIA_LAZY(kWebpLibrary, WebPValidateConfig)
#define WebPMuxAssemble VANTORIA_LAZY(kWebpMuxLibrary, WebPMuxAssemble)
#define WebPMuxCreateInternal VANTORIA_LAZY(kWebpMuxLibrary, WebPMuxCreateInternal)
#define WebPMuxDelete VANTORIA_LAZY(kWebpMuxLibrary, WebPMuxDelete)
#define WebPMuxDeleteChunk VANTORIA_LAZY(kWebpMuxLibrary, WebPMuxDeleteChunk)
#define WebPMuxSetChunk VANTORIA_LAZY(kWebpMuxLibrary, WebPMuxSetChunk)
#define WebPAnimDecoderDelete VANTORIA_LAZY(kWebpDemuxLibrary, WebPAnimDecoderDelete)
#define WebPAnimDecoderGetInfo VANTORIA_LAZY(kWebpDemuxLibrary, WebPAnimDecoderGetInfo)
#define WebPAnimDecoderGetNext VANTORIA_LAZY(kWebpDemuxLibrary, WebPAnimDecoderGetNext)
#define WebPAnimDecoderNewInternal VANTORIA_LAZY(kWebpDemuxLibrary, WebPAnimDecoderNewInternal)
#define WebPAnimDecoderOptionsInitInternal VANTORIA_LAZY(kWebpDemuxLibrary, WebPAnimDecoderOptionsInitInternal)
#define WebPDemuxDelete VANTORIA_LAZY(kWebpDemuxLibrary, WebPDemuxDelete)
#define WebPDemuxGetChunk VANTORIA_LAZY(kWebpDemuxLibrary, WebPDemuxGetChunk)
#define WebPDemuxInternal VANTORIA_LAZY(kWebpDemuxLibrary, WebPDemuxInternal)
#define WebPDemuxReleaseChunkIterator VANTORIA_LAZY(kWebpDemuxLibrary, WebPDemuxReleaseChunkIterator)
// The headers' inline helpers call the functions above under their inner names; ours go to the
// library through the same names.
#define WebPInitDecoderConfig(config) WebPInitDecoderConfigInternal(config, WEBP_DECODER_ABI_VERSION)
#define WebPGetFeatures(data, size, features) \
  WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION)
#define WebPConfigInit(config) \
  WebPConfigInitInternal(config, WEBP_PRESET_DEFAULT, 75.f, WEBP_ENCODER_ABI_VERSION)
#define WebPPictureInit(picture) WebPPictureInitInternal(picture, WEBP_ENCODER_ABI_VERSION)
#define WebPMuxCreate(bitstream, copy) WebPMuxCreateInternal(bitstream, copy, WEBP_MUX_ABI_VERSION)
#define WebPDemux(data) WebPDemuxInternal(data, 0, nullptr, WEBP_DEMUX_ABI_VERSION)
#define WebPAnimDecoderOptionsInit(options) \
  WebPAnimDecoderOptionsInitInternal(options, WEBP_DEMUX_ABI_VERSION)
#define WebPAnimDecoderNew(data, options) \
  WebPAnimDecoderNewInternal(data, options, WEBP_DEMUX_ABI_VERSION)
#define WebPDataClear(data) \
  (WebPFree(const_cast<uint8_t*>((data)->bytes)), WebPDataInit(data))
// clang-format on

namespace {

// Both sides of a WebP picture are 14-bit numbers.
constexpr int kMaxWebpSide = 16383;

// A WebP bitstream can describe a flat picture in next to no bits, so the format puts no bound
// on pixels per byte. libwebp's own best on a one-colour picture of 16383 x 8192 is about 560
// pixels a byte lossy and 26000 lossless; four to five times that lets every file it makes
// in, and keeps out a header declaring a huge picture over a few bytes.
constexpr double kLossyPixelsPerByte = 4096;
constexpr double kLosslessPixelsPerByte = 131072;

// The encoder's effort, chosen for batches (bench/WebpBench.cpp: 24-megapixel photos, quality
// 80). Lossy method 1 took 0.2 to 0.45 of the time of libwebp's default method 4, for files 1 to
// 14 % larger at the same PSNR; method 2 was slower and no smaller on the whole, method 0 hardly
// faster but up to 43 % larger on smooth pictures, and the trellis methods 5 and 6 save 15-20 %
// for 2.5 to 4 times the time of 1. So written, a WebP costs about 12 times our JPEG at the same
// quality, for a file a quarter smaller.
constexpr int kLossyMethod = 1;
// Lossless (quality 100): preset level 1 took a third to a half of the time of the default
// level 6 for the same size; level 0 was faster again but 16-18 % larger. Even so a lossless
// photo costs some 75 times its JPEG.
constexpr int kLosslessLevel = 1;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool DetectWebp(std::span<const uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

// Walks the RIFF chunks before libwebp sees them: a file cut short is refused as truncated
// before anything is allocated for its pixels, and a chunk that claims more bytes than the
// RIFF holds is refused as corrupt. Returns whether the file has the extended header (VP8X).
bool CheckWebpContainer(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12) {
    const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (std::string_view("RIFF").starts_with(start.substr(0, 4)))
      throw TImageError("the WebP file is truncated");
    throw TImageError("not a WebP file");
  }
  if (!DetectWebp(bytes)) throw TImageError("not a WebP file");
  const uint64_t riffEnd = 8 + uint64_t{Le32(bytes.data() + 4)};
  if (riffEnd > bytes.size()) throw TImageError("the WebP file is truncated");
  if (riffEnd < 12 + 8) throw TImageError("corrupt WebP data: the file holds no image chunk");
  uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    const uint64_t size = Le32(bytes.data() + at + 4);
    // The last chunk's padding byte may be missing; nothing else may run past the RIFF.
    if (size > riffEnd - at - 8)
      throw TImageError("corrupt WebP data: a chunk runs past the end of the RIFF");
    at += 8 + size + (size & 1);
  }
  return std::memcmp(bytes.data() + 12, "VP8X", 4) == 0;
}

[[noreturn]] void ThrowDecodeStatus(VP8StatusCode status, const char* whatFailed) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      throw TImageError("not enough memory to read the WebP file", TImageProblem::NoMemory);
    case VP8_STATUS_NOT_ENOUGH_DATA:
      throw TImageError("the WebP file is truncated");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      throw TImageError("the WebP file uses a feature libwebp does not support");
    case VP8_STATUS_BITSTREAM_ERROR:
      throw TImageError("corrupt WebP data: the bitstream is damaged");
    default:
      throw TImageError(std::string("corrupt WebP data: ") + whatFailed);
  }
}

// The pixels of a BGRA buffer into a 24-bit image with an alpha plane; an alpha plane that is
// opaque throughout is left out, as for other types.
void SplitBgra(const uint8_t* bgra, size_t stride, TImage& out) {
  out.AddAlpha(255);
  bool opaque = true;
  for (int y = 0; y < out.Height(); ++y) {
    const uint8_t* src = bgra + static_cast<size_t>(y) * stride;
    uint8_t* dst = out.Row(y);
    uint8_t* alpha = out.AlphaRow(y);
    for (int x = 0; x < out.Width(); ++x, src += 4, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      alpha[x] = src[3];
      opaque = opaque && src[3] == 255;
    }
  }
  if (opaque) out.RemoveAlpha();
}

TImage DecodeStill(std::span<const uint8_t> bytes, const WebPBitstreamFeatures& features) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw TImageError("libwebp does not match its headers");
  // A second thread filters the rows while the first decodes the next ones.
  config.options.use_threads = 1;
  config.output.is_external_memory = 1;
  TImage out = TImage::Unfilled(features.width, features.height);
  std::vector<uint8_t> bgra;
  WebPRGBABuffer& buffer = config.output.u.RGBA;
  if (features.has_alpha) {
    bgra.resize(static_cast<size_t>(features.width) * 4 * static_cast<size_t>(features.height));
    config.output.colorspace = MODE_BGRA;
    buffer.rgba = bgra.data();
    buffer.stride = features.width * 4;
    buffer.size = bgra.size();
  } else {
    // Our rows are packed BGR, just as libwebp writes them: decoded in place, no copy.
    config.output.colorspace = MODE_BGR;
    buffer.rgba = out.Data().data();
    buffer.stride = static_cast<int>(out.Stride());
    buffer.size = out.Data().size();
  }
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) ThrowDecodeStatus(status, "libwebp could not decode the picture");
  if (features.has_alpha) SplitBgra(bgra.data(), static_cast<size_t>(features.width) * 4, out);
  return out;
}

struct TAnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame as a viewer shows it: laid on the canvas, transparent where it leaves the
// canvas uncovered.
TImage DecodeFirstFrame(std::span<const uint8_t> bytes, TIOParams& params) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw TImageError("libwebp does not match its headers");
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, TAnimDecoderDelete> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (!decoder) throw TImageError("corrupt WebP data: the animation's frames cannot be read");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count < 1)
    throw TImageError("corrupt WebP data: the animation has no frame");
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
    throw TImageError("corrupt WebP data: the first frame of the animation is damaged");
  TImage out = TImage::Unfilled(static_cast<int>(info.canvas_width),
                                static_cast<int>(info.canvas_height));
  SplitBgra(canvas, static_cast<size_t>(info.canvas_width) * 4, out);
  if (info.frame_count > 1)
    params.Warnings.push_back("the WebP file is an animation of " +
                              std::to_string(info.frame_count) +
                              " frames; only the first was read");
  return out;
}

struct TDemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The pixels do not depend on it: a container libwebpdemux finds out of order still shows, without
// its profile.
void ReadIccProfile(std::span<const uint8_t> bytes, TIOParams& params) {
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, TDemuxDelete> demux(WebPDemux(&data));
  if (!demux) {
    params.Warnings.push_back("the WebP file's chunks are out of order; its colour profile, if "
                              "any, was left out");
    return;
  }
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    params.IccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
}

void ReadWebp(TByteSource& source, TImage& image, TIOParams& params) {
  const std::span<const uint8_t> bytes = source.All();
  const bool extended = CheckWebpContainer(bytes);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) ThrowDecodeStatus(status, "libwebp could not read the header");
  CheckImageSize("WebP", features.width, features.height);
  // format is 1 for lossy, 2 for lossless and 0 for an animation, whose frames may be either.
  CheckDeclaredPixels("WebP", features.width, features.height, bytes.size(),
                      features.format == 1 ? kLossyPixelsPerByte : kLosslessPixelsPerByte);
  if (extended) ReadIccProfile(bytes, params);
  TImage out = features.has_animation ? DecodeFirstFrame(bytes, params) : DecodeStill(bytes, features);
  // Written again, a lossless file stays lossless: quality 100 is how it is asked for.
  if (features.format == 2) params.JpegQuality = 100;
  image = std::move(out);
}

[[noreturn]] void ThrowEncodeError(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BAD_WRITE:  // only our sink's allocation fails
      throw TImageError("not enough memory to write the WebP file", TImageProblem::NoMemory);
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      throw TImageError("cannot write the WebP file: the picture needs more than a lossy WebP "
                        "can hold at this quality");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      throw TImageError("cannot write the WebP file: it would be larger than 4 GB");
    default:
      throw TImageError("cannot write the WebP file: libwebp error " +
                        std::to_string(static_cast<int>(error)));
  }
}

class TWebpPicture {
public:
  TWebpPicture() {
    if (!WebPPictureInit(&Picture)) throw TImageError("libwebp does not match its headers");
  }
  ~TWebpPicture() { WebPPictureFree(&Picture); }
  TWebpPicture(const TWebpPicture&) = delete;
  TWebpPicture& operator=(const TWebpPicture&) = delete;

  WebPPicture Picture;
};

int WriteToVector(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
  try {
    out->insert(out->end(), data, data + size);
    return 1;
  } catch (...) {
    return 0;  // libwebp reports it as a bad write
  }
}

// The picture's pixels into libwebp's: from our rows as they are, or through one BGRA copy
// when there is an alpha plane.
void ImportPixels(const TImage& image, WebPPicture& picture) {
  int imported = 0;
  if (image.HasAlpha()) {
    std::vector<uint8_t> bgra(static_cast<size_t>(image.Width()) * 4 * image.Height());
    uint8_t* dst = bgra.data();
    for (int y = 0; y < image.Height(); ++y) {
      const uint8_t* src = image.Row(y);
      const uint8_t* alpha = image.AlphaRow(y);
      for (int x = 0; x < image.Width(); ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = alpha[x];
      }
    }
    imported = WebPPictureImportBGRA(&picture, bgra.data(), image.Width() * 4);
  } else {
    imported = WebPPictureImportBGR(&picture, image.Row(0), static_cast<int>(image.Stride()));
  }
  if (!imported) ThrowEncodeError(picture.error_code);
}

struct TMuxDelete {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using TMux = std::unique_ptr<WebPMux, TMuxDelete>;

// The file as libwebpmux assembles it; the mux's own copy is freed on every path.
std::vector<uint8_t> Assemble(WebPMux* mux) {
  WebPData out;
  WebPDataInit(&out);
  if (WebPMuxAssemble(mux, &out) != WEBP_MUX_OK)
    throw TImageError("cannot write the WebP file: its chunks cannot be put together");
  const auto clear = [](WebPData* data) { WebPDataClear(data); };
  const std::unique_ptr<WebPData, decltype(clear)> owned(&out, clear);
  return std::vector<uint8_t>(out.bytes, out.bytes + out.size);
}

// Replaces a chunk of the mux, or removes it for empty bytes.
void SetChunk(WebPMux* mux, const char* fourcc, std::span<const uint8_t> bytes) {
  const WebPMuxError removed = WebPMuxDeleteChunk(mux, fourcc);
  if (removed != WEBP_MUX_OK && removed != WEBP_MUX_NOT_FOUND)
    throw TImageError(std::string("cannot write the WebP file: its ") + fourcc +
                      " chunk cannot be replaced");
  if (bytes.empty()) return;
  const WebPData data{bytes.data(), bytes.size()};
  if (WebPMuxSetChunk(mux, fourcc, &data, 1) != WEBP_MUX_OK)
    throw TImageError(std::string("cannot write the WebP file: its ") + fourcc +
                      " chunk cannot be written");
}

TMux OpenMux(const std::vector<uint8_t>& file) {
  const WebPData data{file.data(), file.size()};
  TMux mux(WebPMuxCreate(&data, 0));
  if (!mux) throw TImageError("cannot write the WebP file: libwebpmux cannot parse it");
  return mux;
}

void WriteWebp(const TImage& source, const TIOParams& params, TByteSink& sink) {
  if (source.Width() > kMaxWebpSide || source.Height() > kMaxWebpSide)
    throw TImageError("a WebP file holds at most " + std::to_string(kMaxWebpSide) + " x " +
                      std::to_string(kMaxWebpSide) + " pixels, this picture has " +
                      std::to_string(source.Width()) + " x " + std::to_string(source.Height()));
  TImage converted;
  if (source.PixelFormat() == TPixelFormat::Bit1) {
    converted = source;
    converted.ConvertTo24Bit();
  }
  const TImage& image = converted.IsEmpty() ? source : converted;

  const int quality = std::clamp(params.JpegQuality, 1, 100);
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw TImageError("libwebp does not match its headers");
  if (quality == 100) {
    // Lossless, every byte kept: also the colour under fully transparent pixels, where the
    // hidden text's bits lie as well.
    WebPConfigLosslessPreset(&config, kLosslessLevel);
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(quality);
    config.method = kLossyMethod;
  }
  if (!WebPValidateConfig(&config)) ThrowEncodeError(VP8_ENC_ERROR_INVALID_CONFIGURATION);

  TWebpPicture picture;
  WebPPicture& pic = picture.Picture;
  pic.use_argb = config.lossless;
  pic.width = image.Width();
  pic.height = image.Height();
  ImportPixels(image, pic);
  std::vector<uint8_t> file;
  pic.writer = WriteToVector;
  pic.custom_ptr = &file;
  if (!WebPEncode(&config, &pic)) ThrowEncodeError(pic.error_code);
  WebPPictureFree(&pic);  // the encoder's copy of the pixels goes before the file is muxed

  if (!params.IccProfile.empty()) {
    std::vector<uint8_t> withProfile;
    {
      const TMux mux = OpenMux(file);
      SetChunk(mux.get(), "ICCP", params.IccProfile);
      withProfile = Assemble(mux.get());
    }
    file = std::move(withProfile);
  }
  sink.Write(file.data(), file.size());
}

}  // namespace

void PutWebpMetadata(std::vector<uint8_t>& file, std::span<const uint8_t> exif,
                     std::string_view xmp) {
  std::vector<uint8_t> result;
  {
    // The mux points into file's bytes: they stay until it is gone.
    const TMux mux = OpenMux(file);
    SetChunk(mux.get(), "EXIF", exif);
    SetChunk(mux.get(), "XMP ", {reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size()});
    result = Assemble(mux.get());
  }
  file = std::move(result);
}

const TCodec kWebpCodec{DetectWebp, ReadWebp, WriteWebp};
