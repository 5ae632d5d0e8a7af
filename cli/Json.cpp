// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t length = 0;
  uint32_t code = 0;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) length = 2, code = c & 0x1f;
  else if (c >= 0xe0 && c <= 0xef) length = 3, code = c & 0x0f;
  else if (c >= 0xf0 && c <= 0xf4) length = 4, code = c & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceAt(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (length == 0) {
      // A byte that is no UTF-8 (a file name from an old camera or disk) stays recoverable: it
      // is written as the lone surrogate U+DC80 + byte, as Python's surrogateescape reads it.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\udc%02x", c);
      out += buf;
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

void TJsonObject::Key(std::string_view key) {
  if (!Body.empty()) Body += ", ";
  Body += JsonQuote(key);
  Body += ": ";
}

TJsonObject& TJsonObject::Add(std::string_view key, std::string_view value) {
  Key(key);
  Body += JsonQuote(value);
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, long long value) {
  Key(key);
  Body += std::to_string(value);
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  Body += "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) Body += ", ";
    Body += JsonQuote(values[i]);
  }
  Body += "]";
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, bool value) {
  Key(key);
  Body += value ? "true" : "false";
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, double value) {
  Key(key);
  char buf[64];
  // JSON has no infinities or NaN; and whatever the locale, the point is a point.
  const auto end = std::to_chars(buf, buf + sizeof buf, std::isfinite(value) ? value : 0.0,
                                 std::chars_format::fixed, 3).ptr;
  Body.append(buf, end);
  return *this;
}

TJsonObject& TJsonObject::AddNull(std::string_view key) {
  Key(key);
  Body += "null";
  return *this;
}
