// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/ImageFile.h"

#include <utility>

#include "common/FileUtil.h"
#include "imagelib/ByteStream.h"
#include "imagelib/ColourProfile.h"
#include "imagelib/Metadata.h"

namespace {

std::string NotSupported(const TFileType& type) {
  return std::string(type.ShortName) + " files are not supported yet";
}

// The codecs of these types hand their EXIF and XMP to ReadMetadataBlocks themselves. Exiv2
// opens AVIF and HEIC files as QuickTime movies, and what it makes of a movie would replace what
// the codec read.
bool CodecReadsMetadata(TFileTypeId type) {
  return type == TFileTypeId::Avif || type == TFileTypeId::Heic || type == TFileTypeId::Jxl;
}

const TFileType& TypeToRead(std::span<const uint8_t> bytes, std::string_view typeHint) {
  if (bytes.empty()) throw TImageError("the file is empty", TImageProblem::UnknownType);
  if (const TFileType* type = FileTypeBySignature(bytes)) {
    // Most camera RAW formats are TIFF files whose first directory holds a small preview: read
    // as RAW when their name or their own signature says so, they give the photo itself.
    if (type->Id == TFileTypeId::Tiff) {
      const TFileType& raw = FileTypeOf(TFileTypeId::Raw);
      const std::span<const uint8_t> head =
          bytes.first(bytes.size() < kSignatureBytes ? bytes.size() : kSignatureBytes);
      if (FileTypeByExtension(typeHint) == &raw || raw.Codec->Detect(head)) return raw;
    }
    return *type;
  }
  if (!typeHint.empty())
    if (const TFileType* type = FileTypeByExtension(typeHint)) return *type;
  throw TImageError("not an image file of a known type", TImageProblem::UnknownType);
}

bool KeepsOrientationInExif(TFileTypeId type) {
  return type == TFileTypeId::Jpeg || type == TFileTypeId::Tiff || type == TFileTypeId::Webp;
}

}  // namespace

void DecodeImage(std::span<const uint8_t> bytes, std::string_view typeHint, TImage& image,
                 TIOParams& params) {
  const TFileType& type = TypeToRead(bytes, typeHint);
  if (!type.CanRead) throw TImageError(std::string(type.ShortName) + " files cannot be read");
  if (!type.HasReader()) throw TImageError(NotSupported(type));

  TImage newImage;
  TIOParams newParams;
  newParams.SourceType = type.Id;
  TByteSource source(bytes);
  // A codec that can turn the rows as it decodes them gets the orientation the file names.
  const int turned = type.Id == TFileTypeId::Jpeg && type.Codec->ReadUpright
                         ? JpegOrientationHint(bytes)
                         : 1;
  if (turned != 1) type.Codec->ReadUpright(source, newImage, newParams, turned);
  else type.Codec->Read(source, newImage, newParams);
  if (newImage.IsEmpty()) throw TImageError("the file holds no image");
  DropUnfitProfile(newImage, newParams);

  const int named = CodecReadsMetadata(type.Id) ? 1 : ReadMetadata(bytes, newParams);
  const int orientation = KeepsOrientationInExif(type.Id) && named >= 2 && named <= 8 ? named : 1;
  if (orientation != turned) {
    // The metadata says otherwise than the quick look (damaged EXIF that the metadata library
    // leaves out): the stored rows once more, turned as it says.
    if (turned != 1) {
      TIOParams again;
      TByteSource sourceAgain(bytes);
      type.Codec->Read(sourceAgain, newImage, again);
    }
    newImage.ApplyOrientation(orientation);
  }
  if (orientation >= 5 && orientation <= 8) std::swap(newParams.DpiX, newParams.DpiY);

  image = std::move(newImage);
  params = std::move(newParams);
}

std::vector<uint8_t> EncodeImage(TFileTypeId typeId, const TImage& image,
                                 const TIOParams& params) {
  const TFileType& type = FileTypeOf(typeId);
  if (!type.CanWrite) throw TImageError(std::string(type.ShortName) + " files cannot be written");
  if (!type.HasWriter()) throw TImageError(NotSupported(type));
  if (image.IsEmpty()) throw TImageError("there is no image to save");

  // A profile for other colours than the pixels written would make colour-managed viewers
  // show them wrongly; every writer gets only a fitting one.
  const TIOParams* toWrite = &params;
  TIOParams withoutProfile;
  if (!params.IccProfile.empty() && !ProfileFitsPixels(params.IccProfile, image)) {
    withoutProfile = params;
    withoutProfile.IccProfile.clear();
    toWrite = &withoutProfile;
  }

  TByteSink sink;
  type.Codec->Write(image, *toWrite, sink);
  std::vector<uint8_t> bytes = sink.TakeBytes();
  WriteMetadata(bytes, typeId, *toWrite, image);
  return bytes;
}

void LoadImageFile(const std::string& path, TImage& image, TIOParams& params) {
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, kMaxImageFileBytes);
    DecodeImage(bytes, LowerExtensionOf(path), image, params);
  } catch (const TFileError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw TImageError(FileNameOf(path) + ": not enough memory to load the image",
                      TImageProblem::NoMemory);
  } catch (const TImageError& e) {
    throw TImageError(FileNameOf(path) + ": " + e.what(), e);
  } catch (const std::exception& e) {
    throw TImageError(FileNameOf(path) + ": " + e.what());
  }
}

void SaveImageFile(const std::string& path, const TImage& image, const TIOParams& params) {
  const std::string ext = LowerExtensionOf(path);
  const TFileType* type = FileTypeByExtension(ext);
  if (!type || !type->CanWrite)
    throw TImageError(FileNameOf(path) + ": cannot write files of type \"" +
                      (ext.empty() ? std::string("(no extension)") : "." + ext) + "\"");
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeImage(type->Id, image, params);
  } catch (const std::bad_alloc&) {
    throw TImageError(FileNameOf(path) + ": not enough memory to save the image",
                      TImageProblem::NoMemory);
  } catch (const std::exception& e) {
    throw TImageError(FileNameOf(path) + ": " + e.what());
  }
  AtomicWriteFile(path, bytes);
}
