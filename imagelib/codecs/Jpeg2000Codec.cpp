// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// JPEG 2000 files (".jp2") and bare code streams (".j2k") through OpenJPEG.
//
// Reading takes grey, RGB, sYCC and CMYK images, with or without alpha, of any precision and
// signedness, scaled to 8 bits with rounding; subsampled components are repeated up to the size
// of the first colour component. Writing is lossless (reversible 5/3 wavelet): 8-bit RGB, RGBA
// when the image has an alpha plane, and a 1-bit grey component for two-colour images.

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/LibraryMessage.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// Every OpenJPEG function name used below is bound to this object through the VANTORIA_LAZY
// defines, so an OpenJPEG function added to this file needs a define of its own in that list.
TLazyLibrary kOpenjp2Library("JPEG 2000", VANTORIA_OPENJP2_SONAME);

}  // namespace

// clang-format off
#define opj_codec_set_threads VANTORIA_LAZY(kOpenjp2Library, opj_codec_set_threads)
#define opj_create_compress VANTORIA_LAZY(kOpenjp2Library, opj_create_compress)
#define opj_create_decompress VANTORIA_LAZY(kOpenjp2Library, opj_create_decompress)
#define opj_decode VANTORIA_LAZY(kOpenjp2Library, opj_decode)
#define opj_decoder_set_strict_mode VANTORIA_LAZY(kOpenjp2Library, opj_decoder_set_strict_mode)
#define opj_destroy_codec VANTORIA_LAZY(kOpenjp2Library, opj_destroy_codec)
#define opj_encode VANTORIA_LAZY(kOpenjp2Library, opj_encode)
#define opj_end_compress VANTORIA_LAZY(kOpenjp2Library, opj_end_compress)
#define opj_end_decompress VANTORIA_LAZY(kOpenjp2Library, opj_end_decompress)
#define opj_get_num_cpus VANTORIA_LAZY(kOpenjp2Library, opj_get_num_cpus)
#define opj_has_thread_support VANTORIA_LAZY(kOpenjp2Library, opj_has_thread_support)
#define opj_image_create VANTORIA_LAZY(kOpenjp2Library, opj_image_create)
#define opj_image_destroy VANTORIA_LAZY(kOpenjp2Library, opj_image_destroy)
#define opj_read_header VANTORIA_LAZY(kOpenjp2Library, opj_read_header)
#define opj_set_default_decoder_parameters VANTORIA_LAZY(kOpenjp2Library, opj_set_default_decoder_parameters)
#define opj_set_default_encoder_parameters VANTORIA_LAZY(kOpenjp2Library, opj_set_default_encoder_parameters)
#define opj_set_error_handler VANTORIA_LAZY(kOpenjp2Library, opj_set_error_handler)
#define opj_set_info_handler VANTORIA_LAZY(kOpenjp2Library, opj_set_info_handler)
#define opj_set_warning_handler VANTORIA_LAZY(kOpenjp2Library, opj_set_warning_handler)
#define opj_setup_decoder VANTORIA_LAZY(kOpenjp2Library, opj_setup_decoder)
#define opj_setup_encoder VANTORIA_LAZY(kOpenjp2Library, opj_setup_encoder)
#define opj_start_compress VANTORIA_LAZY(kOpenjp2Library, opj_start_compress)
#define opj_stream_create VANTORIA_LAZY(kOpenjp2Library, opj_stream_create)
#define opj_stream_destroy VANTORIA_LAZY(kOpenjp2Library, opj_stream_destroy)
#define opj_stream_set_read_function VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_read_function)
#define opj_stream_set_seek_function VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_seek_function)
#define opj_stream_set_skip_function VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_skip_function)
#define opj_stream_set_user_data VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_user_data)
#define opj_stream_set_user_data_length VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_user_data_length)
#define opj_stream_set_write_function VANTORIA_LAZY(kOpenjp2Library, opj_stream_set_write_function)
// clang-format on

namespace {

// DetectJp2 compares the first twelve bytes of a file against this table, and a JP2 file is taken
// only when all of them match.
constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodeStreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, then SIZ

// What the header may ask of OpenJPEG before it allocates. The decoder keeps per-tile state
// for every tile and 32-bit samples for every component, so tiles and components are capped
// and the samples must fit a budget (an 8-bit RGB image of about 170 megapixels).
constexpr uint32_t kMaxComponents = 4;
// A tile count comes from the image area and the tile size, as in CheckSiz: an image 1000 pixels
// wide with 256-pixel tiles and a tile origin of 0 has 4 tile columns.
constexpr uint64_t kMaxTiles = 16384;
// The budget is in bytes at 4 bytes a sample, so it allows 536,870,912 samples over all
// components, including those a palette adds.
constexpr uint64_t kMaxSampleBytes = uint64_t(2) << 30;
// Keeps precision low enough that TComponentReader can shift 1 left by it in 64 bits, and that the
// largest sample still fits a signed 32-bit OpenJPEG sample.
constexpr uint32_t kMaxPrecision = 31;

// JPEG 2000 has no hard bound: a flat picture costs next to nothing whatever its size (our own
// writer puts a blank page of 96 megapixels into 226 bytes, 425,000 pixels a byte), while
// OpenJPEG allocates the whole picture whatever the data. The line is a judgement: 2^19 pixels
// a byte reads such pages and still keeps a 129-byte file from claiming the 361 megapixels
// that cost 2.5 GB and 12 s, though a few hundred bytes may still ask for 100 megapixels.
constexpr double kJpeg2000PixelsPerByte = 1 << 19;

// Images above this size are decoded and encoded on every processor.
constexpr uint64_t kThreadedPixels = 1'000'000;

// The upper bound for ResolutionsFor; smaller images get fewer levels.
constexpr int kLosslessResolutions = 6;

// ---------------------------------------------------------------------------------------------
// The header as found in the bytes, checked before OpenJPEG sees it

struct TSizComponent {
  // Precision is in bits (1 to 128 as stored), Signed marks two's complement samples, and Dx and
  // Dy are the horizontal and vertical subsampling; a value of 0 is rejected by CheckSiz.
  uint32_t Precision = 0;
  bool Signed = false;
  uint32_t Dx = 1;
  uint32_t Dy = 1;
};

// Coordinates are on the reference grid: the image covers X0 up to but not including X1, and the
// tile grid starts at TileX0, TileY0.
struct TSizHeader {
  uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  uint32_t TileWidth = 0, TileHeight = 0, TileX0 = 0, TileY0 = 0;
  std::vector<TSizComponent> Components;
};

// Marker segments store every number big-endian; these read 2 and 4 bytes without any alignment
// requirement.
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Rounds up; b must not be 0, which CheckSiz makes sure of before each call.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

[[noreturn]] void ThrowTruncated() { throw TImageError("the JPEG 2000 file is truncated"); }

// Reads the SIZ segment directly after SOC, before OpenJPEG sees any of it. Example: a
// three-component image needs 42 + 9 = 51 bytes before the component loop starts.
TSizHeader ParseSiz(std::span<const uint8_t> stream) {
  constexpr size_t kFixed = 4 + 2 + 2 + 8 * 4 + 2;  // SOC, SIZ marker, Lsiz, Rsiz, sizes, Csiz
  if (stream.size() < kFixed) ThrowTruncated();
  if (!std::equal(std::begin(kCodeStreamStart), std::end(kCodeStreamStart), stream.begin()))
    throw TImageError("not a JPEG 2000 code stream");
  // Skips the two SOC bytes, the SIZ marker, Lsiz and Rsiz, so p points at Xsiz.
  const uint8_t* p = stream.data() + 8;
  TSizHeader h;
  h.X1 = Be32(p), h.Y1 = Be32(p + 4), h.X0 = Be32(p + 8), h.Y0 = Be32(p + 12);
  h.TileWidth = Be32(p + 16), h.TileHeight = Be32(p + 20);
  h.TileX0 = Be32(p + 24), h.TileY0 = Be32(p + 28);
  // Csiz comes right after the eight 32-bit sizes, at offset 32 from Xsiz.
  const uint32_t count = Be16(p + 32);
  if (count == 0) throw TImageError("corrupt JPEG 2000 header: no components");
  if (count > kMaxComponents)
    throw TImageError("JPEG 2000 images of " + std::to_string(count) +
                      " components are not supported (at most 4)");
  // Each component takes 3 bytes, so a cut header throws here instead of reading past the span.
  if (stream.size() < kFixed + 3 * count) ThrowTruncated();
  p += 34;
  // Ssiz keeps the sign in its top bit and the precision minus one in the low seven bits: 0x07 is
  // unsigned 8-bit, and 0x8F is signed 16-bit.
  for (uint32_t i = 0; i < count; ++i, p += 3)
    h.Components.push_back({(p[0] & 0x7Fu) + 1, (p[0] & 0x80) != 0, p[1], p[2]});
  return h;
}

// Counts the samples of one component on its subsampled grid. Example: X0 = 0, X1 = 5, Dx = 2
// gives 3 columns, so an odd edge rounds up. X1 > X0 has been checked, so neither difference can
// wrap.
uint64_t ComponentSamples(const TSizHeader& h, const TSizComponent& c) {
  return (CeilDiv(h.X1, c.Dx) - CeilDiv(h.X0, c.Dx)) * (CeilDiv(h.Y1, c.Dy) - CeilDiv(h.Y0, c.Dy));
}

// extraChannels: what a JP2 palette adds when it is expanded.
void CheckSiz(const TSizHeader& h, uint32_t extraChannels) {
  // The image must have a positive area, and the first tile must start at or before the image
  // origin and reach past it, or OpenJPEG's tile arithmetic would have nothing to cover.
  if (h.X1 <= h.X0 || h.Y1 <= h.Y0 || h.TileWidth == 0 || h.TileHeight == 0 ||
      h.TileX0 > h.X0 || h.TileY0 > h.Y0 || uint64_t(h.TileX0) + h.TileWidth <= h.X0 ||
      uint64_t(h.TileY0) + h.TileHeight <= h.Y0)
    throw TImageError("corrupt JPEG 2000 header: invalid image or tile area");
  CheckImageSize(h.X1 - h.X0, h.Y1 - h.Y0);
  // The tile grid is counted from the tile origin, not from the image origin. Example: X1 = 1000,
  // TileX0 = 0 and TileWidth = 256 give 4 columns.
  const uint64_t tiles = CeilDiv(h.X1 - h.TileX0, h.TileWidth) * CeilDiv(h.Y1 - h.TileY0, h.TileHeight);
  if (tiles > kMaxTiles)
    throw TImageError("JPEG 2000 images of " + std::to_string(tiles) +
                      " tiles are not supported (at most " + std::to_string(kMaxTiles) + ")");
  uint64_t samples = 0;
  for (const auto& c : h.Components) {
    if (c.Dx == 0 || c.Dy == 0) throw TImageError("corrupt JPEG 2000 header: invalid subsampling");
    if (c.Precision > kMaxPrecision)
      throw TImageError("JPEG 2000 samples of more than 31 bits are not supported");
    samples += ComponentSamples(h, c);
  }
  // A palette turns the first component into extraChannels planes of its size. Example: one 8-bit
  // component with a 3-column palette counts as 4 planes.
  samples += extraChannels * ComponentSamples(h, h.Components.front());
  // The sample total is multiplied by 4 because the decoder holds every sample as a 32-bit
  // integer.
  if (samples * 4 > kMaxSampleBytes)
    throw TImageError("the JPEG 2000 image is too large to decode: " + std::to_string(h.X1 - h.X0) +
                      " x " + std::to_string(h.Y1 - h.Y0) + " pixels");
}

// CodeStream starts at the SOC marker, and PaletteChannels is 0 when no pclr box has been seen.
struct TJp2Layout {
  std::span<const uint8_t> CodeStream;
  uint32_t PaletteChannels = 0;
};

// One box: its type, its content and what follows it. False when no box starts here.
struct TBox {
  uint32_t Type = 0;
  std::span<const uint8_t> Content;
};

// On success, moves bytes past the box so that repeated calls walk the siblings in order. Returns
// false only when fewer than 8 bytes are left, so trailing padding under a box header ends the
// walk without an error.
bool NextBox(std::span<const uint8_t>& bytes, TBox& box) {
  if (bytes.size() < 8) return false;
  uint64_t length = Be32(bytes.data());
  box.Type = Be32(bytes.data() + 4);
  size_t header = 8;
  // A length of 1 means that a 64-bit length follows the type, which makes the header 16 bytes.
  if (length == 1) {
    if (bytes.size() < 16) ThrowTruncated();
    length = uint64_t(Be32(bytes.data() + 8)) << 32 | Be32(bytes.data() + 12);
    header = 16;
  } else if (length == 0) {
    length = bytes.size();
  }
  // A length of 2 to 7, or an extended length below 16, cannot even hold the box header.
  if (length < header) throw TImageError("corrupt JPEG 2000 file: invalid box length");
  // The code stream box of a cut file is cut too; its end is found by the decoder.
  length = std::min<uint64_t>(length, bytes.size());
  box.Content = bytes.subspan(header, static_cast<size_t>(length) - header);
  bytes = bytes.subspan(static_cast<size_t>(length));
  return true;
}

// Packs four characters big-endian, the way Be32 reads a box type, so that "jp2c" can be compared
// directly with TBox::Type.
constexpr uint32_t BoxType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

// The boxes OpenJPEG reads before the code stream, walked the same way it walks them.
TJp2Layout FindJp2Parts(std::span<const uint8_t> file) {
  // The layout is returned at the first code stream box. Only the pclr boxes inside jp2h boxes
  // seen before it count towards the palette.
  TJp2Layout layout;
  TBox box;
  while (NextBox(file, box)) {
    if (box.Type == BoxType("jp2c")) {
      layout.CodeStream = box.Content;
      return layout;
    }
    // Top-level boxes other than jp2c and jp2h are skipped whole by NextBox.
    if (box.Type != BoxType("jp2h")) continue;
    std::span<const uint8_t> inner = box.Content;
    TBox child;
    while (NextBox(inner, child))
      if (child.Type == BoxType("pclr") && child.Content.size() >= 3) {
        // The pclr content starts with a 2-byte entry count, then one byte giving the number of
        // palette columns, which become output channels.
        layout.PaletteChannels = child.Content[2];
        if (layout.PaletteChannels > kMaxComponents)
          throw TImageError("JPEG 2000 palettes of more than four channels are not supported");
      }
  }
  // Reaching the end without a code stream box means that the file ends before its image data.
  ThrowTruncated();
}

// ---------------------------------------------------------------------------------------------
// OpenJPEG plumbing

// Shared with OpenJPEG's callbacks; plain data only.
struct TOpjContext {
  // Input is the whole file from the source's current position. Pos is the read offset that
  // OpenJPEG's read, skip and seek callbacks move.
  std::span<const uint8_t> Input;
  size_t Pos = 0;
  // Set whenever OpenJPEG tries to go past the end, so that a failure caused by a cut file is
  // reported as truncation rather than corruption.
  bool HitEnd = false;
  TByteSink* Sink = nullptr;
  // Holds only the first error that OpenJPEG reports, with its trailing newline removed. Reading
  // and writing both use it, through LibraryMessage and the fail lambda.
  char Message[256] = {};
};

// Later errors are ignored because the first usually names the cause, and snprintf cuts longer
// messages to fit the buffer.
void OnOpjError(const char* message, void* user) {
  auto* context = static_cast<TOpjContext*>(user);
  if (context->Message[0] || !message) return;
  std::snprintf(context->Message, sizeof context->Message, "%s", message);
  const size_t n = std::strlen(context->Message);
  if (n && context->Message[n - 1] == '\n') context->Message[n - 1] = 0;
}

// Warnings and info messages are dropped, so they never reach the caller.
void OnOpjQuiet(const char*, void*) {}

// Copies as much as is left. Returning -1 cast to OPJ_SIZE_T is how the callback signals end of
// stream to OpenJPEG. A short read also sets HitEnd, because the next read will fail.
OPJ_SIZE_T OnOpjRead(void* out, OPJ_SIZE_T count, void* user) {
  auto* context = static_cast<TOpjContext*>(user);
  const size_t left = context->Input.size() - context->Pos;
  if (left == 0 || count == 0) {
    context->HitEnd = true;
    return static_cast<OPJ_SIZE_T>(-1);
  }
  const size_t n = std::min<size_t>(count, left);
  std::memcpy(out, context->Input.data() + context->Pos, n);
  context->Pos += n;
  if (n < count) context->HitEnd = true;
  return n;
}

// A negative skip, or one past the end, leaves Pos at the end and fails, so any later read also
// reports end of stream.
OPJ_OFF_T OnOpjSkipInput(OPJ_OFF_T count, void* user) {
  auto* context = static_cast<TOpjContext*>(user);
  const size_t left = context->Input.size() - context->Pos;
  if (count < 0 || static_cast<uint64_t>(count) > left) {
    context->Pos = context->Input.size();
    context->HitEnd = true;
    return -1;
  }
  context->Pos += static_cast<size_t>(count);
  return count;
}

// Seeking to exactly the input size is allowed, and the next read then reports the end.
OPJ_BOOL OnOpjSeekInput(OPJ_OFF_T position, void* user) {
  auto* context = static_cast<TOpjContext*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > context->Input.size()) {
    context->HitEnd = true;
    return OPJ_FALSE;
  }
  context->Pos = static_cast<size_t>(position);
  return OPJ_TRUE;
}

// Catches everything because an exception must not unwind through OpenJPEG's C frames; the -1
// makes OpenJPEG fail, and the encode then ends in fail().
OPJ_SIZE_T OnOpjWrite(void* data, OPJ_SIZE_T count, void* user) {
  try {
    static_cast<TOpjContext*>(user)->Sink->Write(data, count);
    return count;
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
}

// Refuses any skip that would move before the start of the sink; other skips are left for the
// sink's Seek to handle.
OPJ_OFF_T OnOpjSkipOutput(OPJ_OFF_T count, void* user) {
  TByteSink& sink = *static_cast<TOpjContext*>(user)->Sink;
  if (count < 0 && static_cast<uint64_t>(-count) > sink.Position()) return -1;
  sink.Seek(static_cast<size_t>(static_cast<OPJ_OFF_T>(sink.Position()) + count));
  return count;
}

// OpenJPEG seeks back to fill in lengths once they are known, so the sink must support Seek.
OPJ_BOOL OnOpjSeekOutput(OPJ_OFF_T position, void* user) {
  if (position < 0) return OPJ_FALSE;
  static_cast<TOpjContext*>(user)->Sink->Seek(static_cast<size_t>(position));
  return OPJ_TRUE;
}

// OpenJPEG's codec and stream handles are the same C type: one deleter each.
struct TOpjCodecDeleter {
  void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct TOpjStreamDeleter {
  void operator()(opj_stream_t* p) const { opj_stream_destroy(p); }
};
struct TOpjImageDeleter {
  void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};
using TOpjCodec = std::unique_ptr<opj_codec_t, TOpjCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TOpjStreamDeleter>;
using TOpjImage = std::unique_ptr<opj_image_t, TOpjImageDeleter>;

// Routes errors into context and discards the rest. The context must outlive the codec, which both
// callers ensure by declaring it before the codec so that it is destroyed after it.
void SilenceCodec(opj_codec_t* codec, TOpjContext& context) {
  opj_set_error_handler(codec, OnOpjError, &context);
  opj_set_warning_handler(codec, OnOpjQuiet, &context);
  opj_set_info_handler(codec, OnOpjQuiet, &context);
}

// At exactly 1,000,000 pixels (1000 x 1000) threads are used. The max guards against a CPU count
// of 0 or less.
void UseAllProcessors(opj_codec_t* codec, uint64_t pixels) {
  if (pixels >= kThreadedPixels && opj_has_thread_support())
    opj_codec_set_threads(codec, std::max(1, opj_get_num_cpus()));
}

// ---------------------------------------------------------------------------------------------
// Samples to pixels

// One component as 8-bit values, read at the output's pixel positions.
class TComponentReader {
public:
  // The reference is the first colour component, whose size becomes the output size, so Columns
  // has one entry per output pixel.
  TComponentReader(const opj_image_comp_t& comp, const opj_image_comp_t& reference)
      : Comp(comp), Table(BuildTable(comp)) {
    // Subsampled components are repeated: a sample covers dx / reference dx output pixels.
    Columns.resize(reference.w);
    // Example: reference dx 1, component dx 2 and reference width 5 give columns 0, 0, 1, 1, 2.
    // The clamp to w - 1 keeps rounding at the right edge inside the component.
    for (uint32_t x = 0; x < reference.w; ++x)
      Columns[x] = std::min<uint64_t>(uint64_t(x) * reference.dx / comp.dx, comp.w - 1);
    RowScale = reference.dy;
  }

  // The component's row that output row y falls on.
  const OPJ_INT32* RowAt(uint32_t y) const {
    // Does for rows what Columns does for columns, computed on each call instead of stored.
    const uint64_t row = std::min<uint64_t>(uint64_t(y) * RowScale / Comp.dy, Comp.h - 1);
    return Comp.data + row * Comp.w;
  }

  uint8_t At(const OPJ_INT32* row, uint32_t x) const { return Value(row[Columns[x]]); }

  // Signed samples are shifted up by half the range first. Example: a signed 8-bit -128 becomes 0,
  // and out-of-range values are clamped to 0 to Max.
  uint8_t Value(OPJ_INT32 sample) const {
    int64_t v = int64_t(sample) + Offset;
    v = std::clamp<int64_t>(v, 0, Max);
    if (!Table.empty()) return Table[static_cast<size_t>(v)];
    // The same rounded formula as the table, used above 16 bits where a table would be too large:
    // for 12 bits, 2048 gives (2048 * 510 + 4095) / 8190 = 128.
    return static_cast<uint8_t>((v * 510 + Max) / (2 * Max));
  }

private:
  // round(v * 255 / max), looked up for precisions up to 16 bits.
  std::vector<uint8_t> BuildTable(const opj_image_comp_t& comp) {
    // Sets Max and Offset as side effects, which is why Table is declared after them: members are
    // initialised in declaration order, so the defaults of Max and Offset run before BuildTable
    // overwrites them.
    Max = (int64_t(1) << comp.prec) - 1;
    Offset = comp.sgnd ? int64_t(1) << (comp.prec - 1) : 0;
    std::vector<uint8_t> table;
    // An empty table makes Value compute each sample instead; 1-bit components get the table {0,
    // 255}.
    if (comp.prec > 16) return table;
    table.resize(static_cast<size_t>(Max) + 1);
    for (int64_t v = 0; v <= Max; ++v) table[static_cast<size_t>(v)] = static_cast<uint8_t>((v * 510 + Max) / (2 * Max));
    return table;
  }

  const opj_image_comp_t& Comp;
  int64_t Max = 255;
  int64_t Offset = 0;
  std::vector<uint8_t> Table;
  // The component column read for each output column, filled in by the constructor.
  std::vector<uint32_t> Columns;
  uint32_t RowScale = 1;
};

// Colour holds component indices in output order, and Alpha is -1 when there is no alpha
// component.
struct TChannelPlan {
  std::vector<int> Colour;  // 1 (grey), 3 (RGB, sYCC) or 4 (CMYK) components
  int Alpha = -1;
};

// Chooses which decoded components give colour and which gives alpha. Example: four sRGB
// components with no alpha flags give colour {0, 1, 2} and alpha 3, while CMYK with five gives
// colour {0, 1, 2, 3} and alpha 4.
TChannelPlan PlanChannels(const opj_image_t& image) {
  TChannelPlan plan;
  const int count = static_cast<int>(image.numcomps);
  // Only the first component flagged as alpha is used.
  for (int i = 0; i < count; ++i)
    if (image.comps[i].alpha && plan.Alpha < 0) plan.Alpha = i;
  const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK && count >= 4;
  // Without a channel definition, the component after grey or RGB is alpha.
  if (plan.Alpha < 0 && !cmyk && (count == 2 || count == 4)) plan.Alpha = count - 1;
  for (int i = 0; i < count; ++i)
    if (i != plan.Alpha) plan.Colour.push_back(i);
  // Extra colour components are dropped. Two colour components, as in three components whose last
  // is alpha, fall back to grey from the first.
  const size_t want = cmyk && plan.Colour.size() >= 4 ? 4 : plan.Colour.size() >= 3 ? 3 : 1;
  plan.Colour.resize(want);
  return plan;
}

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Full-range YCbCr as sYCC defines it.
void YccToBgr(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* bgr) {
  // Writes blue, green, red in that order to match the Rgb24 layout. Example: y = 128 with both
  // chroma values at 128 gives grey 128 in all three.
  const double u = cb - 128.0, v = cr - 128.0;
  bgr[2] = Clamp8(static_cast<int>(y + 1.402 * v + 0.5));
  bgr[1] = Clamp8(static_cast<int>(y - 0.344136 * u - 0.714136 * v + 0.5));
  bgr[0] = Clamp8(static_cast<int>(y + 1.772 * u + 0.5));
}

// Subtractive mix with rounding: ink 0 and black 0 give 255, ink 255 gives 0, and ink 128 with no
// black gives 127.
uint8_t InkToLight(uint8_t ink, uint8_t black) {
  return static_cast<uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
}

// Only a lone unsigned 1-bit colour component without alpha maps to Bit1 output; anything else
// becomes Rgb24.
bool IsTwoColour(const opj_image_t& image, const TChannelPlan& plan) {
  if (plan.Colour.size() != 1 || plan.Alpha >= 0) return false;
  const opj_image_comp_t& comp = image.comps[plan.Colour[0]];
  return comp.prec == 1 && !comp.sgnd;
}

// CMYK goes through toSrgb when it holds the file's profile.
TImage ToTImage(const opj_image_t& decoded, const TToSrgb& toSrgb) {
  // The plan is computed before the data checks, but PlanChannels reads only flags and counts,
  // never samples.
  const TChannelPlan plan = PlanChannels(decoded);
  const opj_image_comp_t& reference = decoded.comps[plan.Colour[0]];
  // Every component is checked, alpha and unused ones included, because TComponentReader clamps to
  // w - 1 and h - 1 and shifts by prec.
  for (uint32_t i = 0; i < decoded.numcomps; ++i)
    if (!decoded.comps[i].data || decoded.comps[i].w == 0 || decoded.comps[i].h == 0 ||
        decoded.comps[i].prec == 0 || decoded.comps[i].prec > kMaxPrecision)
      throw TImageError("corrupt JPEG 2000 data: a component is missing");
  CheckImageSize(reference.w, reference.h);
  const int width = static_cast<int>(reference.w), height = static_cast<int>(reference.h);

  std::vector<TComponentReader> colour;
  for (int index : plan.Colour) colour.emplace_back(decoded.comps[index], reference);
  const bool twoColour = IsTwoColour(decoded, plan);
  // Rgb24 rows are blue, green, red, which is why the branches below write dst[2] first.
  TImage out(width, height, twoColour ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  const bool ycc = decoded.color_space == OPJ_CLRSPC_SYCC && colour.size() == 3;

  std::vector<const OPJ_INT32*> rows(colour.size());
  // Only CMYK reaches four colour components, and with a usable profile the whole row is collected
  // as inks and converted in one call after the row's loop.
  const bool throughProfile = toSrgb && colour.size() == 4;
  std::vector<uint8_t> inks(throughProfile ? static_cast<size_t>(width) * 4 : 0);
  for (int y = 0; y < height; ++y) {
    for (size_t c = 0; c < colour.size(); ++c) rows[c] = colour[c].RowAt(static_cast<uint32_t>(y));
    uint8_t* dst = out.Row(y);
    if (twoColour) {
      // Zeroes the whole stride, padding included, because the loop below only sets bits with OR.
      std::memset(dst, 0, out.Stride());
      // Bits are packed most significant first. A 1-bit sample of 1 reads as 255, so it sets its
      // bit and a 0 leaves it clear.
      for (int x = 0; x < width; ++x)
        if (colour[0].At(rows[0], x) >= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      continue;
    }
    for (int x = 0; x < width; ++x, dst += 3) {
      if (colour.size() == 1) {
        dst[0] = dst[1] = dst[2] = colour[0].At(rows[0], x);
      } else if (throughProfile) {
        for (size_t c = 0; c < 4; ++c) inks[4 * static_cast<size_t>(x) + c] = colour[c].At(rows[c], x);
      } else if (colour.size() == 4) {
        const uint8_t black = colour[3].At(rows[3], x);
        dst[2] = InkToLight(colour[0].At(rows[0], x), black);
        dst[1] = InkToLight(colour[1].At(rows[1], x), black);
        dst[0] = InkToLight(colour[2].At(rows[2], x), black);
      } else if (ycc) {
        YccToBgr(colour[0].At(rows[0], x), colour[1].At(rows[1], x), colour[2].At(rows[2], x), dst);
      } else {
        dst[2] = colour[0].At(rows[0], x);
        dst[1] = colour[1].At(rows[1], x);
        dst[0] = colour[2].At(rows[2], x);
      }
    }
    // dst has already moved past the row, so the row is fetched again to give the converter its
    // start.
    if (throughProfile) toSrgb.ToBgr(inks.data(), out.Row(y), static_cast<size_t>(width));
  }

  // Alpha is read at the same positions as colour, so a subsampled alpha plane is repeated the
  // same way.
  if (plan.Alpha >= 0) {
    const TComponentReader alpha(decoded.comps[plan.Alpha], reference);
    out.AddAlpha(255);
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
      const OPJ_INT32* row = alpha.RowAt(static_cast<uint32_t>(y));
      uint8_t* dst = out.AlphaRow(y);
      for (int x = 0; x < width; ++x) {
        dst[x] = alpha.At(row, x);
        opaque = opaque && dst[x] == 255;
      }
    }
    // A plane that is 255 everywhere adds nothing, so the image goes out without alpha.
    if (opaque) out.RemoveAlpha();
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

[[noreturn]] void ThrowOpjError(const TOpjContext& context, const char* fallback) {
  // Truncation wins over the library's message, because a failure after running past the end is
  // most likely caused by the cut.
  if (context.HitEnd) ThrowTruncated();
  throw TImageError(LibraryMessage("corrupt JPEG 2000 data", context.Message, fallback));
}

// The limits were checked on this file's own parse of SIZ; this makes sure OpenJPEG found the same
// image area and component count, so those checks hold for what it allocates.
void CheckDecodedHeader(const opj_image_t& image, const TSizHeader& siz) {
  if (image.numcomps != siz.Components.size() || image.x1 != siz.X1 || image.y1 != siz.Y1 ||
      image.x0 != siz.X0 || image.y0 != siz.Y0)
    throw TImageError("corrupt JPEG 2000 header");
}

// The order matters: parse and check the header, set up the codec and stream, read the header,
// compare it with SIZ, decode, then convert. The file must be fully valid, because strict mode
// turns a partial decode into a failure.
void ReadJpeg2000(TByteSource& source, TImage& image, TIOParams& params, OPJ_CODEC_FORMAT format) {
  TOpjContext context;
  // Input starts at the source's current position, not at the start of the whole buffer.
  context.Input = source.All().subspan(source.Position());
  const TJp2Layout layout = format == OPJ_CODEC_JP2 ? FindJp2Parts(context.Input)
                                                    : TJp2Layout{context.Input, 0};
  const TSizHeader siz = ParseSiz(layout.CodeStream);
  CheckSiz(siz, layout.PaletteChannels);
  // The pixel-to-byte ratio is measured against source.Size(), the whole source, not only the code
  // stream.
  CheckDeclaredPixels("JPEG 2000", siz.X1 - siz.X0, siz.Y1 - siz.Y0, source.Size(),
                      kJpeg2000PixelsPerByte);

  TOpjCodec codec(opj_create_decompress(format));
  if (!codec) throw TImageError("not enough memory to read the JPEG 2000 file");
  SilenceCodec(codec.get(), context);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) ThrowOpjError(context, "OpenJPEG could not set up the decoder");
  // A cut file is an error, not an image with missing parts.
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
  UseAllProcessors(codec.get(), uint64_t(siz.X1 - siz.X0) * (siz.Y1 - siz.Y0));

  // OPJ_TRUE makes this an input stream; the user data has no free function because context lives
  // on this stack frame.
  TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) throw TImageError("not enough memory to read the JPEG 2000 file");
  opj_stream_set_user_data(stream.get(), &context, nullptr);
  // Tells OpenJPEG how many bytes there are, so it knows where the input ends.
  opj_stream_set_user_data_length(stream.get(), context.Input.size());
  opj_stream_set_read_function(stream.get(), OnOpjRead);
  opj_stream_set_skip_function(stream.get(), OnOpjSkipInput);
  opj_stream_set_seek_function(stream.get(), OnOpjSeekInput);

  opj_image_t* rawImage = nullptr;
  // OpenJPEG may hand back an image even when reading the header fails, so it is wrapped for
  // destruction before the result is checked.
  const bool headerRead = opj_read_header(stream.get(), codec.get(), &rawImage);
  TOpjImage decoded(rawImage);
  if (!headerRead || !decoded) ThrowOpjError(context, "OpenJPEG could not read the header");
  // Must run before opj_decode, which is where the sample buffers are allocated.
  CheckDecodedHeader(*decoded, siz);
  if (!opj_decode(codec.get(), stream.get(), decoded.get()) ||
      !opj_end_decompress(codec.get(), stream.get()))
    ThrowOpjError(context, "OpenJPEG could not decode the image");
  // The component count is checked again after decoding, and this check holds whatever the decoder
  // did to the component list.
  if (decoded->numcomps == 0 || decoded->numcomps > kMaxComponents)
    throw TImageError("unsupported JPEG 2000 channel layout");

  // CIELab files carry OpenJPEG's own parameters in the profile's place, with length 0.
  const std::span<const uint8_t> icc =
      decoded->icc_profile_buf && decoded->icc_profile_len
          ? std::span<const uint8_t>(decoded->icc_profile_buf, decoded->icc_profile_len)
          : std::span<const uint8_t>();
  // A file that names its colours by a profile leaves OpenJPEG's colour space unknown; four
  // components with a CMYK profile are CMYK, not RGB and alpha.
  if (decoded->color_space == OPJ_CLRSPC_UNKNOWN && decoded->numcomps >= 4 &&
      IccColourSpace(icc) == TIccSpace::Cmyk)
    decoded->color_space = OPJ_CLRSPC_CMYK;
  const bool cmyk = decoded->color_space == OPJ_CLRSPC_CMYK;
  std::string profileProblem;
  const TToSrgb toSrgb = cmyk ? TToSrgb::FromProfile(icc, TSourcePixels::Cmyk8, &profileProblem) : TToSrgb();
  TImage out = ToTImage(*decoded, toSrgb);
  // The profile is passed on unchanged in params for every colour space. CMYK output keeps it as a
  // source profile, with any reason it could not be used, while grey output is converted to sRGB
  // instead.
  params.IccProfile.assign(icc.begin(), icc.end());
  if (cmyk)
    LeaveSourceProfile(params, profileProblem);
  else if (PlanChannels(*decoded).Colour.size() == 1)
    ConvertGreyToSrgb(out, params);
  image = std::move(out);
}

// The two readers differ only in the container: JP2 boxes are walked to find the code stream,
// while J2K input is the code stream itself.
void ReadJp2(TByteSource& source, TImage& image, TIOParams& params) {
  ReadJpeg2000(source, image, params, OPJ_CODEC_JP2);
}

void ReadJ2k(TByteSource& source, TImage& image, TIOParams& params) {
  ReadJpeg2000(source, image, params, OPJ_CODEC_J2K);
}

// ---------------------------------------------------------------------------------------------
// Writing

TOpjImage ToOpjImage(const TImage& image) {
  // Bit1 pixels become one 1-bit component, and every other format is written as three or four
  // 8-bit components.
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;
  // Rgb24 rows are assumed here, because WriteJpeg2000 widens only two-colour images that have
  // alpha.
  const uint32_t count = bilevel ? 1 : image.HasAlpha() ? 4 : 3;
  const uint32_t width = static_cast<uint32_t>(image.Width()), height = static_cast<uint32_t>(image.Height());
  opj_image_cmptparm_t parts[4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    parts[i].dx = parts[i].dy = 1;
    parts[i].w = width;
    parts[i].h = height;
    parts[i].prec = bilevel ? 1 : 8;
  }
  // The colour space tells readers how to interpret the components; alpha is marked on the fourth
  // component just below.
  TOpjImage out(opj_image_create(count, parts, bilevel ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!out) throw TImageError("not enough memory to write the JPEG 2000 file");
  // The image area is set to start at 0, 0, with each component covering width by height at no
  // subsampling.
  out->x1 = width;
  out->y1 = height;
  if (count == 4) out->comps[3].alpha = 1;

  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = image.Row(static_cast<int>(y));
    const size_t base = size_t(y) * width;
    if (bilevel) {
      // Unpacks bits most significant first, the same order ToTImage packs them in, so a Bit1
      // image survives a write and a read unchanged.
      for (uint32_t x = 0; x < width; ++x) out->comps[0].data[base + x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
      continue;
    }
    // Source bytes are blue, green, red, so component 0 gets red.
    for (uint32_t x = 0; x < width; ++x, src += 3) {
      out->comps[0].data[base + x] = src[2];
      out->comps[1].data[base + x] = src[1];
      out->comps[2].data[base + x] = src[0];
    }
    if (count == 4) {
      const uint8_t* alpha = image.AlphaRow(static_cast<int>(y));
      for (uint32_t x = 0; x < width; ++x) out->comps[3].data[base + x] = alpha[x];
    }
  }
  return out;
}

// Every resolution level halves the image; the smallest must keep at least one pixel.
int ResolutionsFor(const TImage& image) {
  // Example: for a 40 x 30 image, 30 shifted right by 1 to 4 stays above 0 but is 0 at 5, so 5
  // levels are used. A 1 x 1 image gets 1, and anything large stops at kLosslessResolutions.
  int levels = 1;
  while (levels < kLosslessResolutions && (std::min(image.Width(), image.Height()) >> levels) > 0) ++levels;
  return levels;
}

// The source image is never changed, and a copy is made only for the Bit1 image with alpha. Output
// goes straight to the sink through the callbacks, so a failed encode can leave bytes already
// written there.
void WriteJpeg2000(const TImage& source, TByteSink& sink, OPJ_CODEC_FORMAT format) {
  if (source.IsEmpty()) throw TImageError("cannot write an empty image");
  // A two-colour image with transparency goes out as RGBA: one layout fewer to get wrong.
  TImage widened;
  const TImage* image = &source;
  // A plain Bit1 image is written as 1-bit grey, and any image with alpha gets a fourth component.
  if (source.PixelFormat() == TPixelFormat::Bit1 && source.HasAlpha()) {
    widened = source;
    widened.ConvertTo24Bit();
    image = &widened;
  }
  TOpjImage opjImage = ToOpjImage(*image);

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // One quality layer with a rate of 0 and distortion allocation keeps every coded bit, so the
  // encoding is lossless.
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // lossless
  parameters.cp_disto_alloc = 1;
  parameters.irreversible = 0;
  // The component transform needs the first three components, so single-component images turn it
  // off.
  parameters.tcp_mct = opjImage->numcomps >= 3 ? 1 : 0;
  parameters.numresolution = ResolutionsFor(*image);

  // Declared before the codec, so the context outlives it and the stream.
  TOpjContext context;
  context.Sink = &sink;
  TOpjCodec codec(opj_create_compress(format));
  if (!codec) throw TImageError("not enough memory to write the JPEG 2000 file");
  SilenceCodec(codec.get(), context);
  // Uses the first error OpenJPEG reported when there is one, and a generic message otherwise.
  auto fail = [&]() -> void {
    throw TImageError(std::string("cannot write the JPEG 2000 file: ") +
                      (context.Message[0] ? context.Message : "encoder failure"));
  };
  if (!opj_setup_encoder(codec.get(), &parameters, opjImage.get())) fail();
  UseAllProcessors(codec.get(), uint64_t(image->Width()) * image->Height());

  // OPJ_FALSE makes this an output stream, fed by the write, skip and seek callbacks.
  TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) throw TImageError("not enough memory to write the JPEG 2000 file");
  opj_stream_set_user_data(stream.get(), &context, nullptr);
  opj_stream_set_write_function(stream.get(), OnOpjWrite);
  opj_stream_set_skip_function(stream.get(), OnOpjSkipOutput);
  opj_stream_set_seek_function(stream.get(), OnOpjSeekOutput);
  if (!opj_start_compress(codec.get(), opjImage.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    fail();
}

void WriteJp2(const TImage& image, const TIOParams&, TByteSink& sink) {
  WriteJpeg2000(image, sink, OPJ_CODEC_JP2);
}

void WriteJ2k(const TImage& image, const TIOParams&, TByteSink& sink) {
  WriteJpeg2000(image, sink, OPJ_CODEC_J2K);
}

// Only the signature is checked, and the box structure is left to FindJp2Parts; a prefix shorter
// than the signature never matches.
bool DetectJp2(std::span<const uint8_t> head) {
  return head.size() >= sizeof kJp2Signature && std::equal(std::begin(kJp2Signature), std::end(kJp2Signature), head.begin());
}

bool DetectJ2k(std::span<const uint8_t> head) {
  return head.size() >= sizeof kCodeStreamStart &&
         std::equal(std::begin(kCodeStreamStart), std::end(kCodeStreamStart), head.begin());
}

}  // namespace

// Each codec pairs a detector with its reader and writer. The same detection bytes are checked
// again when reading, in FindJp2Parts or ParseSiz.
const TCodec kJp2Codec{DetectJp2, ReadJp2, WriteJp2};
const TCodec kJ2kCodec{DetectJ2k, ReadJ2k, WriteJ2k};
