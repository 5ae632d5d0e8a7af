// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/FileTypes.h"

#include <stdexcept>

#include "common/FileUtil.h"
#include "imagelib/codecs/Codecs.h"

const std::vector<TFileType>& FileTypes() {
  // The table is built on the first call. Its row order is the order in which FileTypeBySignature
  // tries the detectors and OutputFileTypes lists the types. The Cur, Heic and Raw rows have
  // CanWrite false.
  static const std::vector<TFileType> table = {
      {TFileTypeId::Tiff, "TIFF", "TIFF Bitmap", {"tif", "tiff", "fax", "g3n", "g3f", "xif"}, true, true, &kTiffCodec},
      {TFileTypeId::Gif, "GIF", "CompuServe Bitmap", {"gif"}, true, true, &kGifCodec},
      {TFileTypeId::Jpeg, "JPEG", "JPEG Bitmap", {"jpg", "jpeg", "jpe", "jif"}, true, true, &kJpegCodec},
      {TFileTypeId::Pcx, "PCX", "PaintBrush", {"pcx"}, true, true, &kPcxCodec},
      {TFileTypeId::Bmp, "BMP", "Windows Bitmap", {"bmp", "dib", "rle"}, true, true, &kBmpCodec},
      {TFileTypeId::Ico, "ICO", "Windows Icon", {"ico"}, true, true, &kIcoCodec},
      {TFileTypeId::Png, "PNG", "Portable Network Graphics", {"png"}, true, true, &kPngCodec},
      {TFileTypeId::Tga, "TGA", "Targa Bitmap", {"tga", "targa", "vda", "icb", "vst", "pix"}, true, true, &kTgaCodec},
      {TFileTypeId::Pnm, "PNM", "Portable Pixmap, GrayMap, BitMap", {"pxm", "ppm", "pgm", "pbm"}, true, true, &kPnmCodec},
      {TFileTypeId::Wbmp, "WBMP", "Wireless Bitmap", {"wbmp"}, true, true, &kWbmpCodec},
      {TFileTypeId::Jp2, "JP2", "JPEG2000", {"jp2"}, true, true, &kJp2Codec},
      {TFileTypeId::J2k, "J2K", "JPEG2000 Code Stream", {"j2k", "jpc", "j2c"}, true, true, &kJ2kCodec},
      {TFileTypeId::Dcx, "DCX", "Multipage PCX", {"dcx"}, true, true, &kDcxCodec},
      {TFileTypeId::Psd, "PSD", "Photoshop PSD", {"psd"}, true, true, &kPsdCodec},
      {TFileTypeId::Webp, "WebP", "WebP Image", {"webp"}, true, true, &kWebpCodec},
      {TFileTypeId::Avif, "AVIF", "AV1 Image File", {"avif"}, true, true, &kAvifCodec},
      {TFileTypeId::Jxl, "JXL", "JPEG XL", {"jxl"}, true, true, &kJxlCodec},
      {TFileTypeId::Cur, "CUR", "Windows Cursor", {"cur"}, true, false, &kCurCodec},
      {TFileTypeId::Heic, "HEIC", "HEIF Image", {"heic", "heif", "hif"}, true, false, &kHeicCodec},
      {TFileTypeId::Raw, "RAW", "Camera RAW",
       {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "rw2", "raf", "pef",
        "srw", "x3f", "3fr", "erf", "kdc", "dcr", "mrw", "mos", "iiq", "rwl"},
       true, false, &kRawCodec},
  };
  return table;
}

const TFileType& FileTypeOf(TFileTypeId id) {
  // This is a linear search. None matches no row, so it throws.
  for (const auto& type : FileTypes())
    if (type.Id == id) return type;
  throw std::out_of_range("no such file type");
}

const TFileType* FileTypeByExtension(std::string_view ext) {
  // The table holds lower case, so the extension is lowered first: "JPG" becomes "jpg" and finds
  // the JPEG row. If two rows shared an extension, the earlier row would win.
  const std::string lower = AsciiLower(std::string(ext));
  for (const auto& type : FileTypes())
    for (auto e : type.Extensions)
      if (e == lower) return &type;
  return nullptr;
}

const TFileType* FileTypeBySignature(std::span<const uint8_t> head) {
  // Each detector sees at most kSignatureBytes bytes. The first row whose codec has a Detect that
  // accepts them wins, so table order decides between detectors that both match.
  if (head.size() > kSignatureBytes) head = head.first(kSignatureBytes);
  for (const auto& type : FileTypes())
    if (type.Codec->Detect && type.Codec->Detect(head)) return &type;
  return nullptr;
}

std::vector<const TFileType*> OutputFileTypes() {
  std::vector<const TFileType*> out;
  // Only the CanRead and CanWrite flags are tested here, not the codec's function pointers.
  for (const auto& type : FileTypes())
    if (type.CanRead && type.CanWrite) out.push_back(&type);
  return out;
}

std::string FileTypeEntryText(const TFileType& type) {
  std::string text = ".";
  // front() needs at least one extension; every row in the table has one.
  text += type.Extensions.front();
  text += ' ';
  text += type.Name;
  text += " (";
  for (size_t i = 0; i < type.Extensions.size(); ++i) {
    if (i) text += ';';
    // This is an ASCII upper-casing: "jpg" becomes "JPG", giving ".jpg JPEG Bitmap
    // (JPG;JPEG;JPE;JIF)" for the JPEG row.
    for (char c : type.Extensions[i]) text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  text += ')';
  return text;
}

std::string_view FileTypeShortName(TFileTypeId id) {
  // None is answered here because FileTypeOf would throw for it.
  return id == TFileTypeId::None ? "none" : FileTypeOf(id).ShortName;
}
