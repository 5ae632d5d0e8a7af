// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Placeholders.h"

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "common/FileUtil.h"
#include "common/TextCodec.h"
#include "imagelib/Metadata.h"

namespace {

// An EXIF text as UTF-8: cut at a NUL, and read as Windows-1252 when it is not UTF-8 (older
// cameras and Windows tools write Latin letters so).
std::string ExifText(std::string bytes) {
  // Cuts at the first NUL and trims trailing spaces, so padded fields come out without their
  // padding.
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return IsValidUtf8(bytes) ? bytes : Windows1252ToUtf8(bytes);
}

// "YYYY:MM:DD ..." with digits where they belong.
bool IsExifDate(const std::string& value) {
  // Checks only the YYYY:MM:DD shape of the first ten characters, not whether month and day are in
  // range. A year of 0000 is refused, so an all-zero date falls back to the file's date.
  if (value.size() < 10 || value[4] != ':' || value[7] != ':') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (value[i] < '0' || value[i] > '9') return false;
  return value.compare(0, 4, "0000") != 0;
}

}  // namespace

TPhotoFacts PhotoFactsOf(const std::string& path, const TImage& image, const TIOParams& params) {
  TPhotoFacts facts;
  facts.FileName = path.empty() ? std::string() : FileNameOf(path);
  facts.Width = image.Width();
  facts.Height = image.Height();
  // The results are taken by position, in the order the keys are asked for.
  const std::vector<std::string> texts =
      ReadExifTexts(params, {"Exif.Image.Artist", "Exif.Image.Make", "Exif.Image.Model",
                             "Exif.Photo.DateTimeOriginal"});
  facts.Artist = ExifText(texts[0]);
  facts.Make = ExifText(texts[1]);
  facts.Model = ExifText(texts[2]);
  facts.DateTimeOriginal = ExifText(texts[3]);
  struct stat st {};
  // With no path, or a failed stat, FileDate stays empty. The strftime format matches EXIF's, so
  // IsExifDate accepts the result as the fallback date.
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    std::tm local{};
    const time_t when = st.st_mtime;
    if (localtime_r(&when, &local)) {
      char text[32];
      if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) > 0) facts.FileDate = text;
    }
  }
  return facts;
}

std::string ResolvePlaceholders(const std::string& text, const TPhotoFacts& facts) {
  // Text with no brace at all is returned as it stands.
  if (text.find_first_of("{}") == std::string::npos) return text;
  // Uses the capture date if it has the EXIF shape, otherwise the file date, otherwise empty; an
  // empty date makes {year} and {date} empty.
  const std::string& date = IsExifDate(facts.DateTimeOriginal) ? facts.DateTimeOriginal
                            : IsExifDate(facts.FileDate)       ? facts.FileDate
                                                                : std::string();
  const auto value = [&](const std::string& name, std::string& out) {
    // {date} rebuilds YYYY:MM:DD as YYYY-MM-DD from characters 0–3, 5–6 and 8–9.
    if (name == "year") out = date.empty() ? "" : date.substr(0, 4);
    else if (name == "date")
      out = date.empty() ? "" : date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2);
    else if (name == "filename") out = facts.FileName;
    else if (name == "width") out = std::to_string(facts.Width);
    else if (name == "height") out = std::to_string(facts.Height);
    else if (name == "exif:Artist") out = facts.Artist;
    else if (name == "exif:Make") out = facts.Make;
    else if (name == "exif:Model") out = facts.Model;
    else if (name == "exif:DateTimeOriginal") out = facts.DateTimeOriginal;
    else return false;
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Doubled braces are checked before a single opening brace, so "{{year}}" yields the literal
    // "{year}".
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      out += text[i];
      i += 2;
      continue;
    }
    if (text[i] == '{') {
      const size_t close = text.find('}', i + 1);
      std::string resolved;
      // An unknown name, or no closing brace, copies only the "{" and resumes at the next
      // character. So "{foo}" stays as written, and in "{a{year}" the inner placeholder is still
      // resolved.
      if (close != std::string::npos && value(text.substr(i + 1, close - i - 1), resolved)) {
        out += resolved;
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

TWatermarkSettings SettingsForPhoto(const TWatermarkSettings& settings, const TPhotoFacts& facts) {
  TWatermarkSettings resolved = settings;
  // Only these three texts are resolved; every other setting is copied unchanged.
  resolved.WaterText = ResolvePlaceholders(settings.WaterText, facts);
  resolved.HiddenText = ResolvePlaceholders(settings.HiddenText, facts);
  resolved.ExifCopyright = ResolvePlaceholders(settings.ExifCopyright, facts);
  return resolved;
}
