#include "imagelib/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/TextCodec.h"
#include "imagelib/Image.h"

namespace {

// Exiv2's XMP toolkit keeps global state: it must be set up once before any thread parses
// XMP, and it needs a lock so that loads on several threads do not trample each other.
void LockXmpToolkit(void* mutex, bool lock) {
  auto* m = static_cast<std::mutex*>(mutex);
  if (lock)
    m->lock();
  else
    m->unlock();
}

void InitExiv2() {
  static std::mutex xmpMutex;
  static const bool initialised = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpMutex);
  }();
  (void)initialised;
}

const char* const kCopyrightKey = "Exif.Image.Copyright";
const char* const kSoftwareKey = "Exif.Image.Software";
const char* const kXPCommentKey = "Exif.Image.XPComment";
const char* const kOrientationKey = "Exif.Image.Orientation";
const char* const kXmpOrientationKey = "Xmp.tiff.Orientation";
const char* const kPixelXKey = "Exif.Photo.PixelXDimension";
const char* const kPixelYKey = "Exif.Photo.PixelYDimension";

// IFD0 tags of a TIFF file that describe its own pixel data (layout and colours), or hold XMP, IPTC, the ICC
// profile and Photoshop data that travel separately. Carried into another file they would
// describe pixels that are not there.
bool IsLayoutTag(uint16_t tag) {
  switch (tag) {
    case 0x00fe:  // NewSubfileType
    case 0x00ff:  // SubfileType
    case 0x0100:  // ImageWidth
    case 0x0101:  // ImageLength
    case 0x0102:  // BitsPerSample
    case 0x0103:  // Compression
    case 0x0106:  // PhotometricInterpretation
    case 0x0107:  // Threshholding
    case 0x0108:  // CellWidth
    case 0x0109:  // CellLength
    case 0x010a:  // FillOrder
    case 0x0111:  // StripOffsets
    case 0x0115:  // SamplesPerPixel
    case 0x0116:  // RowsPerStrip
    case 0x0117:  // StripByteCounts
    case 0x0118:  // MinSampleValue
    case 0x0119:  // MaxSampleValue
    case 0x011c:  // PlanarConfiguration
    case 0x0120:  // FreeOffsets
    case 0x0121:  // FreeByteCounts
    case 0x0122:  // GrayResponseUnit
    case 0x0123:  // GrayResponseCurve
    case 0x0124:  // T4Options
    case 0x0125:  // T6Options
    case 0x0129:  // PageNumber
    case 0x012d:  // TransferFunction
    case 0x013d:  // Predictor
    case 0x013e:  // WhitePoint
    case 0x013f:  // PrimaryChromaticities
    case 0x0140:  // ColorMap
    case 0x0141:  // HalftoneHints
    case 0x0142:  // TileWidth
    case 0x0143:  // TileLength
    case 0x0144:  // TileOffsets
    case 0x0145:  // TileByteCounts
    case 0x014a:  // SubIFDs
    case 0x014c:  // InkSet
    case 0x014d:  // InkNames
    case 0x014e:  // NumberOfInks
    case 0x0150:  // DotRange
    case 0x0152:  // ExtraSamples
    case 0x0153:  // SampleFormat
    case 0x0154:  // SMinSampleValue
    case 0x0155:  // SMaxSampleValue
    case 0x0156:  // TransferRange
    case 0x0157:  // ClipPath
    case 0x0158:  // XClipPathUnits
    case 0x0159:  // YClipPathUnits
    case 0x015a:  // Indexed
    case 0x015b:  // JPEGTables
    case 0x015f:  // OPIProxy
    case 0x0190:  // GlobalParametersIFD
    case 0x01b1:  // Decode
    case 0x01b2:  // DefaultImageColor
    case 0x0200:  // JPEGProc
    case 0x0201:  // JPEGInterchangeFormat
    case 0x0202:  // JPEGInterchangeFormatLength
    case 0x0203:  // JPEGRestartInterval
    case 0x0205:  // JPEGLosslessPredictors
    case 0x0206:  // JPEGPointTransforms
    case 0x0207:  // JPEGQTables
    case 0x0208:  // JPEGDCTables
    case 0x0209:  // JPEGACTables
    case 0x0211:  // YCbCrCoefficients
    case 0x0212:  // YCbCrSubSampling
    case 0x0213:  // YCbCrPositioning
    case 0x0214:  // ReferenceBlackWhite
    case 0x02bc:  // XMLPacket
    case 0x83bb:  // IPTCNAA
    case 0x8649:  // ImageResources
    case 0x8773:  // InterColorProfile
    case 0x935c:  // ImageSourceData
      return true;
    default:
      // The DNG tags: a TIFF carrying DNGVersion turns into a raw file for other readers.
      return tag >= 0xc612 && tag <= 0xcfff;
  }
}

// Directories of a TIFF other than IFD0: further pages, reduced images and their own
// sub-directories. They hold pixels of their own, not facts about the photograph.
bool IsOtherImageGroup(const std::string& group) {
  return group == "Thumbnail" || group.starts_with("SubImage") ||
         group.starts_with("SubThumb") || group == "Image2" || group == "Image3";
}

bool IsTiffStructure(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Image") return IsLayoutTag(datum.tag());
  return IsOtherImageGroup(group);
}

bool IsResolutionTag(const Exiv2::Exifdatum& datum) {
  const uint16_t tag = datum.tag();
  return datum.groupName() == "Image" && (tag == 0x011a || tag == 0x011b || tag == 0x0128);
}

std::string RawBytes(const Exiv2::Exifdatum& datum) {
  const long size = datum.size();
  if (size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  const long got = datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
  bytes.resize(static_cast<size_t>(std::max(0L, std::min(got, size))));
  return bytes;
}

// An ASCII tag as UTF-8 text, without its terminator.
std::string ReadTextTag(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return {};
  std::string text;
  switch (it->typeId()) {
    case Exiv2::asciiString:
    case Exiv2::undefined:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte:
      text = RawBytes(*it);
      break;
    default:
      text = it->toString();
      break;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Cameras and older programs write ASCII tags in the local 8-bit code page; text that is
  // not UTF-8 is taken as Windows-1252, the superset of Latin-1 they nearly always mean.
  return DecodeTextBytes(text);
}

// XPComment holds UTF-16LE code units, ended by a zero unit.
std::string ReadXPComment(const Exiv2::ExifData& exif) {
  const auto it = exif.findKey(Exiv2::ExifKey(kXPCommentKey));
  if (it == exif.end()) return {};
  const std::string bytes = RawBytes(*it);
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return Utf16ToUtf8(text);
}

int ReadOrientation(const Exiv2::ExifData& exif) {
  const auto it = exif.findKey(Exiv2::ExifKey(kOrientationKey));
  if (it == exif.end() || it->count() == 0) return 1;
  const long value = it->toLong(0);
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool IsTiffBased(int imageType) {
  return imageType == Exiv2::ImageType::tiff || imageType == Exiv2::ImageType::cr2 ||
         imageType == Exiv2::ImageType::orf || imageType == Exiv2::ImageType::rw2;
}

void EraseKey(Exiv2::ExifData& exif, const char* key) {
  const Exiv2::ExifKey exifKey(key);
  for (auto it = exif.findKey(exifKey); it != exif.end(); it = exif.findKey(exifKey))
    exif.erase(it);
}

void SetTextTag(Exiv2::ExifData& exif, const char* key, const std::string& text) {
  EraseKey(exif, key);
  if (text.empty()) return;
  Exiv2::AsciiValue value;
  value.read(text);
  exif.add(Exiv2::ExifKey(key), &value);
}

void SetXPComment(Exiv2::ExifData& exif, const std::string& text) {
  EraseKey(exif, kXPCommentKey);
  if (text.empty()) return;
  const std::u16string wide = Utf8ToUtf16(text);
  std::vector<Exiv2::byte> bytes;
  bytes.reserve(wide.size() * 2 + 2);
  for (const char16_t unit : wide) {
    bytes.push_back(static_cast<Exiv2::byte>(unit & 0xff));
    bytes.push_back(static_cast<Exiv2::byte>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  Exiv2::DataValue value(Exiv2::unsignedByte);
  value.read(bytes.data(), static_cast<long>(bytes.size()), Exiv2::littleEndian);
  exif.add(Exiv2::ExifKey(kXPCommentKey), &value);
}

void SetIfPresent(Exiv2::ExifData& exif, const char* key, uint32_t number) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return;
  if (it->typeId() == Exiv2::unsignedShort && number <= 0xffff)
    it->setValue(std::to_string(number));
  else
    *it = number;
}

// The EXIF the new file gets: the loaded block with the members on top. The pixels written
// are already upright and may have a new size, so the tags saying otherwise are corrected.
Exiv2::ExifData ExifToWrite(const TIOParams& params, int width, int height) {
  Exiv2::ExifData exif;
  if (!params.ExifBlock.empty()) {
    if (params.ExifBlock.size() > static_cast<size_t>(UINT32_MAX))
      throw TImageError("cannot write the metadata: the EXIF block is too large");
    Exiv2::ExifParser::decode(exif, params.ExifBlock.data(),
                              static_cast<uint32_t>(params.ExifBlock.size()));
  }
  SetTextTag(exif, kCopyrightKey, params.Copyright());
  SetTextTag(exif, kSoftwareKey, params.Software());
  SetXPComment(exif, params.XPComment());
  SetIfPresent(exif, kOrientationKey, 1);
  SetIfPresent(exif, kPixelXKey, static_cast<uint32_t>(std::max(0, width)));
  SetIfPresent(exif, kPixelYKey, static_cast<uint32_t>(std::max(0, height)));
  return exif;
}

// A TIFF's IFD0 is both its pixel layout and its EXIF: the layout the encoder wrote stays,
// and so does its resolution; everything else comes from the EXIF to write.
void MergeIntoTiff(Exiv2::ExifData& target, const Exiv2::ExifData& exif) {
  for (const Exiv2::Exifdatum& datum : exif) {
    if (IsTiffStructure(datum)) continue;
    const Exiv2::ExifKey key(datum.key());
    if (IsResolutionTag(datum) && target.findKey(key) != target.end()) continue;
    auto it = target.findKey(key);
    if (it == target.end())
      target.add(datum);
    else
      it->setValue(&datum.value());
  }
  // Members erased by the program must go from the encoder's tags too.
  for (const char* key : {kCopyrightKey, kSoftwareKey, kXPCommentKey})
    if (exif.findKey(Exiv2::ExifKey(key)) == exif.end()) EraseKey(target, key);
}

Exiv2::XmpData XmpToWrite(const std::string& packet) {
  Exiv2::XmpData xmp;
  if (Exiv2::XmpParser::decode(xmp, packet) != 0)
    throw TImageError("cannot write the metadata: the XMP packet is damaged");
  const auto it = xmp.findKey(Exiv2::XmpKey(kXmpOrientationKey));
  if (it != xmp.end()) it->setValue("1");
  return xmp;
}

Exiv2::Image::AutoPtr OpenAndRead(std::span<const uint8_t> file) {
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  if (!image.get()) throw TImageError("unknown file type");
  image->readMetadata();
  return image;
}

// The JPEG without its EXIF segments, or nothing when it is not a JPEG or has none. The
// segments are walked up to the start of the scan; a segment running past the end ends the
// walk, as nothing after it can be trusted.
std::vector<uint8_t> JpegWithoutExif(std::span<const uint8_t> file) {
  if (file.size() < 4 || file[0] != 0xff || file[1] != 0xd8) return {};
  std::vector<uint8_t> out(file.begin(), file.begin() + 2);
  size_t pos = 2;
  bool dropped = false;
  while (pos + 4 <= file.size() && file[pos] == 0xff) {
    const uint8_t marker = file[pos + 1];
    if (marker == 0xda || marker == 0xd9) break;
    const size_t length = (size_t{file[pos + 2]} << 8) | file[pos + 3];
    if (length < 2) break;
    const size_t end = pos + 2 + length;
    const bool exif = marker == 0xe1 && length >= 8 && pos + 10 <= file.size() &&
                      std::memcmp(&file[pos + 4], "Exif\0\0", 6) == 0;
    if (exif) dropped = true;
    if (end > file.size()) {
      pos = file.size();
      break;
    }
    if (!exif) out.insert(out.end(), file.begin() + pos, file.begin() + end);
    pos = end;
  }
  if (!dropped) return {};
  out.insert(out.end(), file.begin() + pos, file.end());
  return out;
}

}  // namespace

int ReadMetadata(std::span<const uint8_t> file, TIOParams& params) {
  if (file.empty() || file.size() > static_cast<size_t>(LONG_MAX)) return 1;
  InitExiv2();
  // Exiv2 reads straight from these bytes, so they must outlive the image.
  std::vector<uint8_t> withoutExif;
  Exiv2::Image::AutoPtr image;
  try {
    image = OpenAndRead(file);
  } catch (const std::exception&) {
    // A broken EXIF segment makes Exiv2 give up on the whole JPEG; without it the IPTC and
    // XMP may still be read. Anything else: no metadata, but the pixels still load.
    try {
      withoutExif = JpegWithoutExif(file);
      if (withoutExif.empty()) return 1;
      image = OpenAndRead(withoutExif);
    } catch (const std::exception&) {
      return 1;
    }
  }

  int orientation = 1;
  try {
    Exiv2::ExifData& exif = image->exifData();
    const bool tiffSource = IsTiffBased(image->imageType());
    if (tiffSource) {
      for (auto it = exif.begin(); it != exif.end();)
        it = IsTiffStructure(*it) ? exif.erase(it) : std::next(it);
    }
    orientation = ReadOrientation(exif);
    bool hadExif = false;
    for (const Exiv2::Exifdatum& datum : exif) {
      // A TIFF names its resolution and orientation in the same directory, and nearly every
      // writer fills them in; that alone is not EXIF.
      if (!tiffSource || !(IsResolutionTag(datum) || datum.key() == kOrientationKey)) {
        hadExif = true;
        break;
      }
    }
    // Software is one line of text: a NUL inside it ends the value, as libtiff and viewers end
    // it. Copyright keeps its NULs: EXIF separates the photographer's and the editor's notice
    // with one.
    std::string software = ReadTextTag(exif, kSoftwareKey);
    if (const size_t nul = software.find('\0'); nul != std::string::npos) {
      software.resize(nul);
      params.Warnings.push_back("the text of the tag Software was cut at a NUL byte");
    }
    params.LoadExifMembers(ReadTextTag(exif, kCopyrightKey), std::move(software),
                           ReadXPComment(exif), hadExif);
    if (hadExif) {
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
      params.ExifBlock.assign(blob.begin(), blob.end());
    }
  } catch (const std::exception&) {
    params.ExifBlock.clear();
  }

  try {
    const Exiv2::IptcData& iptc = image->iptcData();
    if (!iptc.empty()) {
      const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
      if (buf.pData_ && buf.size_ > 0) params.IptcBlock.assign(buf.pData_, buf.pData_ + buf.size_);
    }
  } catch (const std::exception&) {
    params.IptcBlock.clear();
  }

  try {
    const std::string& packet = image->xmpPacket();
    // A packet the toolkit cannot parse could not be written back either.
    Exiv2::XmpData check;
    if (!packet.empty() && Exiv2::XmpParser::decode(check, packet) == 0) params.XmpPacket = packet;
  } catch (const std::exception&) {
    params.XmpPacket.clear();
  }
  return orientation;
}

void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   int width, int height) {
  const bool exifType = type == TFileTypeId::Jpeg || type == TFileTypeId::Tiff;
  if (!exifType && type != TFileTypeId::Png) return;
  const bool writeExif = exifType && params.HasExif();
  const bool writeIptc = exifType && !params.IptcBlock.empty();
  const bool writeXmp = !params.XmpPacket.empty();
  if (!writeExif && !writeIptc && !writeXmp) return;
  if (file.empty() || file.size() > static_cast<size_t>(LONG_MAX))
    throw TImageError("cannot write the metadata: the encoded file is too large");

  InitExiv2();
  try {
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    if (!image.get()) throw TImageError("cannot write the metadata: unknown file type");
    // Read first so that what the encoder wrote itself (the ICC profile, a TIFF's layout) stays.
    image->readMetadata();

    if (type == TFileTypeId::Tiff) {
      if (writeExif) MergeIntoTiff(image->exifData(), ExifToWrite(params, width, height));
    } else if (type == TFileTypeId::Jpeg) {
      if (writeExif)
        image->setExifData(ExifToWrite(params, width, height));
      else
        image->clearExifData();
    } else {
      image->clearExifData();
      image->clearIptcData();
    }

    if (writeIptc) {
      Exiv2::IptcData iptc;
      if (params.IptcBlock.size() > static_cast<size_t>(UINT32_MAX) ||
          Exiv2::IptcParser::decode(iptc, params.IptcBlock.data(),
                                    static_cast<uint32_t>(params.IptcBlock.size())) != 0)
        throw TImageError("cannot write the metadata: the IPTC block is damaged");
      image->setIptcData(iptc);
    }
    if (writeXmp) image->setXmpData(XmpToWrite(params.XmpPacket));

    image->writeMetadata();

    Exiv2::BasicIo& io = image->io();
    const long size = io.size();
    if (size <= 0 || io.seek(0L, Exiv2::BasicIo::beg) != 0)
      throw TImageError("cannot write the metadata: the result is empty");
    std::vector<uint8_t> result(static_cast<size_t>(size));
    if (io.read(result.data(), size) != size)
      throw TImageError("cannot write the metadata: the result cannot be read back");
    file = std::move(result);
  } catch (const TImageError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw TImageError(std::string("cannot write the metadata: ") + e.what());
  }
}
