#pragma once
// Conversions between the text encodings the program meets in files. Inside the program all
// text is UTF-8.

#include <string>

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);
