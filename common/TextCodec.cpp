// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/TextCodec.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at bytes[i]; advances i. Returns kReplacement for a bad sequence.
char32_t DecodeUtf8(const std::string& bytes, size_t& i) {
  // The caller must keep i below bytes.size(); the lead byte is always consumed, so every call
  // moves forward and a loop over the text ends.
  const auto b0 = static_cast<uint8_t>(bytes[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t minimum;
  // The lead byte's top bits give the number of continuation bytes and the smallest code point
  // that length may carry; 0xC3 gives one extra byte and a payload of 0x03.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A missing or non-continuation byte stops here without being consumed, so it is read again as
    // the start of the next character. With 0xC3 0xA4, the payload becomes (0x03 << 6) | 0x24 =
    // 0xE4.
    if (i >= bytes.size()) return kReplacement;
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  // Rejects overlong forms (0xC0 0x80 gives 0, below 0x80), values past U+10FFFF from the leads
  // 0xF5-0xF7, and surrogates, all after their bytes were consumed.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// The number of bytes follows the code point's range; every caller here passes at most U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    // A code point above the BMP becomes a surrogate pair: U+1F600 leaves 0xF600, which gives
    // 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    // DecodeUtf8 gives the same result for an error and for a decoded U+FFFD, so the three
    // consumed bytes decide which one it was.
    if (DecodeUtf8(bytes, i) == kReplacement) {
      // A literal U+FFFD in the text is fine; anything else that decodes to it is not.
      if (!(i - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0)) return false;
    }
  }
  return true;
}

namespace {

// 0x80-0x9F of Windows-1252; the rest of the upper half equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a code point, or -1.
int Cp1252Byte(char32_t cp) {
  // ASCII and 0xA0-0xFF map to themselves; any other code point is searched for in the table, and
  // its index plus 0x80 is the byte.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

bool HasHighBytes(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return true;
  return false;
}

}  // namespace

std::string Windows1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      AppendUtf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : char32_t{c});
  }
  return out;
}

bool FitsWindows1252(const std::string& utf8) {
  // An invalid sequence is judged as the U+FFFD it decodes to.
  for (size_t i = 0; i < utf8.size();)
    if (Cp1252Byte(DecodeUtf8(utf8, i)) < 0) return false;
  return true;
}

std::string Utf8ToWindows1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const int b = Cp1252Byte(DecodeUtf8(utf8, i));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string DecodeTextBytes(const std::string& bytes) {
  // Pure ASCII fails the first test and goes through Windows1252ToUtf8, which copies it unchanged;
  // high bytes that are not valid UTF-8 are read as the code page.
  if (HasHighBytes(bytes) && IsValidUtf8(bytes)) return bytes;
  return Windows1252ToUtf8(bytes);
}

std::string EncodeTextBytes(const std::string& utf8) {
  if (!FitsWindows1252(utf8)) return utf8;
  // The round trip below checks what a reader would get back; ASCII-only text gives the same bytes
  // in both forms.
  std::string bytes = Utf8ToWindows1252(utf8);
  // Code-page bytes that happen to form UTF-8 ("Ã¤") would be read back as UTF-8; stored as
  // UTF-8, the text reads back as it is.
  return DecodeTextBytes(bytes) == utf8 ? bytes : utf8;
}

namespace {

char32_t FoldCodePoint(char32_t cp) {
  // ASCII capitals and the Latin-1 capitals 0xC0-0xDE move up by 0x20 to their small letters; 0xD7
  // (×) is no letter, and 0xDF lies outside the range, so both stay.
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;
  switch (cp) {
    case 0x0160: return 0x0161;  // Š
    case 0x0152: return 0x0153;  // Œ
    case 0x017D: return 0x017E;  // Ž
    case 0x0178: return 0x00FF;  // Ÿ
    default: return cp;
  }
}

}  // namespace

std::string FoldTextCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::string bytes(utf8);
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t cp = DecodeUtf8(bytes, i);
    // A bad sequence consumes only its lead and any valid continuations, so just those bytes are
    // copied and the rest are looked at again; a literal U+FFFD is copied unchanged the same way.
    if (cp == kReplacement)
      out.append(bytes, start, i - start);  // keep bytes that are no UTF-8 as they are
    else
      AppendUtf8(out, FoldCodePoint(cp));
  }
  return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    auto ca = static_cast<uint8_t>(a[i]);
    auto cb = static_cast<uint8_t>(b[i]);
    // From the first non-ASCII byte on, both rests are folded in full, because one character can
    // span several bytes; the equal prefix needs no second look.
    if (ca >= 0x80 || cb >= 0x80) return FoldTextCase(a.substr(i)) == FoldTextCase(b.substr(i));
    if (ca >= 'A' && ca <= 'Z') ca += 0x20;
    if (cb >= 'A' && cb <= 'Z') cb += 0x20;
    if (ca != cb) return false;
  }
  // Every shared byte matched, so only equal lengths count as the same: "ab" against "abc" is
  // false.
  return a.size() == b.size();
}
