// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/BigIni.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/FileUtil.h"
#include "common/TextCodec.h"

namespace {

// A settings file is a few kilobytes; anything near this is not one, and reading it whole
// would only cost memory.
constexpr uint64_t kMaxIniFileBytes = 4u << 20;

// Reading stops at the first of these bytes (LoadBytes), and OneLine blanks it out of anything
// written, so every value written can be read back whole.
constexpr char kEndOfFile = '\x1A';

// True for any path that stat succeeds on, including a directory; when stat fails for any reason,
// the constructor treats the file as missing and starts empty.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Line breaks and the end-of-file byte in a written name or value would split or cut the
// file when it is read again, so they are stored as blanks.
std::string OneLine(std::string_view text) {
  // Works on a copy and swaps one byte for one blank, so the length stays the same: "a\r\nb"
  // becomes "a  b".
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == kEndOfFile) c = ' ';
  return line;
}

// Gives the value of one hexadecimal digit in either case, or -1 for any other character;
// ParseIniInteger rejects the whole text on a -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseIniInteger(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects empty text, blanks alone, a lone sign, or a hex prefix with no digits after it, such
  // as "0x" or "-$"; a plain "0" still parses because the two-character prefix test needs a second
  // character.
  if (i == text.size()) return false;
  constexpr uint64_t kLimit = uint64_t{1} << 31;  // the magnitude of INT32_MIN
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    // Checked after every digit, so the magnitude is at most 2^31 before the next multiply and the
    // uint64_t cannot overflow, however many digits follow.
    if (magnitude > kLimit) return false;
  }
  // 2^31 is reachable only as a negative number: "-2147483648" and "-$80000000" give INT32_MIN,
  // while "2147483648" is rejected.
  if (!negative && magnitude == kLimit) return false;
  // Negates in int64_t, where 2^31 fits, before narrowing to int32_t.
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

TBigIniFile::TBigIniFile(std::string fileName) : Name(std::move(fileName)) {
  if (!FileExists(Name)) return;
  // ReadWholeFile gets kMaxIniFileBytes as its size cap; a missing file never reaches this call
  // and leaves the store empty and unmodified.
  const std::vector<uint8_t> bytes = ReadWholeFile(Name, kMaxIniFileBytes);
  LoadBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Loads the same way as the file constructor but without touching the disk; the destructor still
// writes to fileName once a write changes something.
TBigIniFile::TBigIniFile(std::string fileName, std::string_view fileBytes) : Name(std::move(fileName)) {
  LoadBytes(fileBytes);
}

void TBigIniFile::LoadBytes(std::string_view bytes) {
  // Drops everything from the first end-of-file byte on; with no such byte, find gives npos and
  // substr keeps every byte. The rest is decoded to UTF-8 before parsing.
  Load(DecodeTextBytes(std::string(bytes.substr(0, bytes.find(kEndOfFile)))));
}

TBigIniFile::~TBigIniFile() {
  try {
    // An exception must not leave a destructor, so a failed write is swallowed here.
    UpdateFile();
  } catch (...) {
  }
}

void TBigIniFile::Load(std::string_view text) {
  // Lines go to the section they follow; before the first header, and in a later section whose
  // name differs from an earlier one only in case, they are dropped.
  TSection* current = nullptr;
  std::string line;
  auto endLine = [&] {
    // Blank lines are not kept; FileBytes puts its own blank line after each section.
    if (line.empty()) return;
    // A line is a header only when its first and last characters are brackets, so leading blanks
    // make it an ordinary line; "[]" gives a section with an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      // Cleared first so the lines under a repeated header are dropped instead of going to the
      // section before it.
      current = nullptr;
      if (!SectionIndex.contains(FoldTextCase(name))) {
        AddSection(std::move(name), {});
        current = &Sections.back();
      }
    } else if (current) {
      current->Lines.push_back(line);
    }
    line.clear();
  };
  for (char c : text) {
    if (c == '\n')
      endLine();
    else if (c != '\r')  // CR LF ends a line at its LF; a lone CR is dropped
      line += c;
  }
  // The last line may have no line break.
  endLine();
  // A freshly loaded store has its cursor on the first section and counts as unchanged, even
  // though AddSection built every section.
  Cursor = 0;
  IsModified = false;
}

void TBigIniFile::AddSection(std::string name, std::vector<std::string> lines) {
  // The index and the vector stay in step: the new index is the vector size before the push.
  // emplace keeps an existing folded name, so callers check for the section first.
  SectionIndex.emplace(FoldTextCase(name), static_cast<int>(Sections.size()));
  Sections.push_back({std::move(name), std::move(lines)});
}

bool TBigIniFile::HasSection(std::string_view section) const {
  return SectionIndex.contains(FoldTextCase(section));
}

bool TBigIniFile::HasKey(std::string_view section, std::string_view key) const {
  const auto it = SectionIndex.find(FoldTextCase(section));
  if (it == SectionIndex.end()) return false;
  for (const std::string& line : Sections[it->second].Lines) {
    const size_t eq = line.find('=');
    // Only the text before the first '=' is the key, compared without regard to case and without
    // trimming, so "Key =1" has the key "Key ". A line with no '=' is never a key.
    if (eq != std::string::npos && SameTextNoCase(std::string_view(line).substr(0, eq), key))
      return true;
  }
  return false;
}

TBigIniFile::TSection* TBigIniFile::FindSection(std::string_view name) {
  if (Sections.empty()) return nullptr;
  const int count = static_cast<int>(Sections.size());
  // A cursor outside the range is treated as 0 first.
  if (Cursor < 0 || Cursor >= count) Cursor = 0;
  auto it = SectionIndex.find(FoldTextCase(name));
  if (it == SectionIndex.end()) {
    // A scan from the cursor that wraps around stops on the entry just before it.
    Cursor = (Cursor + count - 1) % count;
    return nullptr;
  }
  Cursor = it->second;
  return &Sections[Cursor];
}

std::string* TBigIniFile::FindKey(TSection& section, std::string_view key) {
  // When several lines match, the first one wins.
  for (std::string& line : section.Lines) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextNoCase(std::string_view(line).substr(0, eq), key))
      return &line;
  }
  return nullptr;
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) {
  TSection* found = FindSection(section);
  if (!found) return std::string(defaultValue);
  const std::string* line = FindKey(*found, key);
  if (!line) return std::string(defaultValue);
  // The value is everything after the first '=', blanks included: "a=b=c" reads "b=c".
  return line->substr(line->find('=') + 1);
}

int32_t TBigIniFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) {
  int32_t value;
  // A missing key reads "", which does not parse, so the default is used; unparsable or
  // out-of-range text gives the default too.
  return ParseIniInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TBigIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
  // Any nonzero integer is true; text such as "true" does not parse and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TBigIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  // Key and section are flattened the same way for lookup and for storage, so a name that
  // contained a line break finds the line it wrote.
  const std::string safeKey = OneLine(key);
  std::string line = safeKey + "=" + OneLine(value);
  TSection* found = FindSection(OneLine(section));
  if (!found) {
    AddSection(OneLine(section), {});
    // The cursor goes onto the new section, as a successful search would leave it.
    Cursor = static_cast<int>(Sections.size()) - 1;
    found = &Sections.back();
  }
  // The match ignores case, so writing "jpegquality" replaces a "JPEGQuality=" line and stores the
  // key in the writer's spelling.
  std::string* existing = FindKey(*found, safeKey);
  if (!existing) {
    found->Lines.push_back(std::move(line));
    // An unchanged line leaves IsModified alone, so writing the same values again causes no file
    // write.
    IsModified = true;
  } else if (*existing != line) {
    *existing = std::move(line);
    IsModified = true;
  }
}

void TBigIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TBigIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string TBigIniFile::FileBytes() const {
  std::string text;
  for (const TSection& section : Sections) {
    // Sections without lines are left out, including any that Load read from a header with no
    // entries under it.
    if (section.Lines.empty()) continue;
    text += "[" + section.Name + "]\r\n";
    for (const std::string& line : section.Lines) text += line + "\r\n";
    text += "\r\n";
  }
  return EncodeTextBytes(text);
}

void TBigIniFile::UpdateFile() {
  // An unmodified store writes nothing, not even to create a missing file.
  if (!IsModified) return;
  const std::string bytes = FileBytes();
  AtomicWriteFile(Name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // Reset only after the write returns; if AtomicWriteFile throws, the store stays modified.
  IsModified = false;
}
