// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Camera RAW through LibRaw (the thread-safe libraw_r), read only: the sensor's data developed
// as a photographer's first look at it, into 8-bit sRGB. Each read has a LibRaw object of its
// own, so a batch reads several files at once. LibRaw is opened on the first RAW file and
// called through its C interface, the one a library opened by name can offer.
//
// The development, the same as dcraw_emu -w -o 1 -q 2 (bench/RawBench.cpp compares the two):
// - the camera's white balance as shot; where the file names none, LibRaw's default, its
//   daylight balance for the camera (what dcraw_emu does without -w), with a warning;
// - the camera's colour matrix into sRGB primaries, the picture brightened so that 1 % of it
//   is white (LibRaw's auto brightness), and LibRaw's default tone curve: the BT.709 curve,
//   power 0.45 with a linear toe of slope 4.5 (sRGB's own curve is a little brighter in the
//   shadows and mid-tones). The pixels are taken as sRGB, so no profile is kept;
// - the camera's flip: the picture comes out upright, and the caller leaves the EXIF
//   orientation alone for this type.
// EXIF, IPTC and XMP of TIFF-based RAWs are the file layer's: Exiv2 reads them from the file.

#include <libraw/libraw.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/LazyLibrary.h"
#include "imagelib/ReadLimits.h"
#include "imagelib/codecs/Codecs.h"

namespace {

TLazyLibrary kRawLibrary("RAW", VANTORIA_RAW_SONAME);

}  // namespace

// clang-format off
#define libraw_close VANTORIA_LAZY(kRawLibrary, libraw_close)
#define libraw_dcraw_process VANTORIA_LAZY(kRawLibrary, libraw_dcraw_process)
#define libraw_init VANTORIA_LAZY(kRawLibrary, libraw_init)
#define libraw_open_buffer VANTORIA_LAZY(kRawLibrary, libraw_open_buffer)
#define libraw_set_dataerror_handler VANTORIA_LAZY(kRawLibrary, libraw_set_dataerror_handler)
#define libraw_set_memerror_handler VANTORIA_LAZY(kRawLibrary, libraw_set_memerror_handler)
#define libraw_strerror VANTORIA_LAZY(kRawLibrary, libraw_strerror)
#define libraw_unpack VANTORIA_LAZY(kRawLibrary, libraw_unpack)
// clang-format on

namespace {

// The demosaicking, chosen for batches (bench/RawBench.cpp: a 24-megapixel DNG, each method
// by dcraw_emu, PSNR against the same scene written in full colour, so without demosaicking).
// PPG took 0.55 to 0.85 of the time of AHD, LibRaw's default, over four runs on a busy
// machine, and came within half a dB of it (above it on smooth content, below on a
// fabric-like stripe pattern). Linear was no faster than PPG but 3.5 dB worse along edges;
// VNG, DCB and AAHD were slower than AHD without being better; DHT was the best by far on
// edges (5 dB over AHD) but took 1.7 to 2.5 times AHD's time, two to three times PPG's. A
// batch marks photos to be shown and sent on: PPG.
constexpr int kDemosaic = 2;  // PPG

// What LibRaw may take for a file's raw samples. The largest sensors sold (150 megapixels)
// need 300 MB at 16 bits a sample; 1 GB leaves room for three- and four-colour layouts
// (Foveon, pixel shift) and keeps a header that declares a monster from costing more.
// Fuzzing builds, with their smaller pixel limit, get less.
constexpr uint64_t kMaxRawMegabytes =
    std::min<uint64_t>(1024, std::max<uint64_t>(64, kMaxImagePixels * 8 / (1024 * 1024)));

// Raw data packs a sample into 8 to 16 bits; the entropy coders (lossless JPEG, Nikon's and
// Fuji's Huffman codes, CR3's adaptive Golomb codes with runs of zeros) and the deflate and
// lossy-JPEG kinds of DNG do far better on a flat picture, a black frame above all. 1024
// samples a byte lets every real file in, and keeps out a header that declares tens of
// megapixels over a few kilobytes.
constexpr double kRawPixelsPerByte = 1024;

bool At(std::span<const uint8_t> head, size_t offset, std::string_view text) {
  return head.size() >= offset + text.size() &&
         std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
}

// The RAW formats with signatures of their own. DNG, NEF, ARW, PEF, SRW and others are plain
// TIFF files: the file layer sends those here by their extension.
bool DetectRaw(std::span<const uint8_t> head) {
  using namespace std::string_view_literals;
  return (At(head, 0, "II*\0"sv) && At(head, 8, "CR"sv)) ||               // Canon CR2
         At(head, 0, "IIRO"sv) || At(head, 0, "IIRS"sv) || At(head, 0, "MMOR"sv) ||  // ORF
         At(head, 0, "IIU\0"sv) ||                                        // Panasonic RW2
         At(head, 4, "ftypcrx "sv) ||                                     // Canon CR3
         At(head, 0, "FUJIFILM"sv) ||                                     // Fujifilm RAF
         At(head, 0, "\0MRM"sv) ||                                        // Minolta MRW
         At(head, 0, "FOVb"sv) ||                                         // Sigma X3F
         ((At(head, 0, "II"sv) || At(head, 0, "MM"sv)) && At(head, 6, "HEAPCCDR"sv));  // CRW
}

// What LibRaw told its callbacks, which by default print to the standard error.
struct TRawTrouble {
  bool EndOfData = false;
  int DamagedPlaces = 0;
  bool OutOfMemory = false;
};

void NoteDataError(void* data, const char* /*file*/, const int offset) {
  auto* trouble = static_cast<TRawTrouble*>(data);
  if (offset < 0) trouble->EndOfData = true;
  else ++trouble->DamagedPlaces;
}

void NoteMemoryError(void* data, const char* /*file*/, const char* /*where*/) {
  static_cast<TRawTrouble*>(data)->OutOfMemory = true;
}

[[noreturn]] void ThrowLibRawError(int code, const TRawTrouble& trouble) {
  const std::string what = libraw_strerror(code);
  if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_MEMPOOL_OVERFLOW || trouble.OutOfMemory)
    throw TImageError("not enough memory to read the RAW file", TImageProblem::NoMemory);
  if (trouble.EndOfData) throw TImageError("the RAW file is truncated");
  switch (code) {
    case LIBRAW_FILE_UNSUPPORTED:
      throw TImageError("not a camera RAW file that LibRaw can read (" + what + ")");
    case LIBRAW_TOO_BIG:
      throw TImageError("the RAW file's picture needs more than the " +
                        std::to_string(kMaxRawMegabytes) + " MB allowed for its raw data",
                        TImageProblem::TooLarge);
    default:
      throw TImageError("corrupt RAW data: " + what);
  }
}

class TTiffReader {
public:
  explicit TTiffReader(std::span<const uint8_t> bytes) : Bytes(bytes), Little(bytes[0] == 'I') {}
  uint32_t U16(uint64_t at) const {
    const uint8_t* p = Bytes.data() + at;
    return Little ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
  }
  uint32_t U32(uint64_t at) const {
    const uint8_t* p = Bytes.data() + at;
    return Little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24
                  : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  }
  // The i-th number of a SHORT or LONG array whose bytes lie within the file.
  uint32_t Number(uint32_t type, uint64_t at, uint64_t i) const {
    return type == 3 ? U16(at + 2 * i) : U32(at + 4 * i);
  }

private:
  std::span<const uint8_t> Bytes;
  bool Little;
};

uint64_t TiffTypeSize(uint32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text, undefined
    case 3: case 8: return 2;                   // shorts
    case 4: case 9: case 11: case 13: return 4; // longs, float, IFD
    case 5: case 10: case 12: return 8;         // rationals, double
    default: return 0;
  }
}

[[noreturn]] void ThrowTruncated() { throw TImageError("the RAW file is truncated"); }

// LibRaw takes a TIFF cut inside its first directory for no RAW at all, and reads a DNG cut
// inside a tag's values or its strips with zeros for the missing bytes; told apart here, the
// user learns that the file is incomplete. Other TIFF-based RAWs keep their own quirks in
// the first directory (previews, makers' pointers): only the directory itself is checked.
void CheckTiffStructure(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) ThrowTruncated();
  if (!(At(bytes, 0, "II") || At(bytes, 0, "MM"))) return;
  const TTiffReader tiff(bytes);
  // TIFF's 42, Olympus' "RO"/"RS"/"OR" and Panasonic's "U": the same header otherwise.
  const uint32_t magic = tiff.U16(2);
  if (magic != 42 && magic != 0x4f52 && magic != 0x5352 && magic != 0x0055) return;
  const uint64_t ifd = tiff.U32(4);
  if (ifd + 2 > bytes.size()) ThrowTruncated();
  const uint64_t entries = tiff.U16(ifd);
  if (ifd + 2 + 12 * entries > bytes.size()) ThrowTruncated();

  bool dng = false;
  bool cut = false;
  struct TArray {
    uint32_t Type = 0;
    uint64_t Count = 0;
    uint64_t At = 0;
  } offsets[2], counts[2];  // strips, tiles
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t entry = ifd + 2 + 12 * i;
    const uint32_t tag = tiff.U16(entry), type = tiff.U16(entry + 2);
    const uint64_t count = tiff.U32(entry + 4);
    const uint64_t size = count * TiffTypeSize(type);
    const uint64_t at = size <= 4 ? entry + 8 : tiff.U32(entry + 8);
    if (at + size > bytes.size()) {
      cut = true;
      continue;
    }
    dng = dng || tag == 0xc612;  // DNGVersion
    const TArray array{type, count, at};
    if (type != 3 && type != 4) continue;
    if (tag == 273) offsets[0] = array;
    if (tag == 279) counts[0] = array;
    if (tag == 324) offsets[1] = array;
    if (tag == 325) counts[1] = array;
  }
  if (!dng) return;
  if (cut) ThrowTruncated();
  for (int kind = 0; kind < 2; ++kind) {
    const uint64_t n = std::min(offsets[kind].Count, counts[kind].Count);
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t start = tiff.Number(offsets[kind].Type, offsets[kind].At, i);
      if (start + tiff.Number(counts[kind].Type, counts[kind].At, i) > bytes.size()) ThrowTruncated();
    }
  }
}

struct TRawClose {
  void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};

// LibRaw's C interface has no call that writes the developed picture into rows of the caller's;
// it would hand out a copy of its own, a second picture's worth of fresh memory. Its class does:
// the two member functions are called by their exported names, with the object the C
// interface's data belongs to (its parent_class) as the object.
using TGetMemImageFormat = void (*)(const void* raw, int* width, int* height, int* colors,
                                    int* bits);
using TCopyMemImage = int (*)(void* raw, void* rows, int stride, int bgr);

// The developed picture into ours, upright: LibRaw's own writer of it turns it by the flip.
TImage DevelopedImage(libraw_data_t* raw, const TRawTrouble& trouble) {
  static const auto getFormat = reinterpret_cast<TGetMemImageFormat>(
      kRawLibrary.Symbol("_ZNK6LibRaw20get_mem_image_formatEPiS0_S0_S0_"));
  static const auto copyImage =
      reinterpret_cast<TCopyMemImage>(kRawLibrary.Symbol("_ZN6LibRaw14copy_mem_imageEPvii"));
  void* const object = raw->parent_class;
  int width = 0, height = 0, colors = 0, bits = 0;
  getFormat(object, &width, &height, &colors, &bits);
  if (bits != 8 || (colors != 3 && colors != 1))
    throw TImageError("corrupt RAW data: LibRaw developed " + std::to_string(colors) +
                      " channels of " + std::to_string(bits) + " bits");
  CheckImageSize("RAW", width, height);
  TImage out = TImage::Unfilled(width, height);
  int status = LIBRAW_SUCCESS;
  if (colors == 3) {
    // Our rows are packed BGR, as LibRaw writes them on request: no copy.
    status = copyImage(object, out.Row(0), static_cast<int>(out.Stride()), 1);
  } else {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(height));
    status = copyImage(object, grey.data(), width, 0);
    if (status == LIBRAW_SUCCESS) {
      const uint8_t* src = grey.data();
      for (int y = 0; y < height; ++y) {
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < width; ++x, ++src, dst += 3) dst[0] = dst[1] = dst[2] = *src;
      }
    }
  }
  if (status != LIBRAW_SUCCESS) ThrowLibRawError(status, trouble);
  return out;
}

void ReadRaw(TByteSource& source, TImage& image, TIOParams& params) {
  const std::span<const uint8_t> bytes = source.All();
  if (bytes.empty()) throw TImageError("the RAW file is empty");
  CheckTiffStructure(bytes);

  TRawTrouble trouble;
  // Several hundred kilobytes of tables: not for the stack of a batch's worker thread.
  const std::unique_ptr<libraw_data_t, TRawClose> owner(libraw_init(LIBRAW_OPTIONS_NONE));
  if (!owner) throw TImageError("not enough memory to read the RAW file", TImageProblem::NoMemory);
  libraw_data_t* const raw = owner.get();
  libraw_set_dataerror_handler(raw, NoteDataError, &trouble);
  libraw_set_memerror_handler(raw, NoteMemoryError, &trouble);
  libraw_output_params_t& options = raw->params;
  options.use_camera_wb = 1;
  options.output_color = 1;  // sRGB
  options.output_bps = 8;
  options.user_qual = kDemosaic;
  options.max_raw_memory_mb = static_cast<unsigned>(kMaxRawMegabytes);

  // LibRaw only reads the buffer; its interface wants it writable all the same.
  int status = libraw_open_buffer(raw, const_cast<uint8_t*>(bytes.data()), bytes.size());
  if (status != LIBRAW_SUCCESS) ThrowLibRawError(status, trouble);
  // Asked for the camera's balance where the file names none, LibRaw would balance on the
  // picture's average, which shifts with what was photographed; its daylight balance for the
  // camera (from its colour matrix) is the same for every shot.
  const float* cameraBalance = raw->color.cam_mul;
  if (raw->idata.colors > 1 &&
      !(cameraBalance[0] > 0 && cameraBalance[1] > 0 && cameraBalance[2] > 0)) {
    options.use_camera_wb = 0;
    params.Warnings.push_back("the RAW file names no camera white balance; LibRaw's daylight "
                              "balance for the camera was used");
  }
  const libraw_image_sizes_t& sizes = raw->sizes;
  CheckImageSize("RAW", sizes.width, sizes.height);
  CheckImageSize("RAW", sizes.raw_width, sizes.raw_height);
  CheckDeclaredPixels("RAW", sizes.raw_width, sizes.raw_height, bytes.size(), kRawPixelsPerByte);

  status = libraw_unpack(raw);
  if (status != LIBRAW_SUCCESS) ThrowLibRawError(status, trouble);
  status = libraw_dcraw_process(raw);
  if (status != LIBRAW_SUCCESS) ThrowLibRawError(status, trouble);
  TImage out = DevelopedImage(raw, trouble);

  if (raw->process_warnings & LIBRAW_WARN_BAD_CAMERA_WB)
    params.Warnings.push_back("the RAW file's camera white balance is unusable; LibRaw's "
                              "daylight balance for the camera was used");
  // LibRaw tells its callback of the first damaged place it meets.
  if (trouble.DamagedPlaces > 0)
    params.Warnings.push_back("the RAW file's data is damaged in places; the picture may show it");
  image = std::move(out);
}

}  // namespace

const TCodec kRawCodec{DetectRaw, ReadRaw, nullptr};
