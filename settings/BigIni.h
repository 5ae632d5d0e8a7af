// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TBigIniFile: one INI text file held in memory. Creating a store reads the whole file; reads and
// writes then touch memory only; UpdateFile (and the destructor) writes the file back in one pass,
// and only when a write changed something. Profiles and the application settings file both go
// through it.
//
// Text is UTF-8 inside. A file is read as UTF-8 when it is well-formed UTF-8 with non-ASCII
// bytes, else as Windows-1252; it is written as Windows-1252 unless a character does not fit.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TBigIniFile {
public:
  // Loads fileName when it exists; a missing file gives an empty store. Throws TFileError
  // (common/FileUtil.h) when the file exists but cannot be read.
  explicit TBigIniFile(std::string fileName);
  // A store over the bytes of fileName read elsewhere.
  TBigIniFile(std::string fileName, std::string_view fileBytes);
  // Writes the file back when it was modified; an error is dropped here, so callers that must
  // know call UpdateFile first.
  ~TBigIniFile();
  TBigIniFile(const TBigIniFile&) = delete;
  TBigIniFile& operator=(const TBigIniFile&) = delete;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue);
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Rewrites the whole file when a write changed something. Throws TFileError; the store keeps
  // its content and stays modified then.
  void UpdateFile();

  // The bytes UpdateFile writes.
  std::string FileBytes() const;

  // Whether the store has the section (in any case); the search cursor does not move.
  bool HasSection(std::string_view section) const;
  // Whether the section has the key (in any case); the search cursor does not move.
  bool HasKey(std::string_view section, std::string_view key) const;

  const std::string& FileName() const { return Name; }
  bool Modified() const { return IsModified; }
  int SectionCursor() const { return Cursor; }

private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
  };

  void LoadBytes(std::string_view bytes);
  void Load(std::string_view text);
  void AddSection(std::string name, std::vector<std::string> lines);
  TSection* FindSection(std::string_view name);
  std::string* FindKey(TSection& section, std::string_view key);

  std::string Name;
  std::vector<TSection> Sections;
  // Section names folded to lower case -> index, so a search costs the same with thousands
  // of sections; the cursor is kept exactly as a scan from it would leave it.
  std::unordered_map<std::string, int> SectionIndex;
  int Cursor = 0;
  bool IsModified = false;
};

// The integer text of an INI value: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X" or "0x" (any case); nothing may follow. False when the
// text is not such a number or does not fit 32 bits.
bool ParseIniInteger(std::string_view text, int32_t& value);
