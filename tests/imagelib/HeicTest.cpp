// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// HEIC against libheif's own tools: files heif-enc writes read as heif-convert decodes them;
// grids of tiles, crops, turns and mirrors (put together here from pictures heif-enc coded) come
// out as heif-convert shows them; EXIF and XMP reach the parameters; and damaged and hostile
// files are refused with a clear message.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/Metadata.h"
#include "imagelib/codecs/HeifBoxes.h"
#include "tests/support/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// heif-convert's decoding of a file (through a PNG, 16-bit samples rounded to 8), with the
// alpha plane (255 where the file has none).
TImage DecodeWithHeifConvert(const std::string& path, std::vector<uint8_t>& alpha) {
  const std::string png = path + ".ref.png";
  ::Run("heif-convert --quiet " + ShellQuote(path) + " " + ShellQuote(png));
  return DecodeWithImageMagick(png, &alpha);
}

std::string PngSource(const TTempDir& dir, const std::string& name, const TImage& image) {
  const std::string path = dir.File(name + ".png");
  SaveImageFile(path, image, TIOParams());
  return path;
}

// heif-enc's file of a picture.
std::string EncodeWithHeifEnc(const TTempDir& dir, const std::string& name, const std::string& source,
                              const std::string& options) {
  const std::string path = dir.File(name + ".heic");
  ::Run("heif-enc " + options + " " + ShellQuote(source) + " -o " + ShellQuote(path) + " >/dev/null");
  return path;
}

TImage Load(const std::string& path, TIOParams& params) {
  TImage image;
  LoadImageFile(path, image, params);
  return image;
}

TImage Decode(const Bytes& file, TIOParams& params) {
  TImage image;
  DecodeImage(file, "heic", image, params);
  return image;
}


// --- a small writer of HEIF boxes, to put files together from heif-enc's coded pictures ---

void Put(Bytes& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes Box(const std::string& type, const Bytes& payload) {
  Bytes out;
  Put(out, payload.size() + 8, 4);
  Put(out, type);
  Put(out, payload);
  return out;
}

Bytes FullBox(const std::string& type, int version, uint32_t flags, const Bytes& payload) {
  Bytes body;
  Put(body, (uint32_t(version) << 24) | flags, 4);
  Put(body, payload);
  return Box(type, body);
}

struct TItemLayout {
  TItemLayout(uint32_t id, std::string type, Bytes data, std::vector<Bytes> properties = {},
            bool inIdat = false)
      : Id(id), Type(std::move(type)), Data(std::move(data)), Properties(std::move(properties)),
        InIdat(inIdat) {}
  uint32_t Id = 0;
  std::string Type;
  Bytes Data;
  std::vector<Bytes> Properties;  // whole property boxes, in association order
  bool InIdat = false;
  std::string ContentType;  // of a mime item
  bool Hidden = false;      // a grid's tile: not an image of its own
};

struct TReferenceLayout {
  std::string Type;
  uint32_t From = 0;
  std::vector<uint32_t> To;
};

struct TFileLayout {
  std::string MajorBrand = "heic";
  uint32_t Primary = 1;
  std::vector<TItemLayout> Items;
  std::vector<TReferenceLayout> References;
};

Bytes BuildHeif(const TFileLayout& layout) {
  Bytes ftyp;
  Put(ftyp, layout.MajorBrand);
  Put(ftyp, 0, 4);
  Put(ftyp, std::string("mif1"));
  Put(ftyp, layout.MajorBrand);
  ftyp = Box("ftyp", ftyp);

  // Properties are stored once each, in item order.
  Bytes ipco, ipma, iinf, idat, mdat;
  int propertyCount = 0;
  Put(ipma, layout.Items.size(), 4);
  Put(iinf, layout.Items.size(), 2);
  for (const TItemLayout& item : layout.Items) {
    Bytes infe;
    Put(infe, item.Id, 2);
    Put(infe, 0, 2);
    Put(infe, item.Type);
    infe.push_back(0);
    if (item.Type == "mime") {
      Put(infe, item.ContentType);
      infe.push_back(0);
    }
    Put(iinf, FullBox("infe", 2, item.Hidden ? 1 : 0, infe));
    Put(ipma, item.Id, 2);
    ipma.push_back(static_cast<uint8_t>(item.Properties.size()));
    for (const Bytes& property : item.Properties) {
      Put(ipco, property);
      ipma.push_back(static_cast<uint8_t>(++propertyCount));
    }
  }
  Bytes iref;
  for (const TReferenceLayout& ref : layout.References) {
    Bytes body;
    Put(body, ref.From, 2);
    Put(body, ref.To.size(), 2);
    for (uint32_t to : ref.To) Put(body, to, 2);
    Put(iref, Box(ref.Type, body));
  }
  // iloc version 1: 4-byte offsets and lengths, no base offset; offsets into mdat are fixed
  // once the meta box's size is known, which does not depend on them.
  auto buildMeta = [&](uint64_t mdatStart) {
    Bytes iloc;
    iloc.push_back(0x44);
    iloc.push_back(0x00);
    Put(iloc, layout.Items.size(), 2);
    uint64_t inMdat = 0, inIdat = 0;
    for (const TItemLayout& item : layout.Items) {
      Put(iloc, item.Id, 2);
      Put(iloc, item.InIdat ? 1 : 0, 2);
      Put(iloc, 0, 2);
      Put(iloc, 1, 2);
      Put(iloc, item.InIdat ? inIdat : mdatStart + 8 + inMdat, 4);
      Put(iloc, item.Data.size(), 4);
      (item.InIdat ? inIdat : inMdat) += item.Data.size();
    }
    Bytes hdlr;
    Put(hdlr, 0, 4);
    Put(hdlr, std::string("pict"));
    Put(hdlr, Bytes(13, 0));
    Bytes pitm;
    Put(pitm, layout.Primary, 2);
    Bytes meta;
    Put(meta, FullBox("hdlr", 0, 0, hdlr));
    Put(meta, FullBox("pitm", 0, 0, pitm));
    Put(meta, FullBox("iinf", 0, 0, iinf));
    Put(meta, FullBox("iloc", 1, 0, iloc));
    if (!iref.empty()) Put(meta, FullBox("iref", 0, 0, iref));
    Put(meta, Box("iprp", [&] {
          Bytes iprp = Box("ipco", ipco);
          Put(iprp, FullBox("ipma", 0, 0, ipma));
          return iprp;
        }()));
    Bytes idatBody;
    for (const TItemLayout& item : layout.Items)
      if (item.InIdat) Put(idatBody, item.Data);
    if (!idatBody.empty()) Put(meta, Box("idat", idatBody));
    return FullBox("meta", 0, 0, meta);
  };
  const uint64_t metaSize = buildMeta(0).size();
  Bytes file = ftyp;
  Put(file, buildMeta(ftyp.size() + metaSize));
  for (const TItemLayout& item : layout.Items)
    if (!item.InIdat) Put(mdat, item.Data);
  Put(file, Box("mdat", mdat));
  return file;
}

// The box of a property as heif-enc wrote it (header included).
Bytes PropertyBox(const heif::TProperty& property) {
  return Box(heif::FourCcText(property.Type), Bytes(property.Payload.begin(), property.Payload.end()));
}

// The coded picture of a file heif-enc wrote as a single HEVC image: its hvcC and ispe boxes
// and its data.
struct TCodedPicture {
  Bytes Hvcc, Ispe, Data;
  int Width = 0, Height = 0;
};

TCodedPicture CodedPictureOf(const Bytes& file) {
  const heif::THeifFile heif(file);
  const heif::TItem* item = heif.Find(heif.PrimaryId());
  if (!item || item->Type != heif::FourCc("hvc1"))
    throw std::runtime_error("heif-enc did not write a single HEVC image");
  TCodedPicture picture;
  picture.Hvcc = PropertyBox(*heif.PropertyOf(*item, heif::FourCc("hvcC")));
  const heif::TProperty& ispe = *heif.PropertyOf(*item, heif::FourCc("ispe"));
  picture.Ispe = PropertyBox(ispe);
  picture.Width = (ispe.Payload[4] << 24) | (ispe.Payload[5] << 16) | (ispe.Payload[6] << 8) | ispe.Payload[7];
  picture.Height = (ispe.Payload[8] << 24) | (ispe.Payload[9] << 16) | (ispe.Payload[10] << 8) | ispe.Payload[11];
  picture.Data = heif.ItemData(*item, 1u << 30);
  return picture;
}

Bytes IspeBox(uint32_t width, uint32_t height) {
  Bytes body;
  Put(body, width, 4);
  Put(body, height, 4);
  return FullBox("ispe", 0, 0, body);
}

Bytes ClapBox(uint32_t width, uint32_t height, int32_t dx, int32_t dy) {
  Bytes body;
  for (int64_t v : {int64_t{width}, int64_t{1}, int64_t{height}, int64_t{1}, int64_t{dx}, int64_t{1},
                    int64_t{dy}, int64_t{1}})
    Put(body, static_cast<uint32_t>(v), 4);
  return Box("clap", body);
}

Bytes GridData(int rows, int columns, uint32_t width, uint32_t height) {
  Bytes data{0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1)};
  Put(data, width, 2);
  Put(data, height, 2);
  return data;
}

// A single-picture file of a coded picture with the given extra properties.
Bytes SingleImage(const TCodedPicture& picture, const std::vector<Bytes>& extra = {}) {
  TFileLayout layout;
  TItemLayout item{1, "hvc1", picture.Data, {picture.Hvcc, picture.Ispe}};
  for (const Bytes& p : extra) item.Properties.push_back(p);
  layout.Items.push_back(item);
  return BuildHeif(layout);
}

// A picture coded by heif-enc as a single image, shared by several tests.
const TCodedPicture& Coded256() {
  static const TCodedPicture picture = [] {
    TTempDir dir;
    const std::string path = EncodeWithHeifEnc(dir, "tile", PngSource(dir, "tile", MakeTestImage(256, 192)), "-q 90");
    return CodedPictureOf(ReadBytes(path));
  }();
  return picture;
}

void ExpectReadsLikeHeifConvert(const std::string& path, bool alpha) {
  std::vector<uint8_t> referenceAlpha;
  const TImage reference = DecodeWithHeifConvert(path, referenceAlpha);
  TIOParams params;
  const TImage ours = Load(path, params);
  EXPECT_EQ(params.SourceType, TFileTypeId::Heic);
  EXPECT_TRUE(params.Warnings.empty()) << params.Warnings.front();
  ASSERT_EQ(ours.Width(), reference.Width());
  ASSERT_EQ(ours.Height(), reference.Height());
  EXPECT_EQ(MaxChannelDifference(reference, ours), 0);
  ASSERT_EQ(ours.HasAlpha(), alpha);
  if (alpha) {
    EXPECT_EQ(AlphaPlane(ours), referenceAlpha);
  }
}

}  // namespace

// heif-enc's files as heif-convert decodes them, bit for bit: the colour conversion does libheif's
// arithmetic, and 10-bit samples are rounded to 8 as heif-convert's 16-bit PNG is.
TEST(Heic, FilesOfHeifEncReadAsHeifConvertDecodesThem) {
  struct TCase {
    const char* Name;
    const char* Options;
    int Width, Height;
    bool Alpha;
    bool Deep;  // a 16-bit source, coded with 10 bits
  } cases[] = {
      {"photo", "-q 90", 320, 240, false, false},
      {"odd-size", "-q 95", 67, 41, false, false},  // written as a grid of one tile
      {"alpha", "-q 90", 97, 63, true, false},
      {"ten-bit", "-q 90 -b 10", 160, 120, false, true},
      {"four-four-four", "-q 90 -p chroma=444", 120, 90, false, false},
      {"limited-range", "-q 90 --full_range_flag=0", 120, 90, false, false},
      {"bt709", "-q 90 --matrix_coefficients=1", 120, 90, false, false},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage picture = c.Alpha ? WithAlpha(MakePhotoLikeImage(c.Width, c.Height))
                             : MakePhotoLikeImage(c.Width, c.Height);
    std::string source = PngSource(dir, c.Name, picture);
    if (c.Deep) {
      const std::string deep = dir.File(std::string(c.Name) + "-16.png");
      ::Run(std::string(kConvert) + " " + ShellQuote(source) + " -depth 16 " + ShellQuote(deep));
      source = deep;
    }
    const std::string path = EncodeWithHeifEnc(dir, c.Name, source, c.Options);
    ExpectReadsLikeHeifConvert(path, c.Alpha);
    TIOParams params;
    EXPECT_GE(Psnr(picture, Load(path, params)), 30) << "the picture itself comes back";
  }
}

// A phone's layout: tiles of one size in rows, the last row and column cut to the output size.
TEST(Heic, GridOfTilesReadsAsHeifConvertDecodesIt) {
  TTempDir dir;
  const TImage whole = MakePhotoLikeImage(3 * 128, 2 * 128);
  TFileLayout layout;
  layout.Primary = 100;
  std::vector<uint32_t> tiles;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      TImage tile(128, 128);
      tile.CopyRect(whole, {column * 128, row * 128, column * 128 + 128, row * 128 + 128}, 0, 0);
      const std::string name = "tile" + std::to_string(row) + std::to_string(column);
      const TCodedPicture coded = CodedPictureOf(ReadBytes(EncodeWithHeifEnc(dir, name, PngSource(dir, name, tile), "-q 92")));
      const uint32_t id = static_cast<uint32_t>(1 + tiles.size());
      layout.Items.push_back({id, "hvc1", coded.Data, {coded.Hvcc, coded.Ispe}});
      layout.Items.back().Hidden = true;
      tiles.push_back(id);
    }
  // 3 x 2 tiles of 128 cover 384 x 256; the grid shows 300 x 200 of them.
  layout.Items.push_back({100, "grid", GridData(2, 3, 300, 200), {IspeBox(300, 200)}, true});
  layout.References.push_back({"dimg", 100, tiles});
  const std::string path = dir.File("grid.heic");
  WriteBytes(path, BuildHeif(layout));
  ExpectReadsLikeHeifConvert(path, false);
  TIOParams params;
  const TImage ours = Load(path, params);
  TImage expected(300, 200);
  expected.CopyRect(whole, {0, 0, 300, 200}, 0, 0);
  EXPECT_GE(Psnr(expected, ours), 30) << "tiles at their places";
}

// Crops, turns and mirrors as heif-convert shows them, and in the order the file lists them.
TEST(Heic, TransformationsComeOutAsHeifConvertShowsThem) {
  const TCodedPicture& coded = Coded256();
  const Bytes irot90{0x01}, irot180{0x02}, irot270{0x03};
  struct TCase {
    const char* Name;
    std::vector<Bytes> Properties;
    // EXIF orientations that turn our plain decoding into the expected picture, in turn; none
    // for crops.
    std::vector<int> Orientations;
    int Width, Height;
  } cases[] = {
      // irot turns anticlockwise.
      {"irot90", {Box("irot", irot90)}, {8}, 192, 256},
      {"irot180", {Box("irot", irot180)}, {3}, 256, 192},
      {"irot270", {Box("irot", irot270)}, {6}, 192, 256},
      // heif-convert 1.15 turns axis 0 upside down and swaps left and right for axis 1.
      {"imir-axis-0", {Box("imir", {0})}, {4}, 256, 192},
      {"imir-axis-1", {Box("imir", {1})}, {2}, 256, 192},
      {"irot90-then-imir", {Box("irot", irot90), Box("imir", {0})}, {8, 4}, 192, 256},
      {"imir-then-irot90", {Box("imir", {0}), Box("irot", irot90)}, {4, 8}, 192, 256},
      {"clap-centred", {ClapBox(200, 100, 0, 0)}, {}, 200, 100},
      {"clap-offset", {ClapBox(101, 51, -20, 10)}, {}, 101, 51},
      {"clap-then-irot", {ClapBox(120, 80, 30, -15), Box("irot", irot270)}, {}, 80, 120},
  };
  TTempDir dir;
  TIOParams plainParams;
  const TImage plain = Decode(SingleImage(coded), plainParams);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".heic");
    WriteBytes(path, SingleImage(coded, c.Properties));
    ExpectReadsLikeHeifConvert(path, false);
    TIOParams params;
    const TImage ours = Load(path, params);
    EXPECT_EQ(ours.Width(), c.Width);
    EXPECT_EQ(ours.Height(), c.Height);
    if (!c.Orientations.empty()) {
      TImage turned = plain;
      for (int orientation : c.Orientations) turned.ApplyOrientation(orientation);
      ExpectSameImage(turned, ours);
    }
  }
}

TEST(Heic, ExifAndXmpReachTheParameters) {
  TTempDir dir;
  const std::string jpeg = dir.File("source.jpg");
  SaveImageFile(jpeg, MakePhotoLikeImage(96, 64), TIOParams());
  ::Run(std::string(kExiftool) + " -q -overwrite_original -Copyright='(c) Heic Tester' "
        "-XMP-dc:Creator='Heic Creator' " + ShellQuote(jpeg));
  // heif-enc carries a JPEG's EXIF and XMP over into items of their own.
  const std::string path = EncodeWithHeifEnc(dir, "meta", jpeg, "-q 90");
  TIOParams params;
  Load(path, params);
  EXPECT_TRUE(params.HasExif());
  EXPECT_EQ(params.Copyright(), "(c) Heic Tester");
  EXPECT_NE(params.XmpPacket.find("Heic Creator"), std::string::npos);

  // An Exif item as some cameras write it, with "Exif\0\0" between the offset and the TIFF
  // header, and an XMP item, both put together here.
  TIOParams source;
  source.SetCopyright("(c) Built Item");
  const TImage picture = MakeTestImage(8, 8);
  const TEmbeddedMetadata blocks = MetadataToEmbed(source, picture);
  ASSERT_FALSE(blocks.Exif.empty());
  Bytes exif;
  Put(exif, 6, 4);
  Put(exif, std::string("Exif", 4));
  Put(exif, 0, 2);
  Put(exif, blocks.Exif);
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:rights><rdf:Alt>"
      "<rdf:li xml:lang='x-default'>Item Rights</rdf:li></rdf:Alt></dc:rights></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  const TCodedPicture& coded = Coded256();
  TFileLayout layout;
  layout.Items.push_back({1, "hvc1", coded.Data, {coded.Hvcc, coded.Ispe}});
  layout.Items.push_back({2, "Exif", exif, {}});
  layout.Items.push_back({3, "mime", Bytes(xmp.begin(), xmp.end())});
  layout.Items.back().ContentType = "application/rdf+xml";
  layout.References.push_back({"cdsc", 2, {1}});
  layout.References.push_back({"cdsc", 3, {1}});
  TIOParams built;
  Decode(BuildHeif(layout), built);
  EXPECT_EQ(built.Copyright(), "(c) Built Item");
  EXPECT_EQ(built.XmpRights, "Item Rights");
}

TEST(Heic, DetectsHeicAndLeavesAvifAlone) {
  auto ftyp = [](const std::string& major, const std::vector<std::string>& brands) {
    Bytes body;
    Put(body, major);
    Put(body, 0, 4);
    for (const std::string& b : brands) Put(body, b);
    Bytes file = Box("ftyp", body);
    file.resize(64, 0);
    return file;
  };
  struct TCase {
    const char* Name;
    Bytes Head;
    bool Heic;
  } cases[] = {
      {"heic", ftyp("heic", {"mif1", "heic"}), true},
      {"heix", ftyp("heix", {"mif1"}), true},
      {"mif1 naming heic", ftyp("mif1", {"heic"}), true},
      {"msf1", ftyp("msf1", {"msf1", "hevc"}), true},
      {"avif", ftyp("avif", {"mif1", "avif", "miaf"}), false},
      {"mif1 naming avif", ftyp("mif1", {"avif", "mif1", "miaf"}), false},
      {"mp4", ftyp("isom", {"isom", "mp41"}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFileType* type = FileTypeBySignature(c.Head);
    EXPECT_EQ(type && type->Id == TFileTypeId::Heic, c.Heic);
  }
}

namespace {

size_t Find(const Bytes& file, const std::string& what) {
  const auto at = std::search(file.begin(), file.end(), what.begin(), what.end());
  if (at == file.end()) throw std::runtime_error("no " + what + " in the file");
  return static_cast<size_t>(at - file.begin());
}

Bytes Patched(Bytes file, size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

Bytes Be32Bytes(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A grid of the coded picture as its only tile, with the grid's data and tile list as given.
Bytes GridFile(const Bytes& gridData, const std::vector<uint32_t>& tiles, const Bytes& tileIspe) {
  const TCodedPicture& coded = Coded256();
  TFileLayout layout;
  layout.Primary = 10;
  layout.Items.push_back({1, "hvc1", coded.Data, {coded.Hvcc, tileIspe}});
  layout.Items.push_back({10, "grid", gridData, {}, true});
  layout.References.push_back({"dimg", 10, tiles});
  return BuildHeif(layout);
}

}  // namespace

// Every damaged or hostile file ends in a message that says what is wrong, before anything
// is allocated for what it merely claims.
TEST(Heic, DamagedAndHostileFilesAreRefused) {
  const TCodedPicture& coded = Coded256();
  const Bytes good = SingleImage(coded);
  TIOParams params;
  ASSERT_NO_THROW(Decode(good, params));
  const size_t meta = Find(good, "meta") - 4;
  const size_t iloc = Find(good, "iloc");
  const size_t mdat = Find(good, "mdat") - 4;
  // In the built file's iloc: the first extent's offset and length (see BuildHeif).
  const size_t extentOffset = iloc + 20, extentLength = iloc + 24;

  auto single = [&](const Bytes& data, const Bytes& ispe) {
    TFileLayout layout;
    layout.Items.push_back({1, "hvc1", data, {coded.Hvcc, ispe}});
    return BuildHeif(layout);
  };
  const Bytes hugeSingle = single(coded.Data, IspeBox(20000, 15000));
  const Bytes hugeOverFewBytes = single(Bytes(coded.Data.begin(), coded.Data.begin() + 100), IspeBox(20000, 15000));
  Bytes missingPrimary = good;
  missingPrimary[Find(good, "pitm") + 9] = 7;
  Bytes cutData = good;
  cutData.resize(good.size() - coded.Data.size() + 20);
  Put(cutData, Bytes(4, 0));  // keeps the mdat box whole: the NAL unit is what is cut
  {
    const size_t dataStart = mdat + 8;
    cutData = Patched(cutData, mdat, Be32Bytes(static_cast<uint32_t>(cutData.size() - mdat)));
    cutData = Patched(cutData, extentLength, Be32Bytes(static_cast<uint32_t>(cutData.size() - dataStart)));
  }

  struct TCase {
    const char* Name;
    Bytes File;
    const char* Message;
  } cases[] = {
      {"cut in the ftyp box", Bytes(good.begin(), good.begin() + 14), "truncated"},
      {"cut in the meta box", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(meta + 40)), "truncated"},
      {"cut after the meta box", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(mdat + 4)), "truncated"},
      {"cut in the picture data", Bytes(good.begin(), good.end() - 100), "truncated"},
      {"meta box larger than the file", Patched(good, meta, Be32Bytes(0x7ffffff0)), "truncated"},
      {"iloc box larger than the meta box", Patched(good, iloc - 4, Be32Bytes(0x00fffff0)), "runs past the end of the meta box"},
      {"iloc pointing past the end", Patched(good, extentOffset, Be32Bytes(0x7ffffff0)), "item 1 lies beyond its end"},
      {"iloc length past the end", Patched(good, extentLength, Be32Bytes(0x7ffffff0)), "item 1 runs past its end"},
      {"NAL unit longer than its item", cutData, "runs past the end of its data"},
      {"primary item missing", missingPrimary, "primary image (item 7) is missing"},
      {"grid declaring a huge output", GridFile(GridData(1, 1, 65535, 65535), {1}, coded.Ispe), "too large"},
      {"picture larger than its bytes can hold", hugeOverFewBytes, "more than its 100 bytes can hold"},
      {"picture larger than its parameter sets", hugeSingle, "declares a picture of 256 x 192 pixels for an item of 20000 x 15000"},
      {"grid referring to itself", GridFile(GridData(1, 2, 512, 192), {1, 10}, coded.Ispe), "refers to itself"},
      {"grid with too few tiles", GridFile(GridData(2, 2, 512, 384), {1}, coded.Ispe), "refers to 1 tiles"},
      {"grid larger than its tiles", GridFile(GridData(1, 1, 300, 192), {1}, coded.Ispe), "do not cover"},
      {"tile decoding to another size", GridFile(GridData(1, 1, 240, 192), {1}, IspeBox(240, 192)), "not the grid's 240 x 192"},
      {"parameter set far larger than the item", GridFile(GridData(1, 1, 64, 64), {1}, IspeBox(64, 64)), "declares a picture of 256 x 192"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = DecodeError(c.File, "heic");
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  }

  // A loop of two grids, each the other's tile.
  {
    TFileLayout layout;
    layout.Primary = 10;
    layout.Items.push_back({10, "grid", GridData(1, 1, 64, 64), {}, true});
    layout.Items.push_back({11, "grid", GridData(1, 1, 64, 64), {}, true});
    layout.References.push_back({"dimg", 10, {11}});
    layout.References.push_back({"dimg", 11, {10}});
    EXPECT_NE(DecodeError(BuildHeif(layout), "heic").find("itself a grid"), std::string::npos);
  }

  // Cut anywhere, or with any byte of the boxes changed, the file is read or refused: never a
  // crash (the sanitizer builds watch the reads).
  for (size_t size = 0; size < good.size(); size += 7) {
    DecodeError(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), "heic");
  }
  for (size_t at = 0; at < mdat + 8; ++at) {
    Bytes changed = good;
    changed[at] ^= 0x5a;
    DecodeError(changed, "heic");
  }
}
