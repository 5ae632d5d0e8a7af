// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Conversions between the text encodings the program meets in files. Inside the program all
// text is UTF-8.

#include <string>
#include <string_view>

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, as Windows does.
std::string Windows1252ToUtf8(const std::string& bytes);

// True when every character of the UTF-8 text has a Windows-1252 byte.
bool FitsWindows1252(const std::string& utf8);

// UTF-8 to Windows-1252; a character without a byte becomes '?'.
std::string Utf8ToWindows1252(const std::string& utf8);

// Bytes of unknown encoding, from a file written here or on Windows: well-formed UTF-8 that
// holds non-ASCII bytes is UTF-8, anything else is Windows-1252. Returns UTF-8.
std::string DecodeTextBytes(const std::string& bytes);

// The bytes for storing text where Windows programs read it: Windows-1252 when every character
// fits, UTF-8 otherwise. DecodeTextBytes reads both back.
std::string EncodeTextBytes(const std::string& utf8);

// Case-insensitive comparison as the settings and language files need it: the letters of
// Windows-1252 (ASCII, the accented Latin-1 capitals, Š, Œ, Ž, Ÿ) fold to lower case; every
// other character compares as it is. Works on UTF-8.
std::string FoldTextCase(std::string_view utf8);
bool SameTextNoCase(std::string_view a, std::string_view b);
