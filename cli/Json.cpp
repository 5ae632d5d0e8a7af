#include "cli/Json.h"

#include <cstdio>

#include "common/TextCodec.h"

std::string JsonQuote(std::string_view text) {
  // Bytes that are not valid UTF-8 would make the whole output unreadable; replace them.
  std::string valid(text);
  if (!IsValidUtf8(valid)) valid = Utf16ToUtf8(Utf8ToUtf16(valid));
  std::string out = "\"";
  for (unsigned char c : valid) {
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
