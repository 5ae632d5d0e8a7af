// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The table of file types: one row per type in a fixed order. The save path and the batch
// dialog's list of output types are both derived from it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TImage;
class TIOParams;
class TByteSource;
class TByteSink;

enum class TFileTypeId {
  None = -1,
  Tiff,
  Gif,
  Jpeg,
  Pcx,
  Bmp,
  Ico,
  Png,
  Tga,
  Pnm,
  Wbmp,
  Jp2,
  J2k,
  Dcx,
  Psd,
  Webp,
  Avif,
  Jxl,
  Cur,   // read only
  Heic,  // read only
  Raw,   // read only: camera RAW, developed by LibRaw
};

// What a codec offers. Detect looks at the first bytes of a file (at most kSignatureBytes;
// fewer when the file is shorter). Read fills the image and the parameters the format
// carries (quality, resolution, ICC profile); the file layer adds EXIF, IPTC and XMP. Write
// encodes the image with the parameters the format can hold.
// ReadUpright, where a codec has it, reads the image already turned upright from an EXIF
// orientation (1-8), so that a turned photo is never held twice.
struct TCodec {
  bool (*Detect)(std::span<const uint8_t> head) = nullptr;
  void (*Read)(TByteSource& source, TImage& image, TIOParams& params) = nullptr;
  void (*Write)(const TImage& image, const TIOParams& params, TByteSink& sink) = nullptr;
  void (*ReadUpright)(TByteSource& source, TImage& image, TIOParams& params,
                      int orientation) = nullptr;
};

inline constexpr size_t kSignatureBytes = 64;

struct TFileType {
  TFileTypeId Id;
  std::string_view ShortName;                     // "TIFF", used in messages and tool output
  std::string_view Name;                          // "TIFF Bitmap"
  std::vector<std::string_view> Extensions;       // lower case, first one is the main one
  bool CanRead;
  bool CanWrite;
  const TCodec* Codec;                            // never nullptr

  bool HasReader() const { return CanRead && Codec->Read; }
  bool HasWriter() const { return CanWrite && Codec->Write; }
};

// All rows, in the fixed order.
const std::vector<TFileType>& FileTypes();

// The row of a type. Throws std::out_of_range for None.
const TFileType& FileTypeOf(TFileTypeId id);

// The row whose extensions contain ext (without dot, any case), or nullptr.
const TFileType* FileTypeByExtension(std::string_view ext);

// The row whose codec recognises the bytes, or nullptr.
const TFileType* FileTypeBySignature(std::span<const uint8_t> head);

// The rows that can be both read and written, in table order: the batch output types.
std::vector<const TFileType*> OutputFileTypes();

// ".tif TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F;XIF)"
std::string FileTypeEntryText(const TFileType& type);

// The row's short name, "none" for None.
std::string_view FileTypeShortName(TFileTypeId id);
