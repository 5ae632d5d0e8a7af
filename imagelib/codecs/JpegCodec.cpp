// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by longjmp: every libjpeg call
// happens inside one of the few *Guarded functions below, which hold the setjmp, own no C++
// objects and turn a jump into a false return; the caller then throws.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>


// jpeglib.h needs size_t and FILE declared first; jerror.h needs jpeglib.h's configuration
// to list the arithmetic-coding messages.
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include "common/Memory.h"
#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/JpegQuality.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/Resolution.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// A hostile progressive file can hold thousands of tiny scans, each of which walks the whole
// coefficient buffer; real encoders use about ten.
constexpr int kMaxProgressiveScans = 1000;

// What the bytes can hold, checked before jpeg_start_decompress allocates (for a progressive
// file, the whole picture's coefficients). Huffman coding spends at least one bit on every
// 8 x 8 block of the first scan (a DC code), in sequential and progressive files alike: at
// most 512 pixels per byte. Arithmetic coding spends a few thousandths of a bit on a flat block
// and may end a scan early and let the decoder make up zeros (cjpeg puts 24 megapixels of one
// colour into 213 bytes, 112,000 pixels a byte), so its bound is a judgement: 2^18 pixels a
// byte reads such files and keeps a 211-byte file from claiming 361 megapixels.
constexpr double kHuffmanPixelsPerByte = 8 * 64;
constexpr double kArithmeticPixelsPerByte = 1 << 18;

constexpr const char* kCorrupt = "corrupt JPEG data";
constexpr const char* kTruncated = "the JPEG file is truncated";

// Plain data: a jump passes over it. The message is put together once the jump has landed.
struct TJpegErrorMgr {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  const char* Prefix;          // the kind of fault
  bool WithCause;              // false: the prefix says it all
  char Cause[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailWith(j_common_ptr cinfo, const char* prefix, bool withCause = true) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  err->Prefix = prefix;
  err->WithCause = withCause;
  err->Cause[0] = 0;
  if (withCause) err->Pub.format_message(cinfo, err->Cause);
  std::longjmp(err->Jump, 1);
}

[[noreturn]] void FailWithText(TJpegErrorMgr& err, const char* prefix, const char* cause) {
  err.Prefix = prefix;
  err.WithCause = true;
  std::snprintf(err.Cause, sizeof err.Cause, "%s", cause);
  std::longjmp(err.Jump, 1);
}

std::string ErrorText(const TJpegErrorMgr& err) {
  if (!err.WithCause) return err.Prefix;
  return LibraryMessage(err.Prefix, err.Cause, "libjpeg stopped without giving a reason");
}

void OnErrorExit(j_common_ptr cinfo) {
  FailWith(cinfo, cinfo->is_decompressor ? kCorrupt : "JPEG encoder failed");
}

// Warnings that mean pixels are missing or wrong make the read fail: a half grey photo must
// not pass as loaded. Harmless ones (stray bytes between markers, odd version numbers, an
// unreadable colour profile) are ignored, and nothing is ever printed.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
      FailWith(cinfo, kTruncated, false);
      break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      FailWith(cinfo, kCorrupt);
      break;
    default:
      ++cinfo->err->num_warnings;
      break;
  }
}

void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxProgressiveScans) {
    char cause[64];
    std::snprintf(cause, sizeof cause, "more than %d scans", kMaxProgressiveScans);
    FailWithText(*reinterpret_cast<TJpegErrorMgr*>(cinfo->err), kCorrupt, cause);
  }
}

void InstallErrorHandlers(TJpegErrorMgr& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = OnErrorExit;
  err.Pub.emit_message = OnMessage;
  err.Prefix = "";
  err.WithCause = false;
  err.Cause[0] = 0;
}

// ---------------------------------------------------------------------------------------
// Reading

// The file's bytes as libjpeg's source. Running out of them is an error, with one exception:
// a sequential file that lacks only its end marker. Its data runs up to the end, so an end
// marker supplied here completes it, while a file cut inside its data still runs into the
// marker too early and fails. A progressive file gets no such help: cut between two scans it
// would decode cleanly with whole scans missing.
struct TJpegSource {
  jpeg_source_mgr Pub;
  bool MayAddEnd;
  bool AddedEnd;
};

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  auto* src = reinterpret_cast<TJpegSource*>(cinfo->src);
  if (src->MayAddEnd && !src->AddedEnd)
    src->AddedEnd = true;
  else
    WARNMS(cinfo, JWRN_JPEG_EOF);  // fails the read, see OnMessage
  src->Pub.next_input_byte = kEnd;
  src->Pub.bytes_in_buffer = sizeof kEnd;
  return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    SourceFill(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegSource Source{};
  TJpegErrorMgr Err{};
  jpeg_progress_mgr Progress{};
  bool Created = false;
  JOCTET* Icc = nullptr;  // malloc'd by jpeg_read_icc_profile
  unsigned IccLength = 0;

  TJpegDecoder() = default;
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;
  ~TJpegDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
    std::free(Icc);
  }
};

bool ReadHeaderGuarded(TJpegDecoder& d, const uint8_t* data, size_t size) {
  if (setjmp(d.Err.Jump)) return false;
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  d.Progress.progress_monitor = OnProgress;
  d.Info.progress = &d.Progress;
  d.Source.Pub.init_source = SourceInit;
  d.Source.Pub.fill_input_buffer = SourceFill;
  d.Source.Pub.skip_input_data = SourceSkip;
  d.Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  d.Source.Pub.term_source = SourceTerm;
  d.Source.Pub.next_input_byte = data;
  d.Source.Pub.bytes_in_buffer = size;
  d.Info.src = &d.Source.Pub;
  jpeg_save_markers(&d.Info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.Info, TRUE);
  if (!jpeg_read_icc_profile(&d.Info, &d.Icc, &d.IccLength)) {
    d.Icc = nullptr;
    d.IccLength = 0;
  }
  return true;
}

// Where decoded rows go: straight into the image's rows when libjpeg can produce BGR itself,
// else (CMYK) into a scratch buffer of MaxLines rows handed to the file's colour profile, or
// to ConvertRows when there is none. A photo turned upright as it is read gets its rows in a
// band of MaxLines rows, each band put in place by Upright.
struct TDecodeTarget {
  uint8_t** Rows;            // one pointer per image row, or MaxLines for a band
  uint8_t** ScratchRows;     // ScratchLines pointers, or nullptr
  int ScratchLines;
  void (*ConvertRows)(uint8_t** from, uint8_t** to, int lines, int width, bool inverted);
  bool Inverted;
  const TToSrgb* Profile;    // empty without a usable CMYK profile
  TUprightRows* Upright;     // nullptr: Rows are the image's own
  int MaxLines;              // the rows of a band
  mutable JDIMENSION BandStart = 0;  // the first stored row of the band being filled
};

bool DecodeRowsGuarded(TJpegDecoder& d, const TDecodeTarget& t) {
  if (setjmp(d.Err.Jump)) return false;
  jpeg_start_decompress(&d.Info);
  while (d.Info.output_scanline < d.Info.output_height) {
    const JDIMENSION y = d.Info.output_scanline;
    const JDIMENSION left = d.Info.output_height - y;
    JDIMENSION lines = left;
    if (t.ScratchRows) lines = std::min(static_cast<JDIMENSION>(t.ScratchLines), lines);
    if (t.Upright) lines = std::min(static_cast<JDIMENSION>(t.MaxLines) - (y - t.BandStart), lines);
    uint8_t** const out = t.Upright ? t.Rows + (y - t.BandStart) : t.Rows + y;
    JDIMENSION got = 0;
    if (t.ScratchRows) {
      got = jpeg_read_scanlines(&d.Info, t.ScratchRows, lines);
      if (*t.Profile)
        for (JDIMENSION line = 0; line < got; ++line)
          t.Profile->ToBgr(t.ScratchRows[line], out[line], d.Info.output_width);
      else
        t.ConvertRows(t.ScratchRows, out, static_cast<int>(got),
                      static_cast<int>(d.Info.output_width), t.Inverted);
    } else {
      got = jpeg_read_scanlines(&d.Info, out, lines);
    }
    if (got == 0) {
      // Cannot happen with a memory source, which never suspends; never spin if it does.
      d.Err.Prefix = kCorrupt;
      d.Err.WithCause = true;
      std::snprintf(d.Err.Cause, sizeof d.Err.Cause, "no more rows");
      return false;
    }
    if (t.Upright) {
      // A band is put in place when it is full or the image ends: libjpeg hands over a few
      // rows at a time, and longer runs per upright row make the turn cheap.
      const int banded = static_cast<int>(y - t.BandStart) + static_cast<int>(got);
      if (banded == t.MaxLines || d.Info.output_scanline == d.Info.output_height) {
        t.Upright->Put(t.Rows, static_cast<int>(t.BandStart), banded);
        t.BandStart = d.Info.output_scanline;
      }
    }
  }
  jpeg_finish_decompress(&d.Info);
  return true;
}

// CMYK to BGR the way ImageMagick and most viewers show such files without a colour
// profile: each of R, G, B is (1 - C)(1 - K). Photoshop (Adobe APP14 marker) stores the
// samples inverted, which makes them (1 - C) and (1 - K) already.
void CmykRowsToBgr(uint8_t** from, uint8_t** to, int lines, int width, bool inverted) {
  for (int line = 0; line < lines; ++line) {
    const uint8_t* s = from[line];
    uint8_t* o = to[line];
    for (int x = 0; x < width; ++x, s += 4, o += 3) {
      int c = s[0], m = s[1], yy = s[2], k = s[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yy = 255 - yy;
        k = 255 - k;
      }
      o[0] = static_cast<uint8_t>((yy * k + 127) / 255);
      o[1] = static_cast<uint8_t>((m * k + 127) / 255);
      o[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
  }
}

double DensityToDpi(UINT16 density, UINT8 unit) {
  if (density == 0) return 0;
  if (unit == 1) return density;
  if (unit == 2) return density * kCentimetresPerInch;
  return 0;  // unit 0 gives an aspect ratio only
}

// Reads the photo turned upright from an EXIF orientation (1-8) as it decodes.
void ReadJpegUpright(TByteSource& source, TImage& image, TIOParams& params, int orientation) {
  const std::span<const uint8_t> bytes = source.All();
  TJpegDecoder d;
  InstallErrorHandlers(d.Err);
  d.Info.err = &d.Err.Pub;
  if (!ReadHeaderGuarded(d, bytes.data(), bytes.size())) throw TImageError(ErrorText(d.Err));

  jpeg_decompress_struct& info = d.Info;
  CheckImageSize(info.image_width, info.image_height);
  CheckDeclaredPixels("JPEG", info.image_width, info.image_height, bytes.size(),
                      info.arith_code ? kArithmeticPixelsPerByte : kHuffmanPixelsPerByte);
  d.Source.MayAddEnd = !info.progressive_mode;

  bool cmyk = false;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      info.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      throw TImageError("unsupported JPEG colour space (" + std::to_string(info.num_components) +
                        " components)");
  }

  // libjpeg keeps quantval in natural order, as EstimateJpegQuality expects.
  if (info.quant_tbl_ptrs[0]) {
    const JQUANT_TBL* chroma = info.num_components >= 3 ? info.quant_tbl_ptrs[1] : nullptr;
    params.JpegQuality =
        EstimateJpegQuality(info.quant_tbl_ptrs[0]->quantval, chroma ? chroma->quantval : nullptr);
  }
  if (info.saw_JFIF_marker)
    SetReadDpi(params, DensityToDpi(info.X_density, info.density_unit),
               DensityToDpi(info.Y_density, info.density_unit));
  if (d.Icc && d.IccLength > 0) params.IccProfile.assign(d.Icc, d.Icc + d.IccLength);

  // Every row is written, or the read fails and the image is dropped: no need to clear it.
  const int width = static_cast<int>(info.image_width);
  const int height = static_cast<int>(info.image_height);
  if (orientation < 2 || orientation > 8) orientation = 1;
  TImage decoded = TImage::Unfilled(TUprightRows::UprightWidth(orientation, width, height),
                                    TUprightRows::UprightHeight(orientation, width, height));
  constexpr int kScratchLines = 16;  // more than libjpeg's rec_outbuf_height ever is
  constexpr int kBandLines = 64;     // rows turned at a time; a multiple of kScratchLines
  std::optional<TUprightRows> upright;
  std::vector<uint8_t> band;
  std::vector<uint8_t*> rows;
  if (orientation == 1) {
    rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = decoded.Row(y);
  } else {
    upright.emplace(decoded, orientation, width, height);
    const size_t stride = static_cast<size_t>(width) * 3;
    band.resize(stride * kBandLines);
    for (int i = 0; i < kBandLines; ++i)
      rows.push_back(band.data() + stride * static_cast<size_t>(i));
  }

  std::vector<uint8_t> scratch;
  std::vector<uint8_t*> scratchRows;
  if (cmyk) {
    const size_t stride = static_cast<size_t>(decoded.Width()) * 4;
    scratch.resize(stride * kScratchLines);
    for (int i = 0; i < kScratchLines; ++i)
      scratchRows.push_back(scratch.data() + stride * static_cast<size_t>(i));
  }
  const bool inverted = info.saw_Adobe_marker != 0;
  std::string profileProblem;
  const TToSrgb toSrgb =
      cmyk ? TToSrgb::FromProfile(params.IccProfile, inverted ? TSourcePixels::Cmyk8Inverted : TSourcePixels::Cmyk8,
                                  &profileProblem)
           : TToSrgb();
  const TDecodeTarget target{rows.data(), cmyk ? scratchRows.data() : nullptr, kScratchLines,
                             CmykRowsToBgr, inverted, &toSrgb,
                             upright ? &*upright : nullptr, kBandLines};
  if (!DecodeRowsGuarded(d, target)) throw TImageError(ErrorText(d.Err));
  if (cmyk) LeaveSourceProfile(params, profileProblem);
  if (info.jpeg_color_space == JCS_GRAYSCALE) ConvertGreyToSrgb(decoded, params);
  image = std::move(decoded);
}

// ---------------------------------------------------------------------------------------
// Writing

// The encoder writes through a fixed buffer straight into the sink. Sink growth can throw,
// which must not pass through libjpeg's C frames: the exception stops in the callback and
// goes on as a libjpeg error (a longjmp to EncodeGuarded).
constexpr size_t kDestChunk = 256 * 1024;

struct TJpegDestination {
  jpeg_destination_mgr Pub;
  TByteSink* Sink;
  JOCTET* Buffer;  // kDestChunk bytes, owned by TJpegEncoder
};

void DestInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = kDestChunk;
}

bool FlushToSink(TJpegDestination* dest, size_t count) {
  try {
    dest->Sink->Write(dest->Buffer, count);
    return true;
  } catch (...) {
    return false;
  }
}

boolean DestEmpty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  if (!FlushToSink(dest, kDestChunk)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->Pub.next_output_byte = dest->Buffer;
  dest->Pub.free_in_buffer = kDestChunk;
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  if (!FlushToSink(dest, kDestChunk - dest->Pub.free_in_buffer))
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

struct TJpegEncoder {
  jpeg_compress_struct Info{};
  TJpegErrorMgr Err{};
  TJpegDestination Dest{};
  std::unique_ptr<JOCTET[]> Buffer{new JOCTET[kDestChunk]};
  bool Created = false;

  TJpegEncoder() = default;
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;
  ~TJpegEncoder() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

struct TEncodeJob {
  int Width;
  int Height;
  int Components;
  J_COLOR_SPACE ColorSpace;
  int Quality;
  UINT8 DensityUnit;  // 0 when the resolution is unknown
  UINT16 DensityX;
  UINT16 DensityY;
  const uint8_t* Icc;
  size_t IccLength;
  const uint8_t* const* Rows;
};

bool EncodeGuarded(TJpegEncoder& e, const TEncodeJob& job) {
  if (setjmp(e.Err.Jump)) return false;
  jpeg_create_compress(&e.Info);
  e.Created = true;
  e.Info.dest = &e.Dest.Pub;
  e.Info.image_width = static_cast<JDIMENSION>(job.Width);
  e.Info.image_height = static_cast<JDIMENSION>(job.Height);
  e.Info.input_components = job.Components;
  e.Info.in_color_space = job.ColorSpace;
  jpeg_set_defaults(&e.Info);
  jpeg_set_quality(&e.Info, job.Quality, TRUE);
  // Optimised Huffman tables save about 6 % of the file but triple the encoding time.
  e.Info.optimize_coding = FALSE;
  if (job.DensityUnit != 0) {
    e.Info.density_unit = job.DensityUnit;
    e.Info.X_density = job.DensityX;
    e.Info.Y_density = job.DensityY;
  }
  jpeg_start_compress(&e.Info, TRUE);
  if (job.IccLength > 0)
    jpeg_write_icc_profile(&e.Info, job.Icc, static_cast<unsigned>(job.IccLength));
  while (e.Info.next_scanline < e.Info.image_height) {
    // libjpeg's API is not const-correct; it only reads the rows.
    auto rows = const_cast<JSAMPARRAY>(job.Rows + e.Info.next_scanline);
    jpeg_write_scanlines(&e.Info, rows, e.Info.image_height - e.Info.next_scanline);
  }
  jpeg_finish_compress(&e.Info);
  return true;
}

UINT16 ClampDensity(double value) {
  return static_cast<UINT16>(std::clamp<long>(std::lround(value), 1, 65535));
}

// Dots per inch as JFIF holds them. A resolution that came from dots per centimetre goes back
// as such, so it survives a round trip unchanged.
void SetDensity(const TIOParams& params, TEncodeJob& job) {
  const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY);
  if (!dpi.IsKnown()) return;
  const double x = dpi.X, y = dpi.Y;
  const double cmX = x / kCentimetresPerInch, cmY = y / kCentimetresPerInch;
  const bool wholeInch = std::abs(x - std::round(x)) < 1e-6 && std::abs(y - std::round(y)) < 1e-6;
  const bool wholeCm =
      std::abs(cmX - std::round(cmX)) < 1e-6 && std::abs(cmY - std::round(cmY)) < 1e-6;
  if (!wholeInch && wholeCm) {
    job.DensityUnit = 2;
    job.DensityX = ClampDensity(cmX);
    job.DensityY = ClampDensity(cmY);
  } else {
    job.DensityUnit = 1;
    job.DensityX = ClampDensity(x);
    job.DensityY = ClampDensity(y);
  }
}

void WriteJpeg(const TImage& image, const TIOParams& params, TByteSink& sink) {
  CheckImageSize(image.Width(), image.Height());
  if (image.Width() > JPEG_MAX_DIMENSION || image.Height() > JPEG_MAX_DIMENSION)
    throw TImageError("image too large for JPEG: " + std::to_string(image.Width()) + " x " +
                      std::to_string(image.Height()) + " pixels (at most " +
                      std::to_string(JPEG_MAX_DIMENSION) + " on a side)");

  // The two colours of a 1-bit image become a grey JPEG; the alpha plane has no place in a
  // JPEG and is left out.
  const int width = image.Width();
  const int height = image.Height();
  const bool grey = image.PixelFormat() == TPixelFormat::Bit1;
  std::vector<uint8_t> greyPixels;
  std::vector<const uint8_t*> rows(static_cast<size_t>(height));
  if (grey) {
    greyPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      const uint8_t* bits = image.Row(y);
      uint8_t* out = greyPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) out[x] = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      rows[static_cast<size_t>(y)] = out;
    }
  } else {
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = image.Row(y);
  }

  // jpeg_write_icc_profile numbers its markers in one byte.
  constexpr size_t kMaxIccBytes = 255 * 65519;
  if (params.IccProfile.size() > kMaxIccBytes)
    throw TImageError("the colour profile is too large for a JPEG file");

  TEncodeJob job{width,
                 height,
                 grey ? 1 : 3,
                 grey ? JCS_GRAYSCALE : JCS_EXT_BGR,
                 std::clamp(params.JpegQuality, 1, 100),
                 0,
                 1,
                 1,
                 params.IccProfile.data(),
                 params.IccProfile.size(),
                 rows.data()};
  SetDensity(params, job);

  TJpegEncoder e;
  InstallErrorHandlers(e.Err);
  e.Info.err = &e.Err.Pub;
  e.Dest.Pub.init_destination = DestInit;
  e.Dest.Pub.empty_output_buffer = DestEmpty;
  e.Dest.Pub.term_destination = DestTerm;
  e.Dest.Sink = &sink;
  e.Dest.Buffer = e.Buffer.get();
  // Room for the whole file up front, so the sink never copies itself while growing. Only
  // the pages written are ever touched; a JPEG rarely comes near its raw size.
  std::vector<uint8_t>& out = sink.Bytes();
  const size_t rawBytes =
      rows.size() * static_cast<size_t>(width) * static_cast<size_t>(job.Components);
  if (out.capacity() < sink.Position() + rawBytes + kDestChunk) {
    out.reserve(sink.Position() + rawBytes + kDestChunk);
    AdviseHugePages(out.data() + out.size(), out.capacity() - out.size());
  }
  if (!EncodeGuarded(e, job)) throw TImageError(ErrorText(e.Err));
}

bool DetectJpeg(std::span<const uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

void ReadJpeg(TByteSource& source, TImage& image, TIOParams& params) {
  ReadJpegUpright(source, image, params, 1);
}

}  // namespace

const TCodec kJpegCodec{DetectJpeg, ReadJpeg, WriteJpeg, ReadJpegUpright};
