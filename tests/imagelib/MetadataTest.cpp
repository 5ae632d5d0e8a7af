// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// EXIF, IPTC and XMP: what ReadMetadata finds in files made by other tools, and what
// WriteMetadata leaves in a file, as seen by the exiv2 command-line tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/IOParams.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Image.h"
#include "imagelib/Metadata.h"
#include "imagelib/Resolution.h"
#include "imagelib/Thumbnail.h"
#include "tests/support/TestUtil.h"

namespace {

// A small 8-bit picture in the type the extension names.
std::string MakePicture(const TTempDir& dir, const std::string& name,
                        const std::string& size = "40x30") {
  // Writes a 8-bit red-to-blue gradient with ImageMagick's convert at the given size. convert
  // picks the output format from the file's extension, so the same call makes a JPEG, TIFF, WebP,
  // PNG, BMP or GIF. Each call at the same name replaces the earlier file.
  const std::string path = dir.File(name);
  Run(std::string(kConvert) + " -size " + size + " gradient:red-blue -depth 8 " +
      ShellQuote(path));
  return path;
}

// Each modify command becomes its own quoted -M option, and exiv2 applies them in place to the
// file, in order. Stderr is folded into stdout so any exiv2 message lands in the captured output.
void Exiv2Modify(const std::string& path, const std::vector<std::string>& commands) {
  std::string command = kExiv2;
  for (const std::string& c : commands) command += " -M" + ShellQuote(c);
  Run(command + " " + ShellQuote(path) + " 2>&1");
}

// The default "-pa" prints every tag with its interpreted value; callers pass "-pv" when they need
// the raw count column instead.
std::string Exiv2Print(const std::string& path, const char* option = "-pa") {
  return Run(std::string(kExiv2) + " " + option + " " + ShellQuote(path) + " 2>&1");
}

// The interpreted value exiv2 -pa prints for key; "(absent)" when the key is not listed.
std::string Exiv2Value(const std::string& listing, const std::string& key) {
  // Each line is split into key, type and count by stream extraction, and the rest of the line is
  // the value with its leading spaces dropped. For example, "Exif.Image.Software Ascii 8 OldTool"
  // gives "OldTool". A line whose value is all spaces gives an empty string, because erase(0,
  // npos) clears it.
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, type, count;
    fields >> name >> type >> count;
    if (name != key) continue;
    std::string value;
    std::getline(fields, value);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return "(absent)";
}

// The count column of exiv2 -pv for the tag name within IFD0: the stored byte count of an
// ASCII tag, terminator included.
std::string Exiv2Ifd0Count(const std::string& listing, const std::string& tagName) {
  // The -pv columns are read in order as tag number, group, name, type and count. Requiring the
  // group "Image" keeps a same-named tag in another directory from matching.
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string tag, group, name, type, count;
    fields >> tag >> group >> name >> type >> count;
    if (group == "Image" && name == tagName) return count;
  }
  return "(absent)";
}

// Used to ask whether any key of a whole family, such as "Iptc." or "Exif.Thumbnail.", appears in
// a listing.
bool HasLinePrefix(const std::string& listing, const std::string& prefix) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with(prefix)) return true;
  return false;
}

// This is a plain byte search over the whole file. Callers build the needle with an explicit
// length when it holds NUL bytes, so those bytes take part in the match.
bool ContainsBytes(const std::vector<uint8_t>& bytes, std::string_view needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// Reads the whole file into memory and lets ReadMetadata fill the returned params. ReadMetadata's
// return value is the orientation, handed out only when a pointer is given.
TIOParams ReadParams(const std::string& path, int* orientation = nullptr) {
  TIOParams params;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const int o = ReadMetadata(bytes, params);
  if (orientation) *orientation = o;
  return params;
}

// The file is read, changed in memory by WriteMetadata and written back over itself. The blank
// image passed along only carries the width and height; the carry test shows those reach the
// written dimension tags.
void WriteInto(const std::string& path, TFileTypeId type, const TIOParams& params, int width,
               int height) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  WriteMetadata(bytes, type, params, TImage(width, height));
  WriteBytes(path, bytes);
}

// Pairs a type id with the extension. The extension both makes convert produce that format and
// names the test instance.
struct TTarget {
  TFileTypeId Type;
  const char* Ext;
};

// Gives each parameterised instance a readable suffix such as "jpg" instead of an index.
std::string TargetName(const testing::TestParamInfo<TTarget>& info) {
  return info.param.Ext;
}

// ---------------------------------------------------------------------------------------------

class MetadataMembers : public testing::TestWithParam<TTarget> {};

// Each member is set, written into a real file and then checked twice. exiv2's independent reading
// is checked first, then ReadMetadata's own.
TEST_P(MetadataMembers, RoundTripThroughWrittenFile) {
  struct TCase {
    const char* Copyright;
    const char* Software;
    const char* Comment;
  };
  // The second and third cases leave members empty, which must leave the matching tag out of the
  // file altogether rather than write an empty one.
  const TCase cases[] = {
      {"© 2024 Jörg Müller", "Vantoria 0.1 — Straße", "Grüße aus 日本"},
      {"Ana Ñúñez", "", "Ελληνικά und ÄÖÜ äöü ß"},
      {"", "only software", ""},
  };
  TTempDir dir;
  // The same file name is reused for every case, so each iteration starts from a freshly generated
  // picture with no metadata left over from the case before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Comment);
    const std::string path = MakePicture(dir, std::string("m.") + GetParam().Ext);
    // The pixels are decoded before the write so the end of the loop can prove the metadata write
    // left them untouched.
    const TImage before = DecodeWithImageMagick(path);
    TIOParams params;
    params.SetCopyright(c.Copyright);
    params.SetSoftware(c.Software);
    params.SetXPComment(c.Comment);
    WriteInto(path, GetParam().Type, params, 40, 30);

    const std::string listing = Exiv2Print(path);
    const std::string absent = "(absent)";
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Copyright"), *c.Copyright ? c.Copyright : absent);
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Software"), *c.Software ? c.Software : absent);
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.XPComment"), *c.Comment ? c.Comment : absent);
    // The ASCII tags hold the UTF-8 bytes themselves, not a re-encoding.
    const std::string raw = Exiv2Print(path, "-pv");
    // The count is the UTF-8 byte length plus the terminator, so each two-byte character adds two.
    // A re-encoding into a single-byte set would give a smaller count and fail here.
    if (*c.Copyright) {
      EXPECT_EQ(Exiv2Ifd0Count(raw, "Copyright"), std::to_string(std::strlen(c.Copyright) + 1));
    }

    // Starting from 0 makes the check below prove that ReadMetadata reported 1 for a file with no
    // orientation tag.
    int orientation = 0;
    const TIOParams back = ReadParams(path, &orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_TRUE(back.HasExif());
    EXPECT_EQ(back.Copyright(), c.Copyright);
    EXPECT_EQ(back.Software(), c.Software);
    EXPECT_EQ(back.XPComment(), c.Comment);
    // Writing the metadata must not disturb the pixels (a TIFF is rewritten around them).
    EXPECT_EQ(DifferingPixels(before, DecodeWithImageMagick(path)), 0);
  }
}

// The emoji and the musical symbol lie outside the Basic Multilingual Plane. The comment must
// still read back as the identical UTF-8 string after a write.
TEST_P(MetadataMembers, CommentOutsideTheBasicPlaneSurvives) {
  TTempDir dir;
  const std::string path = MakePicture(dir, std::string("m.") + GetParam().Ext);
  TIOParams params;
  params.SetXPComment("smile 😀 𝄞 end");
  WriteInto(path, GetParam().Type, params, 40, 30);
  EXPECT_EQ(ReadParams(path).XPComment(), "smile 😀 𝄞 end");
}

// The source's block is edited, not rebuilt. Clearing one member removes only its tag, while the
// other tags that came from the source file (Software, Make) travel into the new target unchanged.
TEST_P(MetadataMembers, ErasingAMemberRemovesTheTagFromTheSource) {
  TTempDir dir;
  const std::string source = MakePicture(dir, std::string("s.") + GetParam().Ext);
  Exiv2Modify(source, {"set Exif.Image.Copyright Ascii Old Owner",
                       "set Exif.Image.Software Ascii OldTool", "set Exif.Image.Make Nikon"});
  TIOParams params = ReadParams(source);
  ASSERT_EQ(params.Copyright(), "Old Owner");
  params.SetCopyright("");
  const std::string target = MakePicture(dir, std::string("t.") + GetParam().Ext);
  WriteInto(target, GetParam().Type, params, 40, 30);
  const std::string listing = Exiv2Print(target);
  EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Copyright"), "(absent)");
  EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Software"), "OldTool");
  EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Make"), "Nikon");
}

// PNG is not among these targets; the write tests further down cover what PNG receives.
INSTANTIATE_TEST_SUITE_P(MetadataTargets, MetadataMembers,
                         testing::Values(TTarget{TFileTypeId::Jpeg, "jpg"},
                                         TTarget{TFileTypeId::Tiff, "tif"},
                                         TTarget{TFileTypeId::Webp, "webp"}),
                         TargetName);

// ---------------------------------------------------------------------------------------------

TEST(MetadataRead, MembersFromOtherToolsBecomeUtf8) {
  using TGetter = const std::string& (TIOParams::*)() const;
  struct TCase {
    std::string Command;  // for exiv2 -M
    TGetter Member;
    std::string Expected;
  };
  // Some commands give non-UTF-8 single-byte text, which must come back as UTF-8; one gives text
  // already in UTF-8, which must pass unchanged. The literal is split after "\xe4" because a hex
  // escape would otherwise swallow the following 'f'.
  const TCase cases[] = {
      {"set Exif.Image.Copyright Ascii J\xf6rg M\xfcller", &TIOParams::Copyright, "Jörg Müller"},
      {"set Exif.Image.Copyright Ascii \x80 5 \x93quoted\x94", &TIOParams::Copyright,
       "€ 5 “quoted”"},
      {"set Exif.Image.Copyright Ascii Jörg Müller", &TIOParams::Copyright, "Jörg Müller"},
      {"set Exif.Image.Software Ascii Gr\xe4" "fin", &TIOParams::Software, "Gräfin"},
      {"set Exif.Image.XPComment Byte 72 0 252 0 11 38 0 0", &TIOParams::XPComment, "Hü☋"},
      // Without a terminator, and with an odd trailing byte.
      {"set Exif.Image.XPComment Byte 79 0 75 0 33", &TIOParams::XPComment, "OK"},
  };
  TTempDir dir;
  // Each case regenerates r.jpg, so only the one tag it sets is present.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    const std::string path = MakePicture(dir, "r.jpg");
    Exiv2Modify(path, {c.Command});
    const TIOParams params = ReadParams(path);
    // Calls the getter through the member pointer on the params just read.
    const std::string got = (params.*c.Member)();
    EXPECT_EQ(got, c.Expected);
    EXPECT_TRUE(params.HasExif());
  }
}

// For each of the three types, a file with no tags must read as orientation 1, no EXIF flag and
// empty blocks.
TEST(MetadataRead, FileWithoutMetadataHasNoExif) {
  TTempDir dir;
  for (const char* ext : {"jpg", "tif", "png"}) {
    SCOPED_TRACE(ext);
    int orientation = 0;
    const TIOParams params = ReadParams(MakePicture(dir, std::string("plain.") + ext), &orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_FALSE(params.HasExif());
    EXPECT_TRUE(params.ExifBlock.empty());
    EXPECT_TRUE(params.IptcBlock.empty());
    EXPECT_TRUE(params.Copyright().empty());
  }
}

// Orientation is tried both in a JPEG and in a TIFF, for the identity, the half turn and both
// quarter turns.
TEST(MetadataRead, OrientationComesFromExif) {
  TTempDir dir;
  for (const char* ext : {"jpg", "tif"})
    for (int value : {1, 3, 6, 8}) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(value));
      const std::string path = MakePicture(dir, std::string("o.") + ext);
      // No type is given, so exiv2 stores the tag with its default type.
      Exiv2Modify(path, {"set Exif.Image.Orientation " + std::to_string(value)});
      int orientation = 0;
      ReadParams(path, &orientation);
      EXPECT_EQ(orientation, value);
    }
  // Values outside 1-8 mean nothing.
  const std::string path = MakePicture(dir, "bad.jpg");
  // 9 lies outside the range 1 to 8, so ReadMetadata falls back to 1 rather than passing the value
  // on.
  Exiv2Modify(path, {"set Exif.Image.Orientation 9"});
  int orientation = 0;
  ReadParams(path, &orientation);
  EXPECT_EQ(orientation, 1);
}

// A JPEG whose EXIF names an orientation is turned as it is decoded: pixel for pixel what the
// pixel-by-pixel turn of its stored rows gives, for every orientation, on a size of no whole
// blocks. When the quick look and the metadata disagree (a TIFF header the metadata library
// refuses), the metadata's word holds.
TEST(MetadataRead, AJpegIsDecodedUprightLikeItsTurnedRows) {
  TTempDir dir;
  // 150 × 141 is not a multiple of 8 or 16 on either axis, so the edge blocks are partial. The
  // fixed seed makes the plasma the same on every run.
  const std::string stored = dir.File("stored.jpg");
  ::Run(std::string(kConvert) + " -size 150x141 -seed 7 plasma:fractal -quality 90 " +
      ShellQuote(stored));
  // The reference decode of the untagged file gives the stored rows that every turned case is
  // compared against.
  TImage plain;
  TIOParams plainParams;
  LoadImageFile(stored, plain, plainParams);
  // Orientation 1 is the identity, so only 2 to 8 are tried.
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string path = dir.File("o" + std::to_string(orientation) + ".jpg");
    // Each variant is a byte copy of the same stored JPEG, so only the EXIF orientation differs
    // between cases.
    WriteBytes(path, ReadBytes(stored));
    Exiv2Modify(path, {"set Exif.Image.Orientation " + std::to_string(orientation)});
    // The quick look is checked first, so a failure here points at the hint rather than the
    // decode.
    ASSERT_EQ(JpegOrientationHint(ReadBytes(path)), orientation);
    TImage upright;
    TIOParams params;
    LoadImageFile(path, upright, params);
    TImage expected = plain;
    // The expected image is turned with the image's own ApplyOrientation on an alpha copy; the
    // alpha channel is removed afterwards so the layout matches the decoder's output.
    expected.AddAlpha(255);  // the pixel-by-pixel turn
    expected.ApplyOrientation(orientation);
    expected.RemoveAlpha();
    // For orientations 5 to 8 width and height swap, so the sizes are asserted before the bytes
    // are compared.
    ASSERT_EQ(upright.Width(), expected.Width());
    ASSERT_EQ(upright.Height(), expected.Height());
    EXPECT_EQ(upright.Data(), expected.Data());
  }

  // CMYK rows go through a conversion before they are put in place.
  const std::string cmyk = dir.File("cmyk.jpg");
  ::Run(std::string(kConvert) + " " + ShellQuote(stored) + " -colorspace CMYK " + ShellQuote(cmyk));
  // plainParams is reused only as a receiver here; its contents are not checked again.
  TImage cmykPlain;
  LoadImageFile(cmyk, cmykPlain, plainParams);
  // The CMYK file is tagged only after its plain decode, so cmykPlain holds the unturned rows.
  Exiv2Modify(cmyk, {"set Exif.Image.Orientation 8"});
  TImage cmykUpright;
  TIOParams cmykParams;
  LoadImageFile(cmyk, cmykUpright, cmykParams);
  cmykPlain.AddAlpha(255);
  cmykPlain.ApplyOrientation(8);
  cmykPlain.RemoveAlpha();
  EXPECT_EQ(cmykUpright.Data(), cmykPlain.Data());

  // o6.jpg is the orientation-6 copy left by the loop.
  std::vector<uint8_t> bytes = ReadBytes(dir.File("o6.jpg"));
  // The needle's end is given as the literal plus 8 so the two NUL bytes count. The match only
  // succeeds if the TIFF header is little-endian ("II").
  const auto tiff = std::search(bytes.begin(), bytes.end(), "Exif\0\0II", "Exif\0\0II" + 8);
  ASSERT_NE(tiff, bytes.end());
  // From the match, offsets 0 to 5 are the EXIF header, 6 and 7 the byte order, and 8 the low byte
  // of the TIFF magic number.
  tiff[8] = 43;  // not the TIFF magic 42
  const std::string refused = dir.File("refused.jpg");
  WriteBytes(refused, bytes);
  // The quick look still reports 6, while the full metadata read refuses the header. The unturned
  // width of 150 and the untouched pixels show that the metadata's answer wins.
  ASSERT_EQ(JpegOrientationHint(bytes), 6);
  TImage image;
  TIOParams params;
  LoadImageFile(refused, image, params);
  EXPECT_EQ(image.Width(), 150);
  EXPECT_EQ(image.Data(), plain.Data());
}

// The quick look at a JPEG's orientation reads only what is there and in order.
TEST(MetadataRead, TheOrientationHintReadsOnlyAnOrderlyFirstDirectory) {
  // A JPEG start with one EXIF segment around a TIFF structure, and the start of a scan.
  const auto jpeg = [](const std::vector<uint8_t>& tiff) {
    // The bytes form a JPEG start marker, then an APP1 marker and a big-endian length. The length
    // counts its own two bytes plus the six-byte EXIF header and the TIFF bytes; for the 26-byte
    // structure from little() it is 34. A start-of-scan marker with length 2 follows the segment.
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
    const size_t length = tiff.size() + 8;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    // The explicit length 6 keeps the two trailing NULs that a plain C-string constructor would
    // drop.
    for (char c : std::string("Exif\0\0", 6)) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x02});
    return out;
  };
  // One directory entry at offset 8: tag 0x0112, the given type, count and value.
  const auto little = [](uint16_t entries, uint16_t type, uint32_t count, uint16_t value) {
    // The bytes are "II", magic 42 and a first-directory offset of 8, then the entry count at
    // bytes 8 to 9. After that comes one 12-byte entry: tag bytes low first, type, count and
    // value. Four zero bytes close it as the next-directory offset, for 26 bytes in all.
    return std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0,
                                static_cast<uint8_t>(entries), static_cast<uint8_t>(entries >> 8),
                                0x12, 0x01, static_cast<uint8_t>(type), 0,
                                static_cast<uint8_t>(count), 0, 0, 0,
                                static_cast<uint8_t>(value), 0, 0, 0, 0, 0, 0, 0};
  };
  // The same one-entry directory in big-endian order, carrying the value 3 that its case expects.
  const std::vector<uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                    0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> cut = jpeg(little(1, 3, 1, 6));
  // Dropping 12 bytes removes the start-of-scan marker and the last 8 TIFF bytes, which hold the
  // entry's value and the next offset, while the length field still claims them.
  cut.resize(cut.size() - 12);
  std::vector<uint8_t> manyEntries = little(5000, 3, 1, 6);
  // The entry count becomes 5000, and byte 10 is the tag's low byte, so the first entry is not
  // orientation. A reader that trusted the count would walk 5000 × 12 bytes past a 26-byte
  // structure.
  manyEntries[10] = 0x13;  // another tag first; the rest is past the end
  std::vector<uint8_t> farDirectory = little(1, 3, 1, 6);
  // Byte 4 is the low byte of the directory offset. 0xF0 (240) points far past the 26 bytes given.
  farDirectory[4] = 0xF0;
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
    int Expected;
  } cases[] = {
      {"little-endian", jpeg(little(1, 3, 1, 6)), 6},
      {"big-endian", jpeg(big), 3},
      {"a LONG value", jpeg(little(1, 4, 1, 6)), 1},
      {"no value", jpeg(little(1, 3, 0, 6)), 1},
      {"a value beyond 8", jpeg(little(1, 3, 1, 9)), 1},
      {"more entries than bytes", jpeg(manyEntries), 1},
      {"a directory beyond the segment", jpeg(farDirectory), 1},
      {"a segment cut short", cut, 1},
      {"no EXIF", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, 1},
      {"no JPEG", {'I', 'I', 42, 0}, 1},
  };
  // Every case other than the two orderly ones must fall back to 1, the same value used when no
  // orientation is found.
  for (const auto& c : cases) EXPECT_EQ(JpegOrientationHint(c.Bytes), c.Expected) << c.What;
}

// Bytes that are not a picture Exiv2 knows, or are cut short, give an empty read.
TEST(MetadataRead, UnreadableBytesGiveNothing) {
  TTempDir dir;
  const std::string tagged = MakePicture(dir, "t.jpg");
  // A properly tagged JPEG supplies the first 30 bytes of the cut-short input, so even a real
  // start with tags in it is not enough.
  Exiv2Modify(tagged, {"set Exif.Image.Make Canon", "set Exif.Image.Orientation 6"});
  const std::vector<uint8_t> jpeg = ReadBytes(tagged);
  // A fixed seed and an integer recurrence give the same 3000 pseudo-random bytes on every run;
  // each byte is the top 8 bits of the state.
  std::vector<uint8_t> random(3000);
  uint32_t state = 12345;
  for (uint8_t& b : random) b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
  // The inputs are: nothing, noise, a bare GIF signature, a bare JPEG start marker, a truncated
  // tagged JPEG, and two bare TIFF-style headers, one in each byte order, with nothing readable
  // behind them.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      random,
      {'G', 'I', 'F', '8', '9', 'a'},
      {0xff, 0xd8},
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30),
      {0x49, 0x49, 0x2a, 0x00, 0xff, 0xff, 0xff, 0x7f},
      {0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, 0xff, 0xff},
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    TIOParams params;
    // Every unreadable input must give orientation 1 and no EXIF flag, not an exception.
    EXPECT_EQ(ReadMetadata(inputs[i], params), 1);
    EXPECT_FALSE(params.HasExif());
  }
}

// A damaged EXIF block costs the EXIF, never the load; the rest of the metadata is still read
// and what was kept can be written again.
TEST(MetadataRead, DamagedExifBlockDoesNotThrow) {
  TTempDir dir;
  const std::string path = MakePicture(dir, "d.jpg");
  Exiv2Modify(path, {"set Exif.Image.Make Canon", "set Exif.Image.Orientation 6",
                     "set Exif.Photo.ExposureTime 1/250", "set Xmp.dc.subject beach"});
  const std::vector<uint8_t> original = ReadBytes(path);
  const auto at = std::search(original.begin(), original.end(), "Exif\0\0", "Exif\0\0" + 6);
  ASSERT_NE(at, original.end());
  // tiff is the offset of the TIFF header, just past the six-byte EXIF header, and every damage
  // offset below counts from it.
  const size_t tiff = static_cast<size_t>(at - original.begin()) + 6;

  struct TDamage {
    const char* Name;
    // The offsets assume the first directory starts right after the 8-byte header: count at 8,
    // first entry's tag at 10, its type at 12 and its count at 14.
    size_t Offset;  // from the TIFF header
    std::vector<uint8_t> Bytes;
    bool KeepsXmp;
  };
  // The "segment length" offset wraps around in size_t arithmetic, so tiff + offset lands 8 bytes
  // before the header, on the APP1 length bytes. A length of 0xFFFF then swallows the following
  // XMP segment, which is why that case keeps no XMP.
  const TDamage damages[] = {
      {"byte order mark", 0, {'X', 'Y'}, true},
      {"IFD0 offset past the end", 4, {0x00, 0xff, 0xff, 0xff}, true},
      {"entry count", 8, {0xff, 0xff}, true},
      {"first entry's count", 14, {0xff, 0xff, 0xff, 0x7f}, true},
      {"first entry's type", 12, {0x77, 0x00}, true},
      {"segment length", static_cast<size_t>(-8), {0xff, 0xff}, false},
  };
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.Name);
    std::vector<uint8_t> bytes = original;
    // Each damage is applied to a fresh copy of the original bytes, so the cases never add up.
    std::copy(d.Bytes.begin(), d.Bytes.end(), bytes.begin() + (tiff + d.Offset));
    TIOParams params;
    int orientation = 0;
    // Orientation is pre-set to 0 and must end in 1 to 8, so a read that returned nothing valid
    // would show.
    EXPECT_NO_THROW(orientation = ReadMetadata(bytes, params));
    EXPECT_GE(orientation, 1);
    EXPECT_LE(orientation, 8);
    if (d.KeepsXmp) {
      EXPECT_NE(params.XmpPacket.find("beach"), std::string::npos);
    }
    // If the damage cost the EXIF block, the loss must be reported as a warning rather than
    // silently.
    if (params.ExifBlock.empty()) {
      EXPECT_FALSE(params.Warnings.empty());
    }

    // Whatever survived the damaged read must still be writable into a clean JPEG without
    // throwing.
    std::vector<uint8_t> target = ReadBytes(MakePicture(dir, "target.jpg"));
    EXPECT_NO_THROW(WriteMetadata(target, TFileTypeId::Jpeg, params, TImage(40, 30)));
  }
}

TEST(MetadataRead, DamagedXmpPacketIsDropped) {
  TTempDir dir;
  const std::string path = MakePicture(dir, "x.jpg");
  Exiv2Modify(path, {"set Exif.Image.Make Canon", "set Xmp.dc.subject beach"});
  std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string tag = "<rdf:RDF";
  auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(at, bytes.end());
  // Changing the 'r' to '!' turns the opening tag into "<!df:RDF", which no XML parser accepts.
  at[1] = '!';  // no longer well-formed XML
  TIOParams params;
  ReadMetadata(bytes, params);
  EXPECT_TRUE(params.XmpPacket.empty());
  EXPECT_TRUE(params.HasExif());
  // Exactly one warning is expected, and the EXIF part of the same file is still read.
  EXPECT_EQ(params.Warnings, std::vector<std::string>{"The XMP data is damaged and was left out."});
}

// ---------------------------------------------------------------------------------------------

struct TCarryCase {
  // The source type is given only as an extension, since it is made by convert and read back; the
  // target needs the type id for WriteMetadata.
  const char* SourceExt;
  TTarget Target;
};

// The fixture adds nothing of its own; it exists to take TCarryCase parameters.
class MetadataCarry : public testing::TestWithParam<TCarryCase> {};

// Camera data of a loaded file reaches the saved one; the saved file's own layout, size and
// orientation replace the source's.
TEST_P(MetadataCarry, CameraDataSurvivesIntoANewFile) {
  // The source is tagged with camera, date, GPS, IPTC and XMP data, plus orientation 6 in both
  // EXIF and XMP, so the test can check every group that the carry must keep or replace.
  const TCarryCase& c = GetParam();
  TTempDir dir;
  const std::string source = MakePicture(dir, std::string("source.") + c.SourceExt, "40x30");
  Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Exif.Image.Model EOS 5D",
                       "set Exif.Image.Orientation 6", "set Exif.Photo.ExposureTime 1/250",
                       "set Exif.Photo.DateTimeOriginal 2021:07:14 10:20:30",
                       "set Exif.Photo.PixelXDimension Long 40",
                       "set Exif.Photo.PixelYDimension Long 30",
                       "set Exif.GPSInfo.GPSLatitudeRef N",
                       "set Exif.GPSInfo.GPSLatitude 52/1 30/1 0/1",
                       "set Iptc.Application2.Keywords holiday", "set Xmp.dc.subject beach",
                       "set Xmp.tiff.Orientation 6"});
  int orientation = 0;
  const TIOParams params = ReadParams(source, &orientation);
  // The orientation that the read reports comes from the source's tags.
  EXPECT_EQ(orientation, 6);
  EXPECT_TRUE(params.HasExif());

  // The target is deliberately a different size from the source, so the dimension tags can only
  // match if they come from the written image.
  const std::string target =
      MakePicture(dir, std::string("target.") + c.Target.Ext, "24x16");
  const TImage before = DecodeWithImageMagick(target);
  WriteInto(target, c.Target.Type, params, 24, 16);
  const std::string listing = Exiv2Print(target);

  // Orientation reads "top, left" in both EXIF and XMP, and the pixel dimensions read 24 × 16.
  // These come from the target written here, not from the source's values 6 and 40 × 30.
  const std::pair<const char*, const char*> expected[] = {
      {"Exif.Image.Make", "Canon"},
      {"Exif.Image.Model", "EOS 5D"},
      {"Exif.Image.Orientation", "top, left"},
      {"Exif.Photo.ExposureTime", "1/250 s"},
      {"Exif.Photo.DateTimeOriginal", "2021:07:14 10:20:30"},
      {"Exif.Photo.PixelXDimension", "24"},
      {"Exif.Photo.PixelYDimension", "16"},
      {"Exif.GPSInfo.GPSLatitudeRef", "North"},
      {"Exif.GPSInfo.GPSLatitude", "52deg 30' 0\""},
      {"Iptc.Application2.Keywords", "holiday"},
      {"Xmp.dc.subject", "beach"},
      {"Xmp.tiff.Orientation", "top, left"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Exiv2Value(listing, key), value) << key;

  // exiv2 lists a TIFF's own layout under Exif.Image, so the absence check applies only to JPEG;
  // the TIFF branch instead checks that its layout tags are its own.
  if (c.Target.Type == TFileTypeId::Jpeg) {
    // No TIFF layout in a JPEG's EXIF.
    for (const char* key :
         {"Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample",
          "Exif.Image.Compression", "Exif.Image.StripOffsets", "Exif.Image.StripByteCounts",
          "Exif.Image.RowsPerStrip", "Exif.Image.PlanarConfiguration",
          "Exif.Image.PhotometricInterpretation", "Exif.Image.SamplesPerPixel",
          "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA", "Exif.Image.PageNumber"})
      EXPECT_EQ(Exiv2Value(listing, key), "(absent)") << key;
  } else {
    // The TIFF keeps its own layout, not the source's.
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.ImageWidth"), "24");
    // 16 is the target's height; the source's would be 30.
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.ImageLength"), "16");
  }
  // Rewriting a TIFF around its pixels must leave every pixel as it was.
  EXPECT_EQ(DifferingPixels(before, DecodeWithImageMagick(target)), 0);
}

// All four combinations of JPEG and TIFF source and target run, named for example "tif_to_jpg".
INSTANTIATE_TEST_SUITE_P(
    MetadataSourcesAndTargets, MetadataCarry,
    testing::Values(TCarryCase{"jpg", {TFileTypeId::Jpeg, "jpg"}},
                    TCarryCase{"jpg", {TFileTypeId::Tiff, "tif"}},
                    TCarryCase{"tif", {TFileTypeId::Jpeg, "jpg"}},
                    TCarryCase{"tif", {TFileTypeId::Tiff, "tif"}}),
    [](const testing::TestParamInfo<TCarryCase>& info) {
      return std::string(info.param.SourceExt) + "_to_" + info.param.Target.Ext;
    });

// The EXIF block read from a TIFF must hold only the camera data. Strip layout, IPTC and XMP tags
// belong to the TIFF's own structure and are kept in their separate fields.
TEST(MetadataCarry, TiffLayoutStaysOutOfTheExifBlock) {
  TTempDir dir;
  const std::string source = MakePicture(dir, "layout.tif");
  Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Xmp.dc.subject beach",
                       "set Iptc.Application2.Keywords holiday"});
  const TIOParams params = ReadParams(source);
  // Decode the block the way a writer would see it: only the camera data is left.
  const std::string blockPath = dir.File("block.tif");
  // The block is written as a stand-alone .tif file so exiv2 can list it the way a writer that
  // embeds it would see it.
  WriteBytes(blockPath, params.ExifBlock);
  const std::string listing = Exiv2Print(blockPath);
  EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Make"), "Canon");
  for (const char* key : {"Exif.Image.ImageWidth", "Exif.Image.StripOffsets",
                          "Exif.Image.BitsPerSample", "Exif.Image.XMLPacket",
                          "Exif.Image.IPTCNAA", "Exif.Image.PlanarConfiguration"})
    EXPECT_EQ(Exiv2Value(listing, key), "(absent)") << key;
  // XMP and IPTC still arrive, but in XmpPacket and IptcBlock rather than inside the EXIF block.
  EXPECT_NE(params.XmpPacket.find("beach"), std::string::npos);
  EXPECT_FALSE(params.IptcBlock.empty());
}

// ---------------------------------------------------------------------------------------------

// What each target type gets from a fully tagged source, depending on the has-EXIF flag.
TEST(MetadataWrite, EachTypeGetsWhatItCanHold) {
  TTempDir dir;
  const std::string source = MakePicture(dir, "source.jpg");
  Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Exif.Image.Copyright Ascii Someone",
                       "set Iptc.Application2.Keywords holiday", "set Xmp.dc.subject beach"});
  const TIOParams loaded = ReadParams(source);
  ASSERT_FALSE(loaded.ExifBlock.empty());

  // The first three flags shape the params; the last three say what exiv2 must find in the written
  // file.
  struct TCase {
    TFileTypeId Type;
    const char* Ext;
    bool HasExif;
    bool Iptc;
    bool Xmp;
    bool ExpectExif;
    bool ExpectIptc;
    bool ExpectXmp;
  };
  // The table shows three outcomes. JPEG and TIFF take IPTC whenever it is given. PNG and WebP
  // never carry IPTC here, even when it is given. WebP with EXIF off and no XMP receives nothing.
  const TCase cases[] = {
      {TFileTypeId::Jpeg, "jpg", false, true, true, false, true, true},
      {TFileTypeId::Jpeg, "jpg", false, false, true, false, false, true},
      {TFileTypeId::Jpeg, "jpg", true, false, false, true, false, false},
      {TFileTypeId::Tiff, "tif", false, true, true, false, true, true},
      {TFileTypeId::Png, "png", true, true, true, true, false, true},
      {TFileTypeId::Png, "png", false, true, true, false, false, true},
      {TFileTypeId::Webp, "webp", true, true, true, true, false, true},
      {TFileTypeId::Webp, "webp", false, true, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + (c.HasExif ? " exif" : "") + (c.Iptc ? " iptc" : "") +
                 (c.Xmp ? " xmp" : ""));
    // Each case starts from a copy of the same loaded params; only the has-EXIF flag and the two
    // blocks are changed.
    TIOParams params = loaded;
    params.SetHasExif(c.HasExif);
    if (!c.Iptc) params.IptcBlock.clear();
    if (!c.Xmp) params.XmpPacket.clear();
    const std::string target = MakePicture(dir, std::string("t.") + c.Ext);
    WriteInto(target, c.Type, params, 40, 30);
    const std::string listing = Exiv2Print(target);
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Make") == "Canon", c.ExpectExif);
    EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Copyright") == "Someone", c.ExpectExif);
    EXPECT_EQ(HasLinePrefix(listing, "Iptc."), c.ExpectIptc);
    EXPECT_EQ(Exiv2Value(listing, "Xmp.dc.subject") == "beach", c.ExpectXmp);
    // TIFF is skipped because its own layout tags always list under "Exif." whatever the flag
    // says.
    if (c.Type != TFileTypeId::Tiff) EXPECT_EQ(HasLinePrefix(listing, "Exif."), c.ExpectExif);
    if (c.Type == TFileTypeId::Jpeg)
      EXPECT_EQ(ContainsBytes(ReadBytes(target), std::string_view("Exif\0\0", 6)), c.ExpectExif);
    if (c.Type == TFileTypeId::Png)
      EXPECT_EQ(ContainsBytes(ReadBytes(target), "eXIf"), c.ExpectExif);
    if (c.Type == TFileTypeId::Webp)
      EXPECT_EQ(ContainsBytes(ReadBytes(target), "EXIF"), c.ExpectExif);
  }
}

// Nothing to write, or a type that holds no metadata: the bytes stay exactly as encoded.
TEST(MetadataWrite, LeavesBytesAloneWhenThereIsNothingToWrite) {
  TTempDir dir;
  const std::string source = MakePicture(dir, "source.jpg");
  Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Xmp.dc.subject beach"});
  const TIOParams tagged = ReadParams(source);
  TIOParams exifNotWanted = tagged;
  exifNotWanted.XmpPacket.clear();
  // IPTC stays in this copy, but PNG and WebP take no IPTC, so for those types nothing is left to
  // write.
  exifNotWanted.SetHasExif(false);

  struct TCase {
    TFileTypeId Type;
    const char* Ext;
    const TIOParams* Params;
  };
  // Default params carry no metadata at all.
  const TIOParams empty;
  const TCase cases[] = {
      {TFileTypeId::Jpeg, "jpg", &empty}, {TFileTypeId::Tiff, "tif", &empty},
      {TFileTypeId::Png, "png", &empty},  {TFileTypeId::Png, "png", &exifNotWanted},
      {TFileTypeId::Webp, "webp", &empty}, {TFileTypeId::Webp, "webp", &exifNotWanted},
      {TFileTypeId::Bmp, "bmp", &tagged}, {TFileTypeId::Gif, "gif", &tagged},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ext);
    const std::vector<uint8_t> encoded = ReadBytes(MakePicture(dir, std::string("a.") + c.Ext));
    std::vector<uint8_t> bytes = encoded;
    WriteMetadata(bytes, c.Type, *c.Params, TImage(40, 30));
    // BMP and GIF must stay byte-identical even with fully tagged params.
    EXPECT_EQ(bytes, encoded);
  }
}

TEST(MetadataWrite, BadInputBecomesAReadableError) {
  TTempDir dir;
  const std::vector<uint8_t> jpeg = ReadBytes(MakePicture(dir, "a.jpg"));
  TIOParams badXmp;
  // The packet never closes its elements, so it cannot be parsed.
  badXmp.XmpPacket = "<x:xmpmeta><rdf:RDF><unclosed";
  TIOParams exif;
  // Setting a member gives WriteMetadata EXIF to write, so the non-JPEG cases do reach the
  // container code.
  exif.SetCopyright("me");
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const TIOParams* Params;
  };
  const TCase cases[] = {
      {"damaged XMP packet", jpeg, &badXmp},
      {"not a JPEG", std::vector<uint8_t>(100, 0x42), &exif},
      {"truncated JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4), &exif},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bytes = c.Bytes;
    try {
      WriteMetadata(bytes, TFileTypeId::Jpeg, *c.Params, TImage(40, 30));
      // Reaching this line means WriteMetadata returned normally, which counts as a failure.
      ADD_FAILURE() << "no error";
    } catch (const TImageError& e) {
      // Every failure must come out as a TImageError with this prefix, whether the XMP or the
      // container was at fault.
      EXPECT_TRUE(std::string(e.what()).starts_with("cannot write the metadata")) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Through the file layer: the codecs and the metadata together.

bool IsRed(uint32_t color) {
  // PixelColor keeps red in the low byte, as the check here shows. The thresholds leave room for
  // lossy compression around pure red.
  return (color & 0xff) > 180 && ((color >> 8) & 0xff) < 80 && ((color >> 16) & 0xff) < 80;
}

TEST(MetadataFile, OrientedJpegTiffAndWebpLoadUprightAndSaveUpright) {
  struct TCase {
    int Orientation;
    int Width;  // upright
    int Height;
    int RedX;  // where the block drawn at the stored top-left corner shows
    int RedY;
  };
  // The red block covers 8 × 8 pixels in the stored top-left corner of a 40 × 30 picture, and each
  // probe sits 3 pixels inside it, away from blurred edges. After a half turn the block covers 32
  // to 39 by 22 to 29, so 36, 26 falls inside it.
  const TCase cases[] = {
      {1, 40, 30, 3, 3},
      {3, 40, 30, 36, 26},
      {6, 30, 40, 26, 3},
      {8, 30, 40, 3, 36},
  };
  TTempDir dir;
  // Each extension is held as a std::string so it can be joined with "+" below.
  for (const std::string ext : {"jpg", "tif", "webp"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(ext + " " + std::to_string(c.Orientation));
      const std::string path = dir.File("o." + ext);
      ::Run(std::string(kConvert) + " -size 40x30 xc:black -fill red -draw 'rectangle 0,0 7,7' " +
          ShellQuote(path));
      Exiv2Modify(path, {"set Exif.Image.Orientation " + std::to_string(c.Orientation),
                         "set Exif.Image.Make Canon"});
      TImage image;
      TIOParams params;
      DecodeImage(ReadBytes(path), "", image, params);
      ASSERT_EQ(image.Width(), c.Width);
      ASSERT_EQ(image.Height(), c.Height);
      EXPECT_TRUE(IsRed(image.PixelColor(c.RedX, c.RedY)));
      // The mirror point of the probe must be black. Masking with 0xe0e0e0 keeps the top three
      // bits of each channel, so noise below 32, such as 0x1f1f1f, still counts as black.
      EXPECT_EQ(image.PixelColor(c.Width - 1 - c.RedX, c.Height - 1 - c.RedY) & 0xe0e0e0, 0u);

      // Saved, the pixels are upright and the EXIF says so: loading again changes nothing.
      const std::string saved = dir.File("saved." + ext);
      // The loaded image is already upright, so the save must store orientation 1 to avoid a
      // second turn on the next load.
      SaveImageFile(saved, image, params);
      const std::string listing = Exiv2Print(saved);
      EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Orientation"), "top, left");
      EXPECT_EQ(Exiv2Value(listing, "Exif.Image.Make"), "Canon");
      TImage again;
      TIOParams againParams;
      // Reloading the saved file must give the same width and red corner, proving it is not turned
      // twice.
      LoadImageFile(saved, again, againParams);
      ASSERT_EQ(again.Width(), c.Width);
      EXPECT_TRUE(IsRed(again.PixelColor(c.RedX, c.RedY)));
    }
  }
}

TEST(MetadataFile, IccProfileSurvivesLoadAndSave) {
  TTempDir dir;
  // Whatever RgbIccProfile returns is written to disk and embedded by convert; the test needs only
  // its exact bytes.
  const std::vector<uint8_t> icc = RgbIccProfile(400);
  const std::string iccPath = dir.File("fake.icc");
  WriteBytes(iccPath, icc);
  for (const char* ext : {"jpg", "tif", "png", "webp"}) {
    SCOPED_TRACE(ext);
    const std::string source = dir.File(std::string("source.") + ext);
    ::Run(std::string(kConvert) + " -size 40x30 gradient:red-blue -depth 8 -profile " +
        ShellQuote(iccPath) + " " + ShellQuote(source));
    // Metadata to write makes the save go through Exiv2, which must keep the profile.
    Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Xmp.dc.subject beach"});
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    // The profile must come back byte for byte from the load.
    EXPECT_EQ(params.IccProfile, icc);

    const std::string saved = dir.File(std::string("saved.") + ext);
    SaveImageFile(saved, image, params);
    TImage again;
    TIOParams againParams;
    LoadImageFile(saved, again, againParams);
    EXPECT_EQ(againParams.IccProfile, icc);
    // The XMP must also survive the same save.
    EXPECT_NE(againParams.XmpPacket.find("beach"), std::string::npos);
  }
}

// The values exiftool prints for the tags, one line each, "-" for a tag the file lacks.
std::string ExiftoolValues(const std::string& path, const std::string& tags) {
  // -f makes exiftool print "-" for a missing tag, and -s3 prints only values, one per line.
  return ::Run(std::string(kExiftool) + " -f -s3 " + tags + " " + ShellQuote(path));
}

// Fits the bound keeping the aspect, never enlarges, and keeps a flat colour flat.
TEST(Thumbnail, ReducedImageFitsTheBound) {
  struct TCase {
    int Width, Height, ExpectedWidth, ExpectedHeight;
  };
  const TCase cases[] = {
      {3000, 2000, 160, 107}, {2000, 3000, 80, 120}, {1, 5000, 1, 120}, {100, 50, 100, 50}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    TImage image(c.Width, c.Height);
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) image.SetPixelColor(x, y, 0x3366cc);
    const TImage reduced = ReducedImage(image, 160, 120);
    EXPECT_EQ(reduced.Width(), c.ExpectedWidth);
    EXPECT_EQ(reduced.Height(), c.ExpectedHeight);
    // Sampling every seventh pixel checks that resampling a flat colour leaves it unchanged
    // without testing every pixel.
    for (int y = 0; y < reduced.Height(); y += 7)
      for (int x = 0; x < reduced.Width(); x += 7) EXPECT_EQ(reduced.PixelColor(x, y), 0x3366ccu);
  }
}

// A camera's thumbnail shows the photo as shot. Once the photo is turned upright and marked,
// the thumbnail must show that, or the clean picture travels inside the marked file.
TEST(MetadataFile, ThumbnailIsMadeAgainFromTheWrittenPixels) {
  // The photo is red with a blue left half, and the inserted thumbnail is plain lime. A thumbnail
  // that still looks lime therefore comes from the camera rather than from the saved pixels. exiv2
  // -it takes the thumbnail from the file named after the photo with "-thumb".
  TTempDir dir;
  const std::string source = dir.File("camera.jpg");
  ::Run(std::string(kConvert) + " -size 320x200 xc:red -fill blue -draw 'rectangle 0,0 159,199' " +
        ShellQuote(source));
  ::Run(std::string(kConvert) + " -size 160x100 xc:lime " + ShellQuote(dir.File("camera-thumb.jpg")));
  ::Run(std::string(kExiv2) + " -it " + ShellQuote(source));
  Exiv2Modify(source, {"set Exif.Image.Orientation 6", "set Exif.Image.Make Canon"});
  ASSERT_TRUE(HasLinePrefix(Exiv2Print(source), "Exif.Thumbnail."));

  TImage image;
  TIOParams params;
  LoadImageFile(source, image, params);
  // Orientation 6 swaps the axes, so the 320 × 200 photo loads 200 wide.
  ASSERT_EQ(image.Width(), 200);
  for (int y = 100; y < 140; ++y)  // a white mark
    for (int x = 20; x < 180; ++x) image.SetPixelColor(x, y, 0xffffff);

  struct TCase {
    const char* Ext;
    bool KeepsThumbnail;
  };
  // Only the JPEG keeps a thumbnail; the PNG and TIFF saves drop it, though the Make tag still
  // arrives.
  for (const TCase& c : {TCase{"jpg", true}, TCase{"png", false}, TCase{"tif", false}}) {
    SCOPED_TRACE(c.Ext);
    const std::string saved = dir.File(std::string("marked.") + c.Ext);
    SaveImageFile(saved, image, params);
    EXPECT_EQ(HasLinePrefix(Exiv2Print(saved), "Exif.Thumbnail."), c.KeepsThumbnail);
    EXPECT_EQ(Exiv2Value(Exiv2Print(saved), "Exif.Image.Make"), "Canon");
    if (!c.KeepsThumbnail) continue;
    const std::string thumbPath = dir.File("thumb.jpg");
    ::Run(std::string(kExiftool) + " -b -ThumbnailImage " + ShellQuote(saved) + " > " +
          ShellQuote(thumbPath));
    const TImage thumb = DecodeWithImageMagick(thumbPath);
    // 200 × 320 upright within 160 × 120.
    EXPECT_EQ(thumb.Width(), 75);
    EXPECT_EQ(thumb.Height(), 120);
    // A PSNR above 30 against the saved pixels, white mark included, shows the thumbnail was made
    // again rather than copied from the camera.
    EXPECT_GT(Psnr(ReducedImage(DecodeWithImageMagick(saved), 75, 120), thumb), 30.0);
  }

  // A source without a thumbnail gets none.
  TIOParams plain;
  // Setting Software gives the save something to write, but this params holds no thumbnail, so
  // none may appear.
  plain.SetSoftware("x");
  const std::string saved = dir.File("plain.jpg");
  SaveImageFile(saved, image, plain);
  EXPECT_FALSE(HasLinePrefix(Exiv2Print(saved), "Exif.Thumbnail."));
}

// A camera JPEG saved as PNG keeps its EXIF, in the eXIf chunk before the pixels, and a PNG
// saved again as PNG keeps it too.
TEST(MetadataFile, PngCarriesExifInTheExifChunk) {
  TTempDir dir;
  const std::string source = MakePicture(dir, "camera.jpg");
  Exiv2Modify(source, {"set Exif.Image.Make Canon", "set Exif.Photo.ExposureTime 1/250",
                       "set Exif.Image.Copyright Ascii Old Owner"});
  TImage image;
  TIOParams params;
  LoadImageFile(source, image, params);
  params.SetCopyright("© Ana Núñez");

  const std::string first = dir.File("first.png");
  SaveImageFile(first, image, params);
  TImage again;
  TIOParams againParams;
  LoadImageFile(first, again, againParams);
  EXPECT_EQ(againParams.Copyright(), "© Ana Núñez");
  const std::string second = dir.File("second.png");
  // The reloaded file is saved again, so the checks below cover both a first and a second PNG
  // save.
  SaveImageFile(second, again, againParams);

  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ExiftoolValues(path, "-EXIF:Make -EXIF:ExposureTime -EXIF:Copyright -XMP-dc:Rights"),
              "Canon\n1/250\n© Ana Núñez\n© Ana Núñez\n");
    EXPECT_EQ(ExiftoolValues(path, "-Warning"), "-\n");  // no chunk out of place
    EXPECT_EQ(Exiv2Value(Exiv2Print(path), "Exif.Image.Make"), "Canon");
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const auto exif = std::search(bytes.begin(), bytes.end(), "eXIf", "eXIf" + 4);
    const auto idat = std::search(bytes.begin(), bytes.end(), "IDAT", "IDAT" + 4);
    // If no eXIf chunk is found, the search returns end(), which is not before IDAT, so this check
    // fails too.
    EXPECT_LT(exif, idat);
  }
}

// gAMA, cHRM and sRGB as read: without them a gamma-1.0 picture shows darker.
TEST(MetadataFile, PngColourChunksSurviveLoadAndSave) {
  TTempDir dir;
  const std::string linear = dir.File("linear.png");
  ::Run(std::string(kConvert) + " -size 16x8 gradient: -set gamma 1.0 " +
        "-define png:exclude-chunks=cHRM,sRGB,bKGD " + ShellQuote(linear));
  const std::string chromaticities = dir.File("chromaticities.png");
  ::Run(std::string(kConvert) + " -size 16x8 gradient:red-blue " + ShellQuote(chromaticities));
  const std::string srgb = dir.File("srgb.png");
  TIOParams srgbParams;
  srgbParams.PngSrgbIntent = 1;
  // This file comes from the project's own saver, with an sRGB intent of 1 set, which exiftool
  // prints as "Relative Colorimetric".
  SaveImageFile(srgb, MakeTestImage(16, 8), srgbParams);

  const std::string tags = "-PNG:Gamma -PNG:WhitePointX -PNG:RedY -PNG:BlueX -PNG:SRGBRendering";
  struct TCase {
    std::string Source;
    const char* Expected;
  };
  const TCase cases[] = {
      {linear, "1\n-\n-\n-\n-\n"},
      {chromaticities, "2.2\n0.3127\n0.33\n0.15\n-\n"},
      {srgb, "2.2\n0.3127\n0.33\n0.15\nRelative Colorimetric\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    // The source is asserted first, so a failure in the round trip cannot come from a source
    // lacking its chunks.
    ASSERT_EQ(ExiftoolValues(c.Source, tags), c.Expected);
    TImage image;
    TIOParams params;
    LoadImageFile(c.Source, image, params);
    const std::string saved = dir.File("saved.png");
    SaveImageFile(saved, image, params);
    EXPECT_EQ(ExiftoolValues(saved, tags), c.Expected);
  }
}

// Most camera JPEGs name their resolution only in EXIF; it reaches every type that holds one.
// The missing axis takes the other's value; per centimetre becomes per inch.
TEST(MetadataFile, ResolutionFromExifReachesEveryWrittenType) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Tags;
    double DpiX, DpiY;
  };
  // 118.11 per centimetre is 300 per inch (118.11 × 2.54 = 300). With one axis given, the missing
  // axis takes the other's value. Unit 1 names no unit, so both values read as 0 and nothing is
  // written.
  const TCase cases[] = {
      {"inch", {"set Exif.Image.XResolution 300/1", "set Exif.Image.YResolution 150/1",
                "set Exif.Image.ResolutionUnit 2"}, 300, 150},
      {"centimetre", {"set Exif.Image.XResolution 11811/100", "set Exif.Image.YResolution 11811/100",
                      "set Exif.Image.ResolutionUnit 3"}, 300, 300},
      {"one axis", {"set Exif.Image.XResolution 240/1"}, 240, 240},
      {"no unit", {"set Exif.Image.XResolution 240/1", "set Exif.Image.ResolutionUnit 1"}, 0, 0},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Our encoder's JFIF header names an aspect ratio only when no resolution is given.
    const std::string source = dir.File("camera.jpg");
    // The source comes from the project's own encoder with default params, so its JFIF header
    // carries no resolution and the EXIF tags alone decide.
    SaveImageFile(source, MakeTestImage(24, 16), TIOParams());
    Exiv2Modify(source, c.Tags);
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    EXPECT_EQ(params.DpiX, c.DpiX);
    EXPECT_EQ(params.DpiY, c.DpiY);
    // With no resolution there is nothing to check in the written files.
    if (c.DpiX == 0) continue;
    for (const char* ext : {"tif", "png", "bmp", "psd", "jpg", "pcx"}) {
      SCOPED_TRACE(ext);
      const std::string saved = dir.File(std::string("saved.") + ext);
      SaveImageFile(saved, image, params);
      // identify converts each written file's resolution to pixels per inch and rounds it, so
      // small unit-conversion differences still match.
      EXPECT_EQ(::Run(std::string(kIdentify) +
                      " -units PixelsPerInch -format '%[fx:round(resolution.x)]x%[fx:round(resolution.y)]' " +
                      ShellQuote(saved)),
                std::to_string(static_cast<int>(c.DpiX)) + "x" + std::to_string(static_cast<int>(c.DpiY)));
    }
  }
}

TEST(MetadataFile, JpegCommentIsKept) {
  TTempDir dir;
  const std::string source = dir.File("c.jpg");
  ::Run(std::string(kConvert) + " -comment 'Fotograf: Jörg, Ü-Wagen' -size 24x16 gradient: " +
        ShellQuote(source));
  TImage image;
  TIOParams params;
  LoadImageFile(source, image, params);
  // The comment must come back as UTF-8 from the file's comment segment.
  EXPECT_EQ(params.JpegComment, "Fotograf: Jörg, Ü-Wagen");
  const std::string saved = dir.File("saved.jpg");
  SaveImageFile(saved, image, params);
  // exiftool's File:Comment is the written comment segment, and it must carry the same text.
  EXPECT_EQ(ExiftoolValues(saved, "-File:Comment"), "Fotograf: Jörg, Ü-Wagen\n");
}

// The one resolution rule, at its edges.
TEST(Resolution, OneRuleForEveryReaderAndWriter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double X, Y, ExpectedX, ExpectedY;
  };
  // ResolvedDpi falls back to the other axis when one is zero, NaN or out of range: 0 and 150 give
  // 150 for both, and 1e300 with 72 gives 72 for both. When neither axis is usable, -1 and 0, both
  // become 0.
  const TCase cases[] = {
      {300, 150, 300, 150}, {0, 150, 150, 150}, {300, nan, 300, 300},
      {-1, 0, 0, 0},        {1e300, 72, 72, 72},
  };
  for (const TCase& c : cases) {
    const TDpi dpi = ResolvedDpi(c.X, c.Y);
    EXPECT_EQ(dpi.X, c.ExpectedX) << c.X << " " << c.Y;
    EXPECT_EQ(dpi.Y, c.ExpectedY) << c.X << " " << c.Y;
  }
  // 300 / 0.0254 is 11811.02, which rounds to 11811, and 72 / 0.0254 is 2834.6, which rounds to
  // 2835.
  EXPECT_EQ(PixelsPerMetre(300), 11811u);
  EXPECT_EQ(PixelsPerMetre(72), 2835u);
  EXPECT_EQ(PixelsPerMetre(0), 0u);
  // Whole dpi values come back whole; others as they are.
  for (double dpi : {72.0, 96.0, 150.0, 300.0, 600.0, 2400.0})
    EXPECT_EQ(DpiFromPixelsPerMetre(PixelsPerMetre(dpi)), dpi);
  // 1000 × 0.0254 is exactly 25.4, which is not near any whole value, so it comes back unsnapped.
  EXPECT_NEAR(DpiFromPixelsPerMetre(1000), 25.4, 1e-9);
  EXPECT_EQ(DpiFromPerCentimetre(118.11), 300);
  // 118 × 2.54 is 299.72, which is left as it is; 118.11 × 2.54 is exactly 300.
  EXPECT_NEAR(DpiFromPerCentimetre(118), 299.72, 1e-9);
}

}  // namespace
