// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The boxes of a HEIF file that a reader of its still images needs: the brands, the items the
// meta box lists (where their bytes are, what they are, how they refer to one another) and
// the properties tied to them. Nothing here decodes pixels. Every size, count and offset is
// checked against the bytes there are before it is used, so a hostile file ends in a
// TImageError and never in a read past the end or a huge allocation.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace heif {

// A four-character code as a number, "hvc1" = 0x68766331.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
std::string FourCcText(uint32_t code);

// True when the first bytes of a file are an ftyp box whose brands name a HEIF still image
// coded with HEVC. Files that name AVIF are left to the AVIF reader, also when their major
// brand is the neutral mif1.
bool LooksLikeHeic(std::span<const uint8_t> head);

// Where an item's bytes lie: in the file (construction method 0) or in the meta box's idat
// (method 1).
struct TExtent {
  uint64_t Offset = 0;
  uint64_t Length = 0;  // 0: to the end of the file or the idat
};

struct TItem {
  uint32_t Id = 0;
  uint32_t Type = 0;           // "hvc1", "grid", "Exif", "mime", ...
  std::string ContentType;     // of a mime item
  std::string ContentEncoding; // of a mime item; empty when stored as it is
  bool Hidden = false;
  bool HasLocation = false;
  int ConstructionMethod = 0;
  std::vector<TExtent> Extents;
  // Indices into THeifFile::Properties, in the order the file associates them; the order is the
  // order transformations apply in.
  std::vector<uint32_t> Properties;
};

// A reference of one type from one item to others ("dimg": a grid to its tiles in order).
struct TReference {
  uint32_t Type = 0;
  uint32_t From = 0;
  std::vector<uint32_t> To;
};

// A property box of ipco: its type and the bytes after its header (for full boxes the
// version and flags included).
struct TProperty {
  uint32_t Type = 0;
  std::span<const uint8_t> Payload;
};

class THeifFile {
public:
  // Parses the top-level boxes and the meta box. Throws TImageError ("the HEIC file is
  // truncated", "corrupt HEIC data: ...") for anything out of order.
  explicit THeifFile(std::span<const uint8_t> bytes);

  uint32_t MajorBrand() const { return Major; }
  const std::vector<uint32_t>& CompatibleBrands() const { return Brands; }
  uint32_t PrimaryId() const { return Primary; }
  const std::vector<TItem>& Items() const { return ItemList; }

  // The item with the id, or nullptr.
  const TItem* Find(uint32_t id) const;
  // The item with the id, or a TImageError naming what it was wanted for.
  const TItem& Get(uint32_t id, std::string_view role) const;

  // The first property of the type associated with the item, or nullptr.
  const TProperty* PropertyOf(const TItem& item, uint32_t type) const;
  // All properties of the item, in association order.
  std::vector<const TProperty*> PropertiesOf(const TItem& item) const;

  // The items one item refers to with the type, in order (empty when none).
  std::vector<uint32_t> ReferencesFrom(uint32_t from, uint32_t type) const;
  // The items that refer to `to` with the type, in file order.
  std::vector<uint32_t> ReferencesTo(uint32_t to, uint32_t type) const;

  // The item's bytes, its extents joined. Throws TImageError when they lie outside the file or
  // would be more than maxBytes.
  std::vector<uint8_t> ItemData(const TItem& item, uint64_t maxBytes) const;
  // The number of bytes the item's extents cover, checked as ItemData checks them.
  uint64_t ItemSize(const TItem& item) const;

private:
  void ParseMeta(std::span<const uint8_t> meta);
  void ParseIinf(std::span<const uint8_t> box);
  void ParseIloc(std::span<const uint8_t> box);
  void ParseIref(std::span<const uint8_t> box);
  void ParseIprp(std::span<const uint8_t> box);
  void ParseIpma(std::span<const uint8_t> box, size_t propertyCount);
  TItem& ItemFor(uint32_t id);
  // Where one extent lies in the file, checked.
  std::span<const uint8_t> ExtentBytes(const TItem& item, const TExtent& extent) const;

  std::span<const uint8_t> File;
  std::span<const uint8_t> Idat;
  uint32_t Major = 0;
  std::vector<uint32_t> Brands;
  uint32_t Primary = 0;
  bool HasPrimary = false;
  std::vector<TItem> ItemList;
  std::unordered_map<uint32_t, size_t> Index;  // item id to its place in ItemList
  std::vector<TReference> References;
  std::vector<TProperty> PropertyList;
};

// What an hvcC box holds: the length of the NAL units' size fields and the parameter sets
// (VPS, SPS, PPS and SEI as stored), each without a start code.
struct THevcConfig {
  int NalLengthSize = 4;
  int ChromaFormat = 1;
  int BitDepthLuma = 8;
  std::vector<std::span<const uint8_t>> NalUnits;
};
THevcConfig ParseHvcc(const TProperty& hvcc);

// The picture size an HEVC sequence parameter set declares (before its conformance window),
// or {0, 0} when the unit is not an SPS. Throws TImageError when it cannot be read.
struct TSpsSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
};
TSpsSize SpsPictureSize(std::span<const uint8_t> nal);

}  // namespace heif
