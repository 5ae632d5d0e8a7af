// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "i18n/VntBabylon.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "common/FileUtil.h"
#include "common/TextCodec.h"

TBabylon Babylon;

namespace {

// A language file of the program is some 20 kilobytes.
constexpr uint64_t kMaxLanguageFileBytes = 4u << 20;
// Section and key are cut to 80 characters, counted in UTF-8 characters, before the lookup.
constexpr size_t kMaxNameChars = 80;
// Default and translation are cut to 255 characters; expanding an escape turns two characters into
// one, so a result never grows past this.
constexpr size_t kMaxTextChars = 255;

// Only spaces count, and an empty text is blank.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lines end at CR LF, CR or LF.
std::vector<std::string> SplitLines(const std::string& text) {
  // Example: a CR LF b CR c LF gives "a", "b" and "c"; an empty line between two breaks stays as
  // an empty string, and a final break adds none.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text, start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start);
  return lines;
}

// Babylon/Language as an ordinary INI reader finds it: names without case, blanks around
// names and value ignored, the first entry wins.
std::string ReadLanguageEntry(const std::vector<std::string>& lines) {
  // Any header without ']' ends the Babylon section.
  bool inBabylon = false;
  for (const std::string& line : lines) {
    const std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      inBabylon = close != std::string_view::npos &&
                  SameTextNoCase(TrimBlanks(trimmed.substr(1, close - 1)), "Babylon");
      continue;
    }
    const size_t eq = trimmed.find('=');
    if (inBabylon && eq != std::string_view::npos &&
        SameTextNoCase(TrimBlanks(trimmed.substr(0, eq)), "Language"))
      return std::string(TrimBlanks(trimmed.substr(eq + 1)));
  }
  return "German";
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Counts only UTF-8 lead bytes, so no character is cut in half. Example: n = 2 on "äbc" (ä is two
// bytes) stops at byte 3 and gives "äb".
std::string LeftChars(std::string_view text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (chars++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string ExpandEscapes(std::string_view text) {
  return ReplaceAll(ReplaceAll(std::string(text), "\\n", "\n"), "\\t", "\t");
}

TBabylon::TBabylon() = default;

TBabylon::TBabylon(const std::string& fileName) {
  // Name and IsTranslated are set only after the whole file was read and loaded; a missing file or
  // an exception returns before that.
  if (fileName.empty()) return;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(fileName, kMaxLanguageFileBytes);
    Load(DecodeTextBytes(std::string(bytes.begin(), bytes.end())));
  } catch (const std::exception&) {
    return;  // a file that cannot be read leaves the German texts
  }
  Name = fileName;
  IsTranslated = true;
}

void TBabylon::Load(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  Language = ReadLanguageEntry(lines);
  // Any name starting with "ge" in any case, as "German" or "GERMAN", becomes "Deutsch".
  if (Language.size() >= 2 && SameTextNoCase(Language.substr(0, 2), "ge")) Language = "Deutsch";

  // Flatten to "[section]key=value"; lines without "=" (headers, comments, blank lines) go.
  std::string prefix;
  std::vector<std::pair<std::string, std::string>> keyed;
  for (std::string& line : lines) {
    // Blank lines go first, so front() is only read on a non-empty line.
    if (IsBlank(line)) continue;
    if (line.front() == '[') {
      prefix = line;
      if (line.find('=') == std::string::npos) continue;
    } else {
      // Example: after "[MainForm]", "BtnOk_X=OK" becomes "[MainForm]BtnOk_X=OK", keyed by the
      // folded form of "[MainForm]BtnOk_X"; lines before any header get no prefix.
      line.insert(0, prefix);
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    keyed.emplace_back(FoldTextCase(std::string_view(line).substr(0, eq)), std::move(line));
  }
  // Sorting by the key part alone keeps the order the search relies on; of equal keys the
  // first in the file comes first and is the one found.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // FoldedKeys and Lines stay parallel, index for index, which FindEntry relies on.
  Lines.reserve(keyed.size());
  FoldedKeys.reserve(keyed.size());
  for (auto& [folded, line] : keyed) {
    FoldedKeys.push_back(std::move(folded));
    Lines.push_back(std::move(line));
  }
}

// Binary search over the sorted folded keys; the key ends at the line's first '=', so the value is
// everything after it, untrimmed; a missing key gives an empty string.
std::string TBabylon::FindEntry(std::string_view bracketedSection, std::string_view key) const {
  const std::string search = FoldTextCase(std::string(bracketedSection) + std::string(key));
  const auto it = std::lower_bound(FoldedKeys.begin(), FoldedKeys.end(), search);
  if (it == FoldedKeys.end() || *it != search) return {};
  const std::string& line = Lines[static_cast<size_t>(it - FoldedKeys.begin())];
  return line.substr(line.find('=') + 1);
}

std::string TBabylon::TranslateKey(std::string_view section, std::string_view key,
                                   std::string_view defaultText) const {
  std::string sectionName = LeftChars(section, kMaxNameChars);
  const std::string keyName = LeftChars(key, kMaxNameChars);
  const std::string fallback = LeftChars(defaultText, kMaxTextChars);

  // A second instance of a form (MainForm_1) shares the first one's texts.
  const size_t n = sectionName.size();
  // "MainForm_1" becomes "MainForm"; only one trailing digit is taken, so "MainForm_12" stays as
  // it is.
  if (n > 2 && sectionName[n - 2] == '_' && IsDigit(sectionName[n - 1])) sectionName.resize(n - 2);

  if (!IsTranslated) return ExpandEscapes(fallback);
  std::string value = LeftChars(FindEntry("[" + sectionName + "]", keyName + "_X"), kMaxTextChars);
  // A missing or all-space entry falls back to the default.
  if (IsBlank(value)) value = fallback;
  std::string result = ExpandEscapes(value);
  if (result == "!") return ExpandEscapes(fallback);  // "!" asks for the German text
  // One leading '!' or '?' is dropped: "!OK" gives "OK".
  if (!result.empty() && (result.front() == '!' || result.front() == '?')) result.erase(0, 1);
  return result;
}

std::string TBabylon::Translate(std::string_view id, std::string_view defaultText) const {
  return TranslateKey("Babylon", id, defaultText);
}

// Only "english.lng" in the program folder is tried; without it the empty name leaves Babylon
// untranslated.
void InitLanguage(const std::string& programFolder) {
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + "english.lng";
  struct stat st {};
  Babylon = TBabylon(::stat(path.c_str(), &st) == 0 ? path : std::string());
}
