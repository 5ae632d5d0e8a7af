// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <zlib.h>

#include "common/TextCodec.h"
#include "imagelib/Image.h"
#include "imagelib/Resolution.h"
#include "imagelib/Thumbnail.h"
#include "imagelib/codecs/WebpMetadata.h"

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

// The program's own XMP namespace, for the record a marking run leaves in its outputs.
const char* const kMarkingNamespace = "http://ns.vantoria.example.com/marking/1.0/";
const char* const kMarkingPrefix = "vantoriaMark";
const char* const kMarkingProgramKey = "Xmp.vantoriaMark.Program";
const char* const kMarkingVersionKey = "Xmp.vantoriaMark.Version";
const char* const kMarkingDigestKey = "Xmp.vantoriaMark.SettingsDigest";
// PLUS, the licensing vocabulary; Exiv2 knows it under this prefix.
const char* const kPlusNamespace = "http://ns.useplus.org/ldf/xmp/1.0/";
const char* const kPlusPrefix = "plus";

// The namespaces registered here are given back when the program ends, before Exiv2's own
// registry goes: as a module opened late, Exiv2 would otherwise drop its registry first and
// leave the registered names behind for the leak checks of the sanitized builds to find.
struct TRegisteredNamespaces {
  ~TRegisteredNamespaces() { Exiv2::XmpProperties::unregisterNs(); }
};

void InitExiv2() {
  static std::mutex xmpMutex;
  static const bool initialised = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const bool ready = Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpMutex);
    Exiv2::XmpProperties::registerNs(kMarkingNamespace, kMarkingPrefix);
    return ready;
  }();
  // Made after the registry is in use, so that it goes before it.
  static const TRegisteredNamespaces registered;
  (void)initialised;
  (void)registered;
}

// Exiv2 names XMP namespaces by prefix, for the whole process, and decoding a packet that binds
// plus to a namespace of its own hands the prefix over to it: every PLUS field written after
// that, into any file, would land in the other namespace. That namespace gets a prefix of its
// own and plus goes back to PLUS. True when the prefix had been taken.
const char* const kOtherPlusPrefix = "vantoriaOtherPlus";

bool ReclaimPlusPrefix() {
  const std::string bound = Exiv2::XmpProperties::ns(kPlusPrefix);
  if (bound == kPlusNamespace) return false;
  // Registered anew without this, the namespace's old entry would be overwritten, not freed.
  Exiv2::XmpProperties::unregisterNs(bound);
  Exiv2::XmpProperties::registerNs(bound, kOtherPlusPrefix);
  Exiv2::XmpProperties::registerNs(kPlusNamespace, kPlusPrefix);
  return true;
}

// XmpParser::decode, leaving plus to PLUS; otherPlus tells whether the packet had bound it
// elsewhere (its data under plus is then that namespace's).
int DecodeXmp(Exiv2::XmpData& xmp, const std::string& packet, bool& otherPlus) {
  const int result = Exiv2::XmpParser::decode(xmp, packet);
  otherPlus = ReclaimPlusPrefix();
  return result;
}

// Data decoded while plus named another namespace, moved to the prefix that namespace has now,
// in the key ("Xmp.plus.X") and in the paths inside it ("[1]/plus:Y", "/?plus:Z").
Exiv2::XmpData WithOtherPlusRenamed(const Exiv2::XmpData& xmp) {
  const std::string plusGroup = std::string("Xmp.") + kPlusPrefix + ".";
  const std::string plusStep = std::string(kPlusPrefix) + ":";
  const std::string otherStep = std::string(kOtherPlusPrefix) + ":";
  Exiv2::XmpData renamed;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    std::string key = datum.key();
    if (key.starts_with(plusGroup))
      key = std::string("Xmp.") + kOtherPlusPrefix + "." + key.substr(plusGroup.size());
    for (size_t at = key.find(plusStep); at != std::string::npos; at = key.find(plusStep, at)) {
      if (at > 0 && (key[at - 1] == '/' || key[at - 1] == '?')) {
        key.replace(at, plusStep.size(), otherStep);
        at += otherStep.size();
      } else {
        at += plusStep.size();
      }
    }
    renamed.add(Exiv2::XmpKey(key), &datum.value());
  }
  return renamed;
}

std::string XmpText(const Exiv2::XmpData& xmp, const char* key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  return it == xmp.end() ? std::string() : it->toString();
}

TIOParams::TMarkingRecord MarkingRecordOf(const Exiv2::XmpData& xmp) {
  return {XmpText(xmp, kMarkingProgramKey), XmpText(xmp, kMarkingVersionKey),
          XmpText(xmp, kMarkingDigestKey)};
}

const char* const kCopyrightKey = "Exif.Image.Copyright";
const char* const kSoftwareKey = "Exif.Image.Software";
const char* const kXPCommentKey = "Exif.Image.XPComment";
const char* const kOrientationKey = "Exif.Image.Orientation";
const char* const kXmpOrientationKey = "Xmp.tiff.Orientation";
const char* const kPixelXKey = "Exif.Photo.PixelXDimension";
const char* const kPixelYKey = "Exif.Photo.PixelYDimension";
const char* const kXResolutionKey = "Exif.Image.XResolution";
const char* const kYResolutionKey = "Exif.Image.YResolution";
const char* const kResolutionUnitKey = "Exif.Image.ResolutionUnit";
const char* const kXmpRightsKey = "Xmp.dc.rights";
const char* const kIptcCopyrightKey = "Iptc.Application2.Copyright";
const char* const kIptcCharsetKey = "Iptc.Envelope.CharacterSet";
// ISO 2022 escape sequence that IPTC uses to say its text is UTF-8.
const char* const kIptcUtf8 = "\x1b%G";
// The IPTC standard's length limits, in bytes.
constexpr size_t kIptcCopyrightMaxBytes = 64;
constexpr size_t kIptcBylineMaxBytes = 32;
constexpr size_t kIptcCreditMaxBytes = 32;

// The rights' places; the first licensor's struct fields are addressed through the array.
const char* const kArtistKey = "Exif.Image.Artist";
const char* const kXmpCreatorKey = "Xmp.dc.creator";
const char* const kXmpCreditKey = "Xmp.photoshop.Credit";
const char* const kXmpWebStatementKey = "Xmp.xmpRights.WebStatement";
const char* const kXmpUsageTermsKey = "Xmp.xmpRights.UsageTerms";
const char* const kXmpMarkedKey = "Xmp.xmpRights.Marked";
const char* const kXmpLicensorKey = "Xmp.plus.Licensor";
const char* const kXmpLicensorNameKey = "Xmp.plus.Licensor[1]/plus:LicensorName";
const char* const kXmpLicensorUrlKey = "Xmp.plus.Licensor[1]/plus:LicensorURL";
const char* const kXmpDataMiningKey = "Xmp.plus.DataMining";
const char* const kIptcBylineKey = "Iptc.Application2.Byline";
const char* const kIptcCreditKey = "Iptc.Application2.Credit";
// The largest EXIF block a JPEG's APP1 segment holds, after the length and "Exif\0\0".
constexpr size_t kMaxJpegExifBytes = 65533 - 6;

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
    case 0x828d:  // CFARepeatPatternDim (TIFF/EP): a raw sensor's layout, as DNGs from phones
    case 0x828e:  // CFAPattern (TIFF/EP)        carry it in their first directory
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

// XResolution/YResolution/ResolutionUnit of IFD0 as dots per inch; unit 1 ("none") and
// unknown units name nothing.
TDpi ReadExifDpi(const Exiv2::ExifData& exif) {
  auto value = [&](const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return 0.0;
    const Exiv2::Rational r = it->toRational(0);
    return r.second > 0 && r.first > 0 ? static_cast<double>(r.first) / r.second : 0.0;
  };
  long unit = 2;  // inches unless the file says otherwise
  const auto it = exif.findKey(Exiv2::ExifKey(kResolutionUnitKey));
  if (it != exif.end() && it->count() > 0) unit = it->toLong(0);
  const double x = value(kXResolutionKey), y = value(kYResolutionKey);
  if (unit == 2) return ResolvedDpi(x, y);
  if (unit == 3) return ResolvedDpi(DpiFromPerCentimetre(x), DpiFromPerCentimetre(y));
  return {};
}

// An XMP property as one text: an array's first item (dc:creator lists the main author first),
// a lang-alt's default language, else its first one.
std::string XmpFirstText(const Exiv2::XmpData& xmp, const char* key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end()) return {};
  if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&it->value())) {
    const auto def = alt->value_.find("x-default");
    if (def != alt->value_.end()) return def->second;
    return alt->value_.empty() ? std::string() : alt->value_.begin()->second;
  }
  if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&it->value()))
    return array->count() == 0 ? std::string() : array->toString(0);
  return it->toString();
}

// The first record of a dataset, as UTF-8.
std::string ReadIptcText(const Exiv2::IptcData& iptc, const char* key) {
  const auto it = iptc.findKey(Exiv2::IptcKey(key));
  if (it == iptc.end()) return {};
  std::string text = it->toString();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return DecodeTextBytes(text);
}

// The rights as the XMP states them. When the packet bound plus to a namespace of its own,
// what it holds there is not PLUS and is not read as the licensor or the Data Mining term.
TIOParams::TRights XmpRightsOf(const Exiv2::XmpData& xmp, bool otherPlus) {
  TIOParams::TRights rights;
  rights.Creator = XmpFirstText(xmp, kXmpCreatorKey);
  rights.Credit = XmpFirstText(xmp, kXmpCreditKey);
  rights.WebStatement = XmpFirstText(xmp, kXmpWebStatementKey);
  rights.UsageTerms = XmpFirstText(xmp, kXmpUsageTermsKey);
  if (otherPlus) return rights;
  rights.Licensor = XmpFirstText(xmp, kXmpLicensorNameKey);
  rights.LicensorUrl = XmpFirstText(xmp, kXmpLicensorUrlKey);
  // A term we do not know stays as the file's URI: the file then states something, so the
  // overwrite rule applies to it, and writing leaves it as it is.
  const std::string uri = XmpFirstText(xmp, kXmpDataMiningKey);
  const std::string token = DataMiningToken(uri);
  rights.DataMining = token.empty() ? uri : token;
  return rights;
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

void SetRational(Exiv2::ExifData& exif, const char* key, double value) {
  // Thousandths keep a fractional dpi such as 299.72 (118 per centimetre) exact enough.
  const double whole = std::round(value);
  const Exiv2::URational r =
      std::abs(value - whole) < 1e-9
          ? Exiv2::URational(static_cast<uint32_t>(whole), 1)
          : Exiv2::URational(static_cast<uint32_t>(std::lround(value * 1000)), 1000);
  exif[key] = r;
}

// An EXIF resolution that disagrees with the one written in the format's own header would
// leave readers two answers; where the block names one, it gets ours.
void SetResolution(Exiv2::ExifData& exif, const TIOParams& params) {
  const TDpi dpi = ResolvedDpi(params.DpiX, params.DpiY);
  if (!dpi.IsKnown() || exif.findKey(Exiv2::ExifKey(kXResolutionKey)) == exif.end()) return;
  SetRational(exif, kXResolutionKey, dpi.X);
  SetRational(exif, kYResolutionKey, dpi.Y);
  exif[kResolutionUnitKey] = uint16_t{2};
}

size_t EncodedSize(const Exiv2::ExifData& exif) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return blob.size();
}

// The old thumbnail shows the pixels before turning, marking or resizing, so it always goes.
// A new one is made from the pixels written, when the source had one and the type keeps one
// (JPEG) and there is room for it in the segment.
void ReplaceThumbnail(Exiv2::ExifData& exif, const TImage* image) {
  const bool hadThumbnail = *Exiv2::ExifThumbC(exif).mimeType() != 0;
  Exiv2::ExifThumb thumb(exif);
  thumb.erase();
  if (!hadThumbnail || !image || image->IsEmpty()) return;
  const std::vector<uint8_t> jpeg = JpegThumbnail(*image);
  thumb.setJpegThumbnail(jpeg.data(), static_cast<long>(jpeg.size()));
  if (EncodedSize(exif) > kMaxJpegExifBytes) thumb.erase();
}

// The GPS directory and the pointer to it; Exiv2 makes the pointer again for any GPS tag left.
void EraseExifGps(Exiv2::ExifData& exif) {
  for (auto it = exif.begin(); it != exif.end();)
    it = it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag" ? exif.erase(it)
                                                                          : std::next(it);
}

// The EXIF the new file gets: the loaded block with the members on top. The pixels written
// are already upright and may have a new size, so the tags saying otherwise are corrected.
// thumbnailFrom is the image written when the type keeps a thumbnail, else null.
Exiv2::ExifData ExifToWrite(const TIOParams& params, const TImage& image,
                            const TImage* thumbnailFrom) {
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
  // An Artist left empty keeps the file's.
  if (params.RightsAssigned() && !params.Rights().Creator.empty())
    SetTextTag(exif, kArtistKey, params.Rights().Creator);
  if (params.StripGps) EraseExifGps(exif);
  SetIfPresent(exif, kOrientationKey, 1);
  SetIfPresent(exif, kPixelXKey, static_cast<uint32_t>(std::max(0, image.Width())));
  SetIfPresent(exif, kPixelYKey, static_cast<uint32_t>(std::max(0, image.Height())));
  SetResolution(exif, params);
  ReplaceThumbnail(exif, thumbnailFrom);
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

// The longest prefix of text within maxBytes that does not cut a UTF-8 character.
std::string Utf8Prefix(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Whether an XMP key is a GPS property of EXIF's XMP namespaces, on its own
// ("Xmp.exif.GPSAltitude") or as a field of another property
// ("Xmp.iptcExt.LocationCreated[1]/exif:GPSLatitude").
bool IsXmpGps(const std::string& key) {
  for (const std::string_view prefix : {"exif", "exifEX"}) {
    if (key.starts_with("Xmp." + std::string(prefix) + ".GPS")) return true;
    for (const char* step : {"/", "/?"})
      if (key.find(step + std::string(prefix) + ":GPS") != std::string::npos) return true;
  }
  return false;
}

void EraseXmpKey(Exiv2::XmpData& xmp, const char* key) {
  const Exiv2::XmpKey xmpKey(key);
  for (auto it = xmp.findKey(xmpKey); it != xmp.end(); it = xmp.findKey(xmpKey)) xmp.erase(it);
}

// Puts text into a property unless it is what the property states already: a file that names
// co-authors after the creator, or the terms in more languages, keeps them.
void PutXmp(Exiv2::XmpData& xmp, const char* key, const std::string& text,
            const Exiv2::Value& value) {
  if (text.empty() || XmpFirstText(xmp, key) == text) return;
  EraseXmpKey(xmp, key);
  xmp.add(Exiv2::XmpKey(key), &value);
}

// The licensor goes into the first struct of plus:Licensor; a further licensor and the first
// one's other fields (address, e-mail) stay. A Licensor that is not an array is made anew.
void PutLicensor(Exiv2::XmpData& xmp, const std::string& name, const std::string& url) {
  if (name.empty() && url.empty()) return;
  const auto array = xmp.findKey(Exiv2::XmpKey(kXmpLicensorKey));
  const auto* arrayValue =
      array == xmp.end() ? nullptr : dynamic_cast<const Exiv2::XmpValue*>(&array->value());
  if (!arrayValue || arrayValue->xmpArrayType() == Exiv2::XmpValue::xaNone) {
    const std::string itemPrefix = std::string(kXmpLicensorKey) + "[";
    for (auto it = xmp.begin(); it != xmp.end();) {
      const std::string key = it->key();
      it = key == kXmpLicensorKey || key.starts_with(itemPrefix) ? xmp.erase(it) : std::next(it);
    }
    Exiv2::XmpTextValue seq;
    seq.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    xmp.add(Exiv2::XmpKey(kXmpLicensorKey), &seq);
  }
  PutXmp(xmp, kXmpLicensorNameKey, name, Exiv2::XmpTextValue(name));
  PutXmp(xmp, kXmpLicensorUrlKey, url, Exiv2::XmpTextValue(url));
}

void PutXmpRights(Exiv2::XmpData& xmp, const TIOParams::TRights& rights) {
  if (rights.IsEmpty()) return;
  Exiv2::XmpArrayValue creator(Exiv2::xmpSeq);
  creator.read(rights.Creator);
  PutXmp(xmp, kXmpCreatorKey, rights.Creator, creator);
  PutXmp(xmp, kXmpCreditKey, rights.Credit, Exiv2::XmpTextValue(rights.Credit));
  PutXmp(xmp, kXmpWebStatementKey, rights.WebStatement,
         Exiv2::XmpTextValue(rights.WebStatement));
  Exiv2::LangAltValue terms;
  terms.value_["x-default"] = rights.UsageTerms;
  PutXmp(xmp, kXmpUsageTermsKey, rights.UsageTerms, terms);
  xmp[kXmpMarkedKey] = std::string("True");
  PutLicensor(xmp, rights.Licensor, rights.LicensorUrl);
  // Only the terms the program offers are written. DMI-PROHIBITED-SEECONSTRAINT defers to
  // plus:OtherConstraints, which the program does not write; a file stating it, or a term we do
  // not know, keeps it.
  const std::string uri = DataMiningUri(rights.DataMining);
  PutXmp(xmp, kXmpDataMiningKey, uri, Exiv2::XmpTextValue(uri));
}

Exiv2::XmpData XmpToWrite(const TIOParams& params) {
  Exiv2::XmpData xmp;
  bool otherPlus = false;
  if (!params.XmpPacket.empty() && DecodeXmp(xmp, params.XmpPacket, otherPlus) != 0)
    throw TImageError("cannot write the metadata: the XMP packet is damaged");
  if (otherPlus) xmp = WithOtherPlusRenamed(xmp);
  const auto it = xmp.findKey(Exiv2::XmpKey(kXmpOrientationKey));
  if (it != xmp.end()) it->setValue("1");
  if (params.StripGps) {
    for (auto gps = xmp.begin(); gps != xmp.end();)
      gps = IsXmpGps(gps->key()) ? xmp.erase(gps) : std::next(gps);
  }
  if (!params.Marking.IsEmpty()) {
    xmp[kMarkingProgramKey] = params.Marking.Program;
    xmp[kMarkingVersionKey] = params.Marking.Version;
    xmp[kMarkingDigestKey] = params.Marking.SettingsDigest;
  }
  if (params.CopyrightAssigned()) {
    // Every language of the old rights goes: each would state the old copyright.
    EraseXmpKey(xmp, kXmpRightsKey);
    if (!params.Copyright().empty()) {
      Exiv2::LangAltValue rights;
      rights.value_["x-default"] = params.Copyright();
      xmp.add(Exiv2::XmpKey(kXmpRightsKey), &rights);
    }
  }
  if (params.RightsAssigned()) PutXmpRights(xmp, params.Rights());
  return xmp;
}

// A dataset of one record holding text cut to the standard's limit at a character boundary;
// the envelope then says UTF-8 unless the text is ASCII. Empty text removes the dataset.
void SetIptcText(Exiv2::IptcData& iptc, const char* key, const std::string& text,
                 size_t maxBytes) {
  const Exiv2::IptcKey iptcKey(key);
  for (auto it = iptc.findKey(iptcKey); it != iptc.end(); it = iptc.findKey(iptcKey))
    iptc.erase(it);
  const std::string cut = Utf8Prefix(text, maxBytes);
  if (cut.empty()) return;
  Exiv2::StringValue value(cut);
  iptc.add(iptcKey, &value);
  const bool ascii = std::all_of(cut.begin(), cut.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) iptc[kIptcCharsetKey] = std::string(kIptcUtf8);
}

// A rights member for IPTC: an empty one, or one the file states already (the By-line may name
// co-authors after it), leaves the records alone.
void PutIptc(Exiv2::IptcData& iptc, const char* key, const std::string& text, size_t maxBytes) {
  if (text.empty() || ReadIptcText(iptc, key) == Utf8Prefix(text, maxBytes)) return;
  SetIptcText(iptc, key, text, maxBytes);
}

// The IPTC Copyright Notice holds 64 bytes, the By-line and Credit 32: longer text is cut there;
// EXIF and XMP keep it whole.
Exiv2::IptcData IptcToWrite(const TIOParams& params) {
  Exiv2::IptcData iptc;
  if (!params.IptcBlock.empty() &&
      (params.IptcBlock.size() > static_cast<size_t>(UINT32_MAX) ||
       Exiv2::IptcParser::decode(iptc, params.IptcBlock.data(),
                                 static_cast<uint32_t>(params.IptcBlock.size())) != 0))
    throw TImageError("cannot write the metadata: the IPTC block is damaged");
  if (params.CopyrightAssigned())
    SetIptcText(iptc, kIptcCopyrightKey, params.Copyright(), kIptcCopyrightMaxBytes);
  if (params.RightsAssigned()) {
    PutIptc(iptc, kIptcBylineKey, params.Rights().Creator, kIptcBylineMaxBytes);
    PutIptc(iptc, kIptcCreditKey, params.Rights().Credit, kIptcCreditMaxBytes);
  }
  return iptc;
}

void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Puts an eXIf chunk holding the EXIF block before the first IDAT chunk, where PNG readers
// look for it. The chunks come from our own encoder, so their lengths can be trusted.
void InsertPngExif(std::vector<uint8_t>& png, const Exiv2::ExifData& exif) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  if (blob.empty()) return;
  if (blob.size() > 0x7fffffffu) throw TImageError("cannot write the metadata: EXIF too large");
  size_t at = 8;
  while (at + 8 <= png.size() && std::memcmp(&png[at + 4], "IDAT", 4) != 0)
    at += 12 + ((size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) |
                (size_t{png[at + 2]} << 8) | size_t{png[at + 3]});
  if (at + 8 > png.size()) throw TImageError("cannot write the metadata: the PNG has no pixels");
  std::vector<uint8_t> chunk;
  chunk.reserve(blob.size() + 12);
  PutU32BE(chunk, static_cast<uint32_t>(blob.size()));
  const uint8_t type[4] = {'e', 'X', 'I', 'f'};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), blob.begin(), blob.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  PutU32BE(chunk, static_cast<uint32_t>(crc));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
}

// A WebP's EXIF chunk holds the TIFF structure alone, its XMP chunk the packet; libwebpmux
// puts both in. A null exif or xmpFrom leaves that chunk out.
void PutWebpChunks(std::vector<uint8_t>& file, const Exiv2::ExifData* exif,
                   const TIOParams* xmpFrom) {
  Exiv2::Blob blob;
  if (exif) Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, *exif);
  std::string packet;
  if (xmpFrom) {
    const Exiv2::XmpData xmp = XmpToWrite(*xmpFrom);
    if (!xmp.empty() && Exiv2::XmpParser::encode(packet, xmp) > 1)
      throw TImageError("cannot write the metadata: the XMP packet cannot be made");
  }
  PutWebpMetadata(file, blob, packet);
}

Exiv2::Image::AutoPtr OpenAndRead(std::span<const uint8_t> file) {
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  if (!image.get()) throw TImageError("unknown file type");
  image->readMetadata();
  return image;
}

// Whether a JPEG has EXIF segments, and, when without is given, the JPEG without them. The
// segments are walked up to the start of the scan; a segment running past the end ends the
// walk, as nothing after it can be trusted.
bool FindJpegExif(std::span<const uint8_t> file, std::vector<uint8_t>* without) {
  if (file.size() < 4 || file[0] != 0xff || file[1] != 0xd8) return false;
  if (without) without->assign(file.begin(), file.begin() + 2);
  size_t pos = 2;
  bool found = false;
  while (pos + 4 <= file.size() && file[pos] == 0xff) {
    const uint8_t marker = file[pos + 1];
    if (marker == 0xda || marker == 0xd9) break;
    const size_t length = (size_t{file[pos + 2]} << 8) | file[pos + 3];
    if (length < 2) break;
    const size_t end = pos + 2 + length;
    const bool exif = marker == 0xe1 && length >= 8 && pos + 10 <= file.size() &&
                      std::memcmp(&file[pos + 4], "Exif\0\0", 6) == 0;
    if (exif) found = true;
    if (end > file.size()) {
      pos = file.size();
      break;
    }
    if (!exif && without) without->insert(without->end(), file.begin() + pos, file.begin() + end);
    pos = end;
  }
  if (found && without) without->insert(without->end(), file.begin() + pos, file.end());
  return found;
}

// The JPEG without its EXIF segments, or nothing when it is not a JPEG or has none.
std::vector<uint8_t> JpegWithoutExif(std::span<const uint8_t> file) {
  std::vector<uint8_t> out;
  return FindJpegExif(file, &out) ? out : std::vector<uint8_t>();
}

}  // namespace

namespace {

// The PLUS Data Mining vocabulary. The program offers the writable terms; the last one is only
// read, since it means nothing without the plus:OtherConstraints that the program does not write.
struct TDataMiningTerm {
  std::string_view Token;
  std::string_view Uri;
  bool Writable;
};
constexpr TDataMiningTerm kDataMiningTerms[] = {
    {"unspecified", "http://ns.useplus.org/ldf/vocab/DMI-UNSPECIFIED", true},
    {"allowed", "http://ns.useplus.org/ldf/vocab/DMI-ALLOWED", true},
    {"prohibited", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED", true},
    {"prohibited-ai-training", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING",
     true},
    {"prohibited-genai-training",
     "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-GENAIMLTRAINING", true},
    {"prohibited-except-search-engine-indexing",
     "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-EXCEPTSEARCHENGINEINDEXING", true},
    {"prohibited-see-constraint", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEECONSTRAINT",
     false},
};

}  // namespace

std::string DataMiningUri(const std::string& token) {
  for (const TDataMiningTerm& term : kDataMiningTerms)
    if (term.Writable && term.Token == token) return std::string(term.Uri);
  return {};
}

std::string DataMiningToken(const std::string& uri) {
  for (const TDataMiningTerm& term : kDataMiningTerms)
    if (term.Uri == uri) return std::string(term.Token);
  return {};
}

std::vector<std::string> ReadExifTexts(const TIOParams& params,
                                       const std::vector<std::string>& keys) {
  std::vector<std::string> texts(keys.size());
  if (params.ExifBlock.empty() || params.ExifBlock.size() > static_cast<size_t>(LONG_MAX))
    return texts;
  InitExiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, params.ExifBlock.data(),
                              static_cast<uint32_t>(params.ExifBlock.size()));
    for (size_t i = 0; i < keys.size(); ++i) texts[i] = ReadTextTag(exif, keys[i].c_str());
  } catch (const std::exception&) {
    return std::vector<std::string>(keys.size());
  }
  return texts;
}

int JpegOrientationHint(std::span<const uint8_t> file) {
  if (file.size() < 4 || file[0] != 0xff || file[1] != 0xd8) return 1;
  size_t pos = 2;
  while (pos + 4 <= file.size() && file[pos] == 0xff) {
    const uint8_t marker = file[pos + 1];
    if (marker == 0xda || marker == 0xd9) return 1;
    const size_t length = (size_t{file[pos + 2]} << 8) | file[pos + 3];
    if (length < 2 || pos + 2 + length > file.size()) return 1;
    if (marker == 0xe1 && length >= 8 && std::memcmp(&file[pos + 4], "Exif\0\0", 6) == 0) {
      // The TIFF structure of the first EXIF segment: its first directory's tag 0x0112.
      const std::span<const uint8_t> tiff = file.subspan(pos + 10, length - 8);
      if (tiff.size() < 8) return 1;
      const bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
      const auto u16 = [&](size_t at) {
        return little ? uint32_t{tiff[at]} | (uint32_t{tiff[at + 1]} << 8)
                      : (uint32_t{tiff[at]} << 8) | uint32_t{tiff[at + 1]};
      };
      const auto u32 = [&](size_t at) {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
      };
      const size_t directory = u32(4);
      if (directory > tiff.size() || tiff.size() - directory < 2) return 1;
      const size_t entries = u16(directory);
      for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (entry > tiff.size() || tiff.size() - entry < 12) return 1;
        if (u16(entry) != 0x0112) continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) < 1) return 1;
        const uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
      return 1;
    }
    pos += 2 + length;
  }
  return 1;
}

namespace {

// What the metadata blocks say, into params; the orientation the EXIF names. exif loses a
// TIFF's own layout tags on the way.
int InterpretMetadata(Exiv2::ExifData& exif, const Exiv2::IptcData& iptc, const std::string& packet,
                      bool tiffSource, TIOParams& params) {
  int orientation = 1;
  // The rights come from XMP first; IPTC and EXIF fill in what it does not state.
  std::string exifArtist, iptcByline, iptcCredit;
  TIOParams::TRights rights;
  try {
    if (!tiffSource && !(params.DpiX > 0) && !(params.DpiY > 0)) {
      const TDpi dpi = ReadExifDpi(exif);
      SetReadDpi(params, dpi.X, dpi.Y);
    }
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
    exifArtist = ReadTextTag(exif, kArtistKey);
    if (hadExif) {
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
      params.ExifBlock.assign(blob.begin(), blob.end());
    }
  } catch (const std::exception&) {
    params.ExifBlock.clear();
    exifArtist.clear();
    params.Warnings.push_back("The EXIF data is damaged and was left out.");
  }

  try {
    if (!iptc.empty()) {
      const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
      if (buf.pData_ && buf.size_ > 0) params.IptcBlock.assign(buf.pData_, buf.pData_ + buf.size_);
      params.IptcCopyright = ReadIptcText(iptc, kIptcCopyrightKey);
      iptcByline = ReadIptcText(iptc, kIptcBylineKey);
      iptcCredit = ReadIptcText(iptc, kIptcCreditKey);
    }
  } catch (const std::exception&) {
    params.IptcBlock.clear();
    params.IptcCopyright.clear();
    iptcByline.clear();
    iptcCredit.clear();
    params.Warnings.push_back("The IPTC data is damaged and was left out.");
  }

  try {
    // A packet the toolkit cannot parse could not be written back either.
    Exiv2::XmpData check;
    bool otherPlus = false;
    if (!packet.empty()) {
      if (DecodeXmp(check, packet, otherPlus) == 0) {
        params.XmpPacket = packet;
        params.XmpRights = XmpFirstText(check, kXmpRightsKey);
        params.Marking = MarkingRecordOf(check);
        rights = XmpRightsOf(check, otherPlus);
      } else {
        params.Warnings.push_back("The XMP data is damaged and was left out.");
      }
    }
  } catch (const std::exception&) {
    params.XmpPacket.clear();
    params.XmpRights.clear();
    rights = {};
    params.Warnings.push_back("The XMP data is damaged and was left out.");
  }
  if (rights.Creator.empty()) rights.Creator = iptcByline.empty() ? exifArtist : iptcByline;
  if (rights.Credit.empty()) rights.Credit = iptcCredit;
  params.LoadRights(std::move(rights));

  return orientation;
}

}  // namespace

int ReadMetadata(std::span<const uint8_t> file, TIOParams& params) {
  if (file.empty() || file.size() > static_cast<size_t>(LONG_MAX)) return 1;
  InitExiv2();
  // Exiv2 reads straight from these bytes, so they must outlive the image.
  std::vector<uint8_t> withoutExif;
  Exiv2::Image::AutoPtr image;
  try {
    image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  } catch (const std::exception&) {
    return 1;  // a type Exiv2 does not know: nothing to read, nothing to report
  }
  if (!image.get()) return 1;
  try {
    image->readMetadata();
  } catch (const std::exception&) {
    // A broken EXIF segment makes Exiv2 give up on the whole JPEG; without it the IPTC and
    // XMP may still be read. Anything else: no metadata, but the pixels still load.
    try {
      withoutExif = JpegWithoutExif(file);
      if (withoutExif.empty()) throw TImageError("no JPEG");
      image = OpenAndRead(withoutExif);
      params.Warnings.push_back("The EXIF data is damaged and was left out.");
    } catch (const std::exception&) {
      params.Warnings.push_back("The file's metadata is damaged and was left out.");
      return 1;
    }
  }

  try {
    // Exiv2 drops an EXIF segment it cannot make sense of without a word.
    if (image->exifData().empty() && withoutExif.empty() && FindJpegExif(file, nullptr))
      params.Warnings.push_back("The EXIF data is damaged and was left out.");
  } catch (const std::exception&) {
  }
  const int orientation = InterpretMetadata(image->exifData(), image->iptcData(), image->xmpPacket(),
                                            IsTiffBased(image->imageType()), params);

  try {
    if (image->imageType() == Exiv2::ImageType::jpeg) params.JpegComment = image->comment();
  } catch (const std::exception&) {
    params.JpegComment.clear();
  }
  return orientation;
}

int ReadMetadataBlocks(std::span<const uint8_t> exifBlock, std::string_view xmpPacket,
                       TIOParams& params) {
  InitExiv2();
  Exiv2::ExifData exif;
  if (!exifBlock.empty()) {
    try {
      if (exifBlock.size() > static_cast<size_t>(UINT32_MAX))
        throw TImageError("the EXIF block is too large");
      Exiv2::ExifParser::decode(exif, exifBlock.data(), static_cast<uint32_t>(exifBlock.size()));
      if (exif.empty()) params.Warnings.push_back("The EXIF data is damaged and was left out.");
    } catch (const std::exception&) {
      exif.clear();
      params.Warnings.push_back("The EXIF data is damaged and was left out.");
    }
  }
  return InterpretMetadata(exif, Exiv2::IptcData(), std::string(xmpPacket), false, params);
}

TEmbeddedMetadata MetadataToEmbed(const TIOParams& params, const TImage& image) {
  const bool newCopyright = params.CopyrightAssigned() && !params.Copyright().empty();
  const bool newRights = params.RightsAssigned() && !params.Rights().IsEmpty();
  const bool writeXmp =
      !params.XmpPacket.empty() || newCopyright || newRights || !params.Marking.IsEmpty();
  TEmbeddedMetadata out;
  if (!params.HasExif() && !writeXmp) return out;
  InitExiv2();
  try {
    if (params.HasExif()) {
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, ExifToWrite(params, image, nullptr));
      out.Exif.assign(blob.begin(), blob.end());
    }
    if (writeXmp) {
      const Exiv2::XmpData xmp = XmpToWrite(params);
      if (!xmp.empty() && Exiv2::XmpParser::encode(out.Xmp, xmp) > 1)
        throw TImageError("cannot write the metadata: the XMP packet cannot be made");
    }
  } catch (const TImageError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw TImageError(std::string("cannot write the metadata: ") + e.what());
  }
  return out;
}

TIOParams::TMarkingRecord ReadMarkingRecord(std::span<const uint8_t> file) {
  if (file.empty() || file.size() > static_cast<size_t>(LONG_MAX)) return {};
  InitExiv2();
  try {
    const Exiv2::Image::AutoPtr image = OpenAndRead(file);
    const std::string& packet = image->xmpPacket();
    Exiv2::XmpData xmp;
    bool otherPlus = false;
    if (packet.empty() || DecodeXmp(xmp, packet, otherPlus) != 0) return {};
    return MarkingRecordOf(xmp);
  } catch (const std::exception&) {
    return {};
  }
}

void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   const TImage& image) {
  const bool jpeg = type == TFileTypeId::Jpeg, tiff = type == TFileTypeId::Tiff,
             png = type == TFileTypeId::Png, webp = type == TFileTypeId::Webp;
  if (!jpeg && !tiff && !png && !webp) return;
  // A copyright or rights the program assigns go into IPTC and XMP too, even when the file had
  // neither.
  const bool newCopyright = params.CopyrightAssigned() && !params.Copyright().empty();
  const TIOParams::TRights& rights = params.Rights();
  const bool newRights = params.RightsAssigned() && !rights.IsEmpty();
  const bool newIptcRights = newRights && (!rights.Creator.empty() || !rights.Credit.empty());
  const bool writeExif = params.HasExif();
  const bool writeIptc =
      (jpeg || tiff) && (!params.IptcBlock.empty() || newCopyright || newIptcRights);
  const bool writeXmp =
      !params.XmpPacket.empty() || newCopyright || newRights || !params.Marking.IsEmpty();
  const bool writeComment = jpeg && !params.JpegComment.empty();
  if (!writeExif && !writeIptc && !writeXmp && !writeComment) return;
  if (file.empty() || file.size() > static_cast<size_t>(LONG_MAX))
    throw TImageError("cannot write the metadata: the encoded file is too large");

  InitExiv2();
  try {
    // PNG keeps no thumbnail, and a TIFF's other directories are dropped on merging.
    const Exiv2::ExifData exif =
        writeExif ? ExifToWrite(params, image, jpeg ? &image : nullptr) : Exiv2::ExifData();
    if (webp) {
      PutWebpChunks(file, writeExif ? &exif : nullptr, writeXmp ? &params : nullptr);
      return;
    }
    if (writeIptc || writeXmp || writeComment || !png) {
      Exiv2::Image::AutoPtr encoded =
          Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
      if (!encoded.get()) throw TImageError("cannot write the metadata: unknown file type");
      // Read first so that what the encoder wrote itself (the ICC profile, a TIFF's layout)
      // stays.
      encoded->readMetadata();
      if (tiff) {
        if (writeExif) MergeIntoTiff(encoded->exifData(), exif);
      } else if (jpeg && writeExif) {
        encoded->setExifData(exif);
      } else {
        // A PNG's EXIF goes into its own chunk below, not into Exiv2's text chunks.
        encoded->clearExifData();
      }
      if (png) encoded->clearIptcData();
      if (writeIptc) encoded->setIptcData(IptcToWrite(params));
      if (writeXmp) encoded->setXmpData(XmpToWrite(params));
      if (writeComment) encoded->setComment(params.JpegComment);
      encoded->writeMetadata();

      Exiv2::BasicIo& io = encoded->io();
      const long size = io.size();
      if (size <= 0 || io.seek(0L, Exiv2::BasicIo::beg) != 0)
        throw TImageError("cannot write the metadata: the result is empty");
      std::vector<uint8_t> result(static_cast<size_t>(size));
      if (io.read(result.data(), size) != size)
        throw TImageError("cannot write the metadata: the result cannot be read back");
      file = std::move(result);
    }
    if (png && writeExif) InsertPngExif(file, exif);
  } catch (const TImageError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw TImageError(std::string("cannot write the metadata: ") + e.what());
  }
}
