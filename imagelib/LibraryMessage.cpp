// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/LibraryMessage.h"

#include <cctype>

namespace {

// Case-insensitive byte comparison; an empty start always matches, so an empty prefix only strips
// leading colons and spaces from the cause.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(start[i])))
      return false;
  return true;
}

// Strips surrounding whitespace and any trailing full stops, so " Premature end.\n" gives
// "Premature end".
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) ||
                           text.back() == '.'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::string LibraryMessage(std::string_view prefix, std::string_view libraryText,
                           std::string_view whatFailed) {
  std::string_view cause = Trim(libraryText);
  // With prefix "Corrupt JPEG data" and text "corrupt jpeg data: bad Huffman code", the cause
  // becomes "bad Huffman code"; the separating colons and spaces go too.
  if (StartsWithNoCase(cause, prefix)) {
    cause.remove_prefix(prefix.size());
    while (!cause.empty() && (cause.front() == ':' || cause.front() == ' ')) cause.remove_prefix(1);
  }
  // A library text that was empty or held only the prefix falls back to whatFailed, trimmed the
  // same way.
  std::string text(cause.empty() ? Trim(whatFailed) : cause);
  // "Premature end" reads as a cause; "LZWDecode" and "JPEG" keep their capitals.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return std::string(prefix) + ": " + text;
}
