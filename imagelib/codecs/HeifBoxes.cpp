// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/codecs/HeifBoxes.h"

#include <algorithm>
#include <cstring>

#include "imagelib/Image.h"

namespace heif {

namespace {

// A file lists a few dozen items, a phone's photo a few hundred (its tiles); more is a file
// meant to make the lookups slow.
constexpr size_t kMaxItems = 16384;
// The longest item name or content type kept.
constexpr size_t kMaxText = 1024;

// Every parse failure that is not a truncation goes through here. All such messages share the
// "corrupt HEIC data" prefix, and the throw unwinds out of any box walk in progress.
[[noreturn]] void Corrupt(const std::string& what) {
  throw TImageError("corrupt HEIC data: " + what);
}

// A bounds-checked cursor over one box's payload; running past it is a corrupt box.
class TReader {
public:
  // Pos starts at 0 and only moves forward. Bytes is borrowed, so the payload must outlive the
  // reader and every span it hands out.
  TReader(std::span<const uint8_t> bytes, uint32_t box) : Bytes(bytes), Box(box) {}

  size_t Remaining() const { return Bytes.size() - Pos; }
  size_t Position() const { return Pos; }

  // The comparison is done in 64 bits against what is left, so a huge count taken from the file
  // fails here instead of wrapping a size_t sum.
  void Need(uint64_t count) const {
    if (count > Remaining()) Corrupt("the " + FourCcText(Box) + " box is too short");
  }
  // Reads big-endian, as box fields are stored. A size of 0 returns 0 without moving, so absent
  // iloc fields read through the same call. Example: 00 01 02 read with bytes=3 gives 258.
  uint64_t Uint(int bytes) {
    Need(static_cast<uint64_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | Bytes[Pos++];
    return v;
  }
  uint8_t U8() { return static_cast<uint8_t>(Uint(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Uint(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Uint(4)); }
  void Skip(uint64_t count) {
    Need(count);
    Pos += static_cast<size_t>(count);
  }
  std::span<const uint8_t> Take(uint64_t count) {
    Need(count);
    const std::span<const uint8_t> out = Bytes.subspan(Pos, static_cast<size_t>(count));
    Pos += static_cast<size_t>(count);
    return out;
  }
  std::span<const uint8_t> Rest() { return Take(Remaining()); }
  // A zero-terminated string; a missing terminator ends it at the box's end.
  std::string Text() {
    const size_t start = Pos;
    while (Pos < Bytes.size() && Bytes[Pos] != 0) ++Pos;
    // The kept text is cut to kMaxText characters, but Pos has already moved past the whole
    // string, so the next field is still read from the right place.
    std::string out(reinterpret_cast<const char*>(Bytes.data() + start),
                    std::min(Pos - start, kMaxText));
    if (Pos < Bytes.size()) ++Pos;
    return out;
  }
  // Version and flags of a full box.
  std::pair<int, uint32_t> FullBoxHeader() {
    // The top byte is the version and the low 24 bits are the flags; e.g. 0x01000001 gives version
    // 1, flags 1.
    const uint32_t v = U32();
    return {static_cast<int>(v >> 24), v & 0xffffff};
  }

private:
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
  uint32_t Box;
};

// Calls visit(type, payload) for each box in bytes, in order. Boxes are flat lists here: a
// caller walks into a child box by calling this again on its payload, to a fixed depth.
// topLevel: a box that runs past the end means the file was cut short.
template <class TVisit>
void ForEachBox(std::span<const uint8_t> bytes, bool topLevel, uint32_t parent, TVisit&& visit) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    if (left < 8) {
      if (topLevel) throw TImageError("the HEIC file is truncated");
      Corrupt("the " + FourCcText(parent) + " box ends inside a box header");
    }
    const uint8_t* p = bytes.data() + at;
    uint64_t size = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    const uint32_t type = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    size_t header = 8;
    // The 32-bit size includes the header. A size of 1 means a 64-bit size follows the type, and 0
    // means the box runs to the end of the bytes given.
    if (size == 1) {
      if (left < 16) {
        if (topLevel) throw TImageError("the HEIC file is truncated");
        Corrupt("the " + FourCcText(type) + " box ends inside its header");
      }
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | p[i];
      header = 16;
    } else if (size == 0) {
      size = left;  // to the end of the file or the parent
    }
    // A size below the header, e.g. 4 with an 8-byte header, would give the payload a negative
    // length.
    if (size < header) Corrupt("the " + FourCcText(type) + " box has a size smaller than its header");
    // At the top level a box running past the end can only mean the file ends early, so it gets
    // the truncation message rather than a corrupt one.
    if (size > left) {
      if (topLevel) throw TImageError("the HEIC file is truncated");
      Corrupt("the " + FourCcText(type) + " box runs past the end of the " + FourCcText(parent) +
              " box");
    }
    visit(type, bytes.subspan(at + header, static_cast<size_t>(size) - header));
    // at grows by at least the header size each time, so the loop always ends.
    at += static_cast<size_t>(size);
  }
}

// A size of 0 means the field is absent and is read as 0.
bool IsValidFieldSize(uint64_t size) { return size == 0 || size == 4 || size == 8; }

}  // namespace

// Bytes outside printable ASCII become '?', so a corrupt code still shows as four characters in a
// message.
std::string FourCcText(uint32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xff);
    out += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return out;
}

bool LooksLikeHeic(std::span<const uint8_t> head) {
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  const uint32_t size = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) |
                        (uint32_t(head[2]) << 8) | head[3];
  // The ftyp box needs at least size, type, major brand and minor version, which is 16 bytes.
  if (size < 16) return false;
  auto brandAt = [&](size_t at) {
    return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
           (uint32_t(head[at + 2]) << 8) | head[at + 3];
  };
  const uint32_t major = brandAt(8);
  bool hevcBrand = false;
  bool avifBrand = false;
  auto classify = [&](uint32_t brand) {
    if (brand == FourCc("heic") || brand == FourCc("heix") || brand == FourCc("heim") ||
        brand == FourCc("heis") || brand == FourCc("hevc") || brand == FourCc("hevx"))
      hevcBrand = true;
    if (brand == FourCc("avif") || brand == FourCc("avis")) avifBrand = true;
  };
  classify(major);
  // The compatible brands that lie within the bytes seen.
  const size_t end = std::min<size_t>(size, head.size());
  // Compatible brands start at 16, after the minor version. A brand cut off by the end of head is
  // not read.
  for (size_t at = 16; at + 4 <= end; at += 4) classify(brandAt(at));
  // An AVIF major brand wins even when an HEVC brand is listed as compatible.
  if (major == FourCc("avif") || major == FourCc("avis")) return false;
  if (hevcBrand) return true;
  // A neutral major brand: ours unless the file says it is AVIF.
  return (major == FourCc("mif1") || major == FourCc("msf1")) && !avifBrand;
}

// Every payload span points into bytes, so the caller's buffer must outlive this object.
THeifFile::THeifFile(std::span<const uint8_t> bytes) : File(bytes) {
  bool haveFtyp = false;
  bool haveMeta = false;
  bool first = true;
  ForEachBox(bytes, true, FourCc("file"), [&](uint32_t type, std::span<const uint8_t> payload) {
    // Only the first box is checked for type. Boxes other than ftyp and meta are passed over.
    if (first && type != FourCc("ftyp")) throw TImageError("not a HEIC file: it does not begin with an ftyp box");
    first = false;
    if (type == FourCc("ftyp")) {
      // Only the first ftyp gives the brands; a later one is ignored.
      if (haveFtyp) return;
      haveFtyp = true;
      TReader r(payload, type);
      Major = r.U32();
      r.U32();  // minor version
      while (r.Remaining() >= 4 && Brands.size() < 256) Brands.push_back(r.U32());
    } else if (type == FourCc("meta")) {
      if (haveMeta) Corrupt("the file has more than one meta box");
      haveMeta = true;
      ParseMeta(payload);
    }
  });
  if (!haveFtyp) throw TImageError("not a HEIC file: it does not begin with an ftyp box");
  if (!haveMeta) Corrupt("the file has no meta box");
  // HasPrimary is set only by a pitm box inside meta, so it is checked after the whole file has
  // been walked.
  if (!HasPrimary) Corrupt("the file names no primary image (pitm box)");
}

void THeifFile::ParseMeta(std::span<const uint8_t> meta) {
  TReader header(meta, FourCc("meta"));
  header.FullBoxHeader();
  bool pict = false;
  std::span<const uint8_t> iprp, iloc, iinf, iref;
  // Children are only noted during the walk and parsed afterwards in a fixed order. When a type
  // occurs more than once, the last box of that type is the one kept.
  ForEachBox(header.Rest(), false, FourCc("meta"), [&](uint32_t type, std::span<const uint8_t> payload) {
    TReader r(payload, type);
    if (type == FourCc("hdlr")) {
      r.FullBoxHeader();
      r.U32();  // pre_defined
      // The handler type follows the 4-byte pre_defined field. Any handler other than pict makes
      // the file fail once the walk ends.
      pict = r.U32() == FourCc("pict");
    } else if (type == FourCc("pitm")) {
      const int version = r.FullBoxHeader().first;
      Primary = version == 0 ? r.U16() : r.U32();
      HasPrimary = true;
    } else if (type == FourCc("idat")) {
      // Kept so that items with construction method 1 can be read from it in ExtentBytes.
      Idat = payload;
    } else if (type == FourCc("iinf")) {
      iinf = payload;
    } else if (type == FourCc("iloc")) {
      iloc = payload;
    } else if (type == FourCc("iref")) {
      iref = payload;
    } else if (type == FourCc("iprp")) {
      iprp = payload;
    }
  });
  if (!pict) Corrupt("the meta box does not describe pictures (its handler is not pict)");
  // Items first, so that locations and properties find the items they belong to.
  if (!iinf.empty()) ParseIinf(iinf);
  if (!iloc.empty()) ParseIloc(iloc);
  if (!iref.empty()) ParseIref(iref);
  if (!iprp.empty()) ParseIprp(iprp);
}

TItem& THeifFile::ItemFor(uint32_t id) {
  // Items are created on first mention by iinf, iloc or ipma, and Index routes later mentions of
  // the same id to the same entry. The returned reference lasts only until the next new item,
  // since emplace_back may move the vector.
  const auto found = Index.find(id);
  if (found != Index.end()) return ItemList[found->second];
  // Without this cap, a hostile count could grow ItemList and Index without bound.
  if (ItemList.size() >= kMaxItems)
    Corrupt("the file lists more than " + std::to_string(kMaxItems) + " items");
  Index.emplace(id, ItemList.size());
  ItemList.emplace_back();
  ItemList.back().Id = id;
  return ItemList.back();
}

void THeifFile::ParseIinf(std::span<const uint8_t> box) {
  TReader r(box, FourCc("iinf"));
  const int version = r.FullBoxHeader().first;
  const uint32_t count = version == 0 ? r.U16() : r.U32();
  // Every entry is a box of at least 12 bytes.
  if (uint64_t{count} * 12 > r.Remaining()) Corrupt("the iinf box lists more items than it holds");
  ForEachBox(r.Rest(), false, FourCc("iinf"), [&](uint32_t type, std::span<const uint8_t> payload) {
    // Child boxes other than infe are skipped.
    if (type != FourCc("infe")) return;
    TReader e(payload, type);
    const int v = e.FullBoxHeader().first;
    if (v < 2) return;  // the old entries name no item type: nothing we could show
    // Version 2 stores 16-bit ids; version 3 and later store 32-bit ids.
    const uint32_t id = v == 2 ? e.U16() : e.U32();
    e.U16();  // protection index
    const uint32_t itemType = e.U32();
    TItem& item = ItemFor(id);
    item.Type = itemType;
    // payload[3] is the low byte of the full box flags; its lowest bit marks the item hidden.
    item.Hidden = (payload[3] & 1) != 0;
    e.Text();  // name
    // Only mime items carry a content type and an optional encoding after the name.
    if (itemType == FourCc("mime")) {
      item.ContentType = e.Text();
      if (e.Remaining() > 0) item.ContentEncoding = e.Text();
    }
  });
}

void THeifFile::ParseIloc(std::span<const uint8_t> box) {
  TReader r(box, FourCc("iloc"));
  const int version = r.FullBoxHeader().first;
  if (version > 2) Corrupt("the iloc box has an unknown version " + std::to_string(version));
  // Each byte packs two 4-bit sizes. The first holds the offset and length sizes; the second holds
  // the base offset size and, from version 1, the index size.
  const uint8_t sizes = r.U8();
  const uint8_t sizes2 = r.U8();
  const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4;
  const int indexSize = version >= 1 ? (sizes2 & 15) : 0;
  if (!IsValidFieldSize(offsetSize) || !IsValidFieldSize(lengthSize) ||
      !IsValidFieldSize(baseSize) || !IsValidFieldSize(indexSize))
    Corrupt("the iloc box has a field size other than 0, 4 or 8");
  const uint32_t count = version < 2 ? r.U16() : r.U32();
  // The smallest possible entry, with no extents, holds id, method (from version 1), data
  // reference index, base offset and extent count. Example: version 1 with base size 4 gives
  // 2+2+2+4+2 = 12 bytes.
  const uint64_t minEntry = (version < 2 ? 2 : 4) + (version >= 1 ? 2 : 0) + 2 + baseSize + 2;
  if (uint64_t{count} * minEntry > r.Remaining()) Corrupt("the iloc box lists more items than it holds");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = version < 2 ? r.U16() : r.U32();
    int method = 0;
    if (version >= 1) method = r.U16() & 15;
    r.U16();  // data reference index: 0, this file
    const uint64_t base = r.Uint(baseSize);
    const uint16_t extents = r.U16();
    const uint64_t extentBytes = uint64_t{extents} * (indexSize + offsetSize + lengthSize);
    // Checked before ItemFor, so an entry whose extents are cut short fails without creating an
    // item.
    r.Need(extentBytes);
    TItem& item = ItemFor(id);
    if (item.HasLocation) Corrupt("the iloc box locates item " + std::to_string(id) + " twice");
    item.HasLocation = true;
    item.ConstructionMethod = method;
    item.Extents.reserve(extents);
    for (uint16_t e = 0; e < extents; ++e) {
      r.Uint(indexSize);
      const uint64_t offset = r.Uint(offsetSize);
      const uint64_t length = r.Uint(lengthSize);
      // Rejects a base + offset that would wrap 64 bits; e.g. base 2^63 with offset 2^63.
      if (offset > UINT64_MAX - base) Corrupt("an item's offset is out of range");
      item.Extents.push_back({base + offset, length});
    }
  }
}

void THeifFile::ParseIref(std::span<const uint8_t> box) {
  TReader r(box, FourCc("iref"));
  const int version = r.FullBoxHeader().first;
  const int idSize = version == 0 ? 2 : 4;
  // Each child box is one reference, and its box type is the reference type.
  ForEachBox(r.Rest(), false, FourCc("iref"), [&](uint32_t type, std::span<const uint8_t> payload) {
    TReader e(payload, type);
    TReference ref;
    ref.Type = type;
    ref.From = static_cast<uint32_t>(e.Uint(idSize));
    const uint16_t count = e.U16();
    e.Need(uint64_t{count} * idSize);
    ref.To.reserve(count);
    for (uint16_t i = 0; i < count; ++i) ref.To.push_back(static_cast<uint32_t>(e.Uint(idSize)));
    // The reference list is capped at the same limit as the item list.
    if (References.size() >= kMaxItems) Corrupt("the iref box holds too many references");
    References.push_back(std::move(ref));
  });
}

void THeifFile::ParseIprp(std::span<const uint8_t> box) {
  std::vector<std::span<const uint8_t>> ipmas;
  bool haveIpco = false;
  // ipma boxes are only collected during the walk, so they are parsed after ipco even when they
  // come first in the file.
  ForEachBox(box, false, FourCc("iprp"), [&](uint32_t type, std::span<const uint8_t> payload) {
    if (type == FourCc("ipco")) {
      if (haveIpco) return;
      haveIpco = true;
      ForEachBox(payload, false, type, [&](uint32_t property, std::span<const uint8_t> bytes) {
        // 32767 is the largest 1-based index that a 15-bit ipma field can name.
        if (PropertyList.size() >= 32767) Corrupt("the ipco box holds too many properties");
        PropertyList.push_back({property, bytes});
      });
    } else if (type == FourCc("ipma")) {
      ipmas.push_back(payload);
    }
  });
  for (const auto& ipma : ipmas) ParseIpma(ipma, PropertyList.size());
}

void THeifFile::ParseIpma(std::span<const uint8_t> box, size_t propertyCount) {
  TReader r(box, FourCc("ipma"));
  const auto [version, flags] = r.FullBoxHeader();
  const uint32_t count = r.U32();
  const int idSize = version < 1 ? 2 : 4;
  // Every entry holds at least an id and a one-byte association count.
  if (uint64_t{count} * (idSize + 1) > r.Remaining()) Corrupt("the ipma box lists more items than it holds");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = static_cast<uint32_t>(r.Uint(idSize));
    const uint8_t associations = r.U8();
    TItem& item = ItemFor(id);
    for (uint8_t a = 0; a < associations; ++a) {
      // With flag bit 1 set, each association is 16 bits with a 15-bit index; otherwise it is 8
      // bits with a 7-bit index. The top bit is dropped.
      const uint32_t index = (flags & 1) ? (r.U16() & 0x7fff) : (r.U8() & 0x7f);
      if (index == 0) continue;  // no property
      if (index > propertyCount)
        Corrupt("item " + std::to_string(id) + " is tied to property " + std::to_string(index) +
                " of " + std::to_string(propertyCount));
      // Indices are 1-based in the file and stored 0-based; e.g. index 3 is stored as 2, the third
      // property. Associations beyond 256 are read but not kept.
      if (item.Properties.size() < 256) item.Properties.push_back(index - 1);
    }
  }
}

const TItem* THeifFile::Find(uint32_t id) const {
  const auto found = Index.find(id);
  return found == Index.end() ? nullptr : &ItemList[found->second];
}

const TItem& THeifFile::Get(uint32_t id, std::string_view role) const {
  const TItem* item = Find(id);
  // Type 0 means no infe of version 2 or later named the item, even though iloc or ipma may have
  // created it.
  if (!item || item->Type == 0)
    Corrupt("the " + std::string(role) + " (item " + std::to_string(id) + ") is missing");
  return *item;
}

const TProperty* THeifFile::PropertyOf(const TItem& item, uint32_t type) const {
  // ParseIpma already checked every stored index against PropertyList's final size. The first
  // match in association order is returned.
  for (uint32_t index : item.Properties)
    if (PropertyList[index].Type == type) return &PropertyList[index];
  return nullptr;
}

std::vector<const TProperty*> THeifFile::PropertiesOf(const TItem& item) const {
  std::vector<const TProperty*> out;
  for (uint32_t index : item.Properties) out.push_back(&PropertyList[index]);
  return out;
}

std::vector<uint32_t> THeifFile::ReferencesFrom(uint32_t from, uint32_t type) const {
  // Only the first reference of this type from the item is returned. A second one with the same
  // type and source is not merged in.
  for (const TReference& ref : References)
    if (ref.Type == type && ref.From == from) return ref.To;
  return {};
}

std::vector<uint32_t> THeifFile::ReferencesTo(uint32_t to, uint32_t type) const {
  std::vector<uint32_t> out;
  for (const TReference& ref : References)
    if (ref.Type == type && std::find(ref.To.begin(), ref.To.end(), to) != ref.To.end())
      out.push_back(ref.From);
  return out;
}

std::span<const uint8_t> THeifFile::ExtentBytes(const TItem& item, const TExtent& extent) const {
  std::span<const uint8_t> source;
  // Method 0 offsets count from the start of the file; method 1 offsets count from the start of
  // idat's payload.
  if (item.ConstructionMethod == 0) {
    source = File;
  } else if (item.ConstructionMethod == 1) {
    source = Idat;
  } else {
    throw TImageError("the HEIC file builds item " + std::to_string(item.Id) +
                      " from other items, which is not supported");
  }
  if (extent.Offset > source.size())
    throw TImageError("the HEIC file is truncated: item " + std::to_string(item.Id) +
                      " lies beyond its end");
  const uint64_t left = source.size() - extent.Offset;
  // A length of 0 runs to the end of the source; e.g. offset 100 in a 1000-byte file gives 900
  // bytes.
  const uint64_t length = extent.Length == 0 ? left : extent.Length;
  if (length > left)
    throw TImageError("the HEIC file is truncated: item " + std::to_string(item.Id) +
                      " runs past its end");
  return source.subspan(static_cast<size_t>(extent.Offset), static_cast<size_t>(length));
}

uint64_t THeifFile::ItemSize(const TItem& item) const {
  if (!item.HasLocation) Corrupt("item " + std::to_string(item.Id) + " has no location");
  uint64_t total = 0;
  // Each extent passes through ExtentBytes, so one lying outside the file throws here. Overlapping
  // extents are counted once each.
  for (const TExtent& extent : item.Extents) total += ExtentBytes(item, extent).size();
  return total;
}

std::vector<uint8_t> THeifFile::ItemData(const TItem& item, uint64_t maxBytes) const {
  // Summing first lets the limit be checked before any memory is reserved.
  const uint64_t total = ItemSize(item);
  // Extents may overlap, so their sum can exceed the file: that much is never copied.
  if (total > maxBytes)
    Corrupt("item " + std::to_string(item.Id) + " is larger than the file allows");
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(total));
  for (const TExtent& extent : item.Extents) {
    const std::span<const uint8_t> bytes = ExtentBytes(item, extent);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

THevcConfig ParseHvcc(const TProperty& hvcc) {
  TReader r(hvcc.Payload, FourCc("hvcC"));
  THevcConfig config;
  // Skips the 16 bytes in front of the chroma format byte, which this reader does not use.
  r.Skip(16);
  config.ChromaFormat = r.U8() & 3;
  // Only the low 3 bits are used, and they store the depth minus 8; e.g. 0xFA gives 2 + 8 = 10.
  config.BitDepthLuma = (r.U8() & 7) + 8;
  r.U8();  // chroma bit depth
  r.U16();  // frame rate
  // The low 2 bits store the length minus 1. Stored values 0, 1 and 3 give 1, 2 and 4 bytes;
  // stored 2 gives 3, which is rejected below.
  config.NalLengthSize = (r.U8() & 3) + 1;
  if (config.NalLengthSize == 3) Corrupt("the hvcC box names NAL unit lengths of 3 bytes");
  const uint8_t arrays = r.U8();
  for (uint8_t a = 0; a < arrays; ++a) {
    r.U8();  // NAL unit type
    const uint16_t count = r.U16();
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t length = r.U16();
      // SpsPictureSize relies on this, since it reads the two-byte header of each unit.
      if (length < 2) Corrupt("the hvcC box holds a NAL unit without a header");
      config.NalUnits.push_back(r.Take(length));
    }
  }
  return config;
}

namespace {

// Bits of a NAL unit's payload with the emulation prevention bytes taken out.
class TBitReader {
public:
  explicit TBitReader(std::span<const uint8_t> nal) {
    int zeros = 0;
    // Starts after the two-byte NAL header and keeps at most 512 bytes; reading beyond what was
    // kept throws.
    for (size_t i = 2; i < nal.size() && Bytes.size() < 512; ++i) {
      // A 3 after two zero bytes is an emulation prevention byte, so 00 00 03 01 becomes 00 00 01.
      // The 3 is dropped and the zero count restarts.
      if (zeros >= 2 && nal[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = nal[i] == 0 ? zeros + 1 : 0;
      Bytes.push_back(nal[i]);
    }
  }
  uint32_t Bits(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (Pos >= Bytes.size() * 8) Corrupt("the sequence parameter set is too short");
      v = (v << 1) | ((Bytes[Pos / 8] >> (7 - Pos % 8)) & 1);
      ++Pos;
    }
    return v;
  }
  void Skip(size_t count) {
    // Compared against the bits left, so a large count cannot wrap Pos.
    if (count > Bytes.size() * 8 - Pos) Corrupt("the sequence parameter set is too short");
    Pos += count;
  }
  uint32_t Golomb() {
    int zeros = 0;
    while (Bits(1) == 0)
      if (++zeros > 31) Corrupt("the sequence parameter set holds an invalid number");
    // Unsigned Exp-Golomb: n leading zeros, the 1, then n bits, giving 2^n - 1 plus those bits.
    // Example: 00111 gives 3 + 3 = 6. More than 31 zeros cannot fit 32 bits, so it is rejected.
    return static_cast<uint32_t>(((uint64_t{1} << zeros) - 1) + Bits(zeros));
  }

private:
  std::vector<uint8_t> Bytes;
  size_t Pos = 0;
};

}  // namespace

TSpsSize SpsPictureSize(std::span<const uint8_t> nal) {
  // Bits 1 to 6 of the first header byte hold the NAL unit type; 33 is the sequence parameter set.
  if (nal.size() < 2 || ((nal[0] >> 1) & 0x3f) != 33) return {};
  TBitReader bits(nal);
  bits.Bits(4);  // video parameter set id
  // This is the count of sub-layers beyond the first, so the loop below runs once per extra layer.
  const uint32_t subLayers = bits.Bits(3);
  bits.Bits(1);
  // profile_tier_level: the general profile and level, then what each sub-layer has.
  bits.Skip(88 + 8);
  std::vector<std::pair<bool, bool>> present;
  for (uint32_t i = 0; i < subLayers; ++i) {
    const bool profile = bits.Bits(1) != 0;
    const bool level = bits.Bits(1) != 0;
    present.emplace_back(profile, level);
  }
  // The flag pairs are padded to 8 pairs of 2 bits each; e.g. 3 sub-layers leave 2 × 5 = 10 bits
  // to skip.
  if (subLayers > 0) bits.Skip(2 * (8 - subLayers));
  // Each sub-layer adds 88 bits when it has a profile and 8 bits when it has a level.
  for (const auto& [profile, level] : present) bits.Skip((profile ? 88 : 0) + (level ? 8 : 0));
  bits.Golomb();  // sequence parameter set id
  if (bits.Golomb() == 3) bits.Bits(1);  // chroma format 4:4:4: separate colour planes
  TSpsSize size;
  size.Width = bits.Golomb();
  size.Height = bits.Golomb();
  return size;
}

}  // namespace heif
