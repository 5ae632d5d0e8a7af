// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/Profile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "common/FileUtil.h"

namespace {

using TStringField = std::string TWatermarkSettings::*;
using TIntField = int32_t TWatermarkSettings::*;
using TBoolField = bool TWatermarkSettings::*;

// Where a key's value lives: a field of the record or one of the four switches.
using TPlace = std::variant<TStringField, TIntField, TBoolField, TMarkSwitch>;

// One profile entry: its section and key names, and where its value lives. The alternative held in
// Place decides whether the value is read and written as text, integer or boolean.
struct TProfileKey {
  const char* Section;
  const char* Key;
  TPlace Place;
  // Keys later than the first thirty: written only when they differ from their default or the
  // file holds them already, so a profile that uses none of them keeps its bytes.
  bool Optional = false;
};

// The file's order; the reader sets the switches in this order too.
const TProfileKey kProfileKeys[] = {
    {"Global", "Logo", &TWatermarkSettings::LogoFile},
    {"Global", "JPEGQuality", &TWatermarkSettings::JpegQuality},
    {"Global", "TargetDir", &TWatermarkSettings::TargetDir},
    {"Global", "AskBeforeSave", &TWatermarkSettings::AskBeforeSave},
    {"Batch", "KeepFormat", &TWatermarkSettings::BatchKeepFormat},
    {"Batch", "NewFormat", &TWatermarkSettings::BatchNewFormat},
    {"Font", "Name", &TWatermarkSettings::FontName},
    {"Font", "Size", &TWatermarkSettings::FontSize},
    {"Font", "Color", &TWatermarkSettings::FontColor},
    {"Water", "Apply", TMarkSwitch::Text},
    {"Water", "Text", &TWatermarkSettings::WaterText},
    {"Water", "Pos", &TWatermarkSettings::WaterPos},
    {"Water", "Intensity", &TWatermarkSettings::WaterIntensity},
    {"Water", "IndentX", &TWatermarkSettings::WaterIndentX},
    {"Water", "IndentY", &TWatermarkSettings::WaterIndentY},
    {"Water", "RelSize", &TWatermarkSettings::WaterRelSize, true},
    {"Water", "Outline", &TWatermarkSettings::WaterOutline, true},
    {"Water", "OutlineColor", &TWatermarkSettings::WaterOutlineColor, true},
    {"Water", "Shadow", &TWatermarkSettings::WaterShadow, true},
    {"Water", "Angle", &TWatermarkSettings::WaterAngle, true},
    {"Water", "Tile", &TWatermarkSettings::WaterTile, true},
    {"Water", "TileGap", &TWatermarkSettings::WaterTileGap, true},
    {"Logo", "Apply", TMarkSwitch::Logo},
    {"Logo", "Pos", &TWatermarkSettings::LogoPos},
    {"Logo", "Intensity", &TWatermarkSettings::LogoIntensity},
    {"Logo", "Transparent", &TWatermarkSettings::LogoTransparent},
    {"Logo", "IndentX", &TWatermarkSettings::LogoIndentX},
    {"Logo", "IndentY", &TWatermarkSettings::LogoIndentY},
    {"Logo", "RelSize", &TWatermarkSettings::LogoRelSize, true},
    {"Hidden", "Apply", TMarkSwitch::Hidden},
    {"Hidden", "Text", &TWatermarkSettings::HiddenText},
    {"Robust", "Apply", &TWatermarkSettings::RobustApply, true},
    {"Robust", "Code", &TWatermarkSettings::RobustCode, true},
    {"Robust", "Strength", &TWatermarkSettings::RobustStrength, true},
    {"EXIF", "Apply", TMarkSwitch::Exif},
    {"EXIF", "Overwrite", &TWatermarkSettings::ExifOverwrite},
    {"EXIF", "Copyright", &TWatermarkSettings::ExifCopyright},
    {"EXIF", "UserComment", &TWatermarkSettings::ExifUserComment},
    {"EXIF", "StripGPS", &TWatermarkSettings::ExifStripGps, true},
    {"Resize", "Apply", &TWatermarkSettings::ResizeApply},
    {"Resize", "Width", &TWatermarkSettings::ResizeWidth},
    {"Resize", "Height", &TWatermarkSettings::ResizeHeight},
    {"Rights", "Apply", &TWatermarkSettings::RightsApply, true},
    {"Rights", "Creator", &TWatermarkSettings::RightsCreator, true},
    {"Rights", "Credit", &TWatermarkSettings::RightsCredit, true},
    {"Rights", "WebStatement", &TWatermarkSettings::RightsWebStatement, true},
    {"Rights", "Licensor", &TWatermarkSettings::RightsLicensor, true},
    {"Rights", "LicensorURL", &TWatermarkSettings::RightsLicensorUrl, true},
    {"Rights", "UsageTerms", &TWatermarkSettings::RightsUsageTerms, true},
    {"Rights", "DataMining", &TWatermarkSettings::RightsDataMining, true},
};

bool& SwitchOf(TMarkSwitches& switches, TMarkSwitch which) {
  switch (which) {
    case TMarkSwitch::Text: return switches.Text;
    case TMarkSwitch::Logo: return switches.Logo;
    case TMarkSwitch::Hidden: return switches.Hidden;
    case TMarkSwitch::Exif: return switches.Exif;
  }
  // Reached only for a value outside the four enumerators, which falls back to the Text switch.
  return switches.Text;
}

// The record to write: the settings with the batch dialog's five values in place.
TWatermarkSettings WithBatchOptions(TWatermarkSettings settings, const TBatchOptions& batch) {
  // Profiles take these five values from the batch dialog instead of the record; BatchOptionsOf
  // reads the same five fields back out.
  settings.BatchKeepFormat = batch.KeepFormat;
  settings.BatchNewFormat = batch.NewFormat;
  settings.ResizeApply = batch.ResizeApply;
  settings.ResizeWidth = batch.ResizeWidth;
  settings.ResizeHeight = batch.ResizeHeight;
  return settings;
}

bool SameValue(const TProfileValue& a, const TProfileValue& b) {
  // Compares all three payloads. ProfileValues sets only the typed one and leaves the others
  // default-constructed, so for two entries of the same key only the typed payload can differ.
  return a.String == b.String && a.Integer == b.Integer && a.Boolean == b.Boolean;
}

void SetLastProfile(TWatermarkSettings& settings, const std::string& fileName) {
  // Called before the file is opened, so the last folder and name are recorded even when reading
  // or writing then throws.
  settings.LastProfileDir = FolderPartOf(fileName);
  settings.LastProfileName = FileNameOf(fileName);
}

std::string DataMiningChoices() {
  std::string list;
  // Joins the tokens with ", " for the note in ClampProfileValues; two tokens a and b give "a, b".
  for (const char* token : kDataMiningTokens) list += (list.empty() ? "" : ", ") + std::string(token);
  return list;
}

}  // namespace

std::string FolderPartOf(const std::string& path) {
  // Only '/' counts as a separator. The trailing slash is kept: "/p/q.ini" gives "/p/", and a name
  // without '/' gives an empty folder.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TBatchOptions BatchOptionsOf(const TWatermarkSettings& settings) {
  return {settings.BatchKeepFormat, settings.BatchNewFormat, settings.ResizeApply,
          settings.ResizeWidth, settings.ResizeHeight};
}

void ReadProfile(TBigIniFile& ini, TWatermarkSettings& settings, const std::string& picturesFolder,
                 const TSwitchCallback& setSwitch) {
  // A key missing from the file gets the default built for this pictures folder, not the value
  // settings held before; each listed field is overwritten.
  const TWatermarkSettings defaults = DefaultWatermarkSettings(picturesFolder, "");
  for (const TProfileKey& key : kProfileKeys) {
    // The alternative held in Place picks the typed read at compile time. A switch missing from
    // the file reads as on.
    std::visit(
        [&](auto place) {
          using T = decltype(place);
          if constexpr (std::is_same_v<T, TStringField>)
            settings.*place = ini.ReadString(key.Section, key.Key, defaults.*place);
          else if constexpr (std::is_same_v<T, TIntField>)
            settings.*place = ini.ReadInteger(key.Section, key.Key, defaults.*place);
          else if constexpr (std::is_same_v<T, TBoolField>)
            settings.*place = ini.ReadBool(key.Section, key.Key, defaults.*place);
          else
            setSwitch(place, ini.ReadBool(key.Section, key.Key, true));
        },
        key.Place);
  }
}

void ReadProfile(TBigIniFile& ini, TWatermarkSettings& settings, const std::string& picturesFolder,
                 TMarkSwitches& switches) {
  // Stores each switch into the struct through SwitchOf.
  ReadProfile(ini, settings, picturesFolder,
              [&](TMarkSwitch which, bool on) { SwitchOf(switches, which) = on; });
}

std::vector<TProfileValue> ProfileValues(const TWatermarkSettings& settings,
                                         const TMarkSwitches& switches,
                                         const TBatchOptions& batch) {
  // The batch values replace the record's own before anything is read out, so the batch keys that
  // get written always come from batch.
  const TWatermarkSettings state = WithBatchOptions(settings, batch);
  // A copy, because SwitchOf takes a non-const reference.
  TMarkSwitches switchState = switches;
  std::vector<TProfileValue> values;
  // One value per key, in the same order: WriteProfile pairs values[i] with defaults[i] through
  // that order.
  values.reserve(std::size(kProfileKeys));
  for (const TProfileKey& key : kProfileKeys) {
    TProfileValue& value = values.emplace_back();
    value.Section = key.Section;
    value.Key = key.Key;
    value.Later = key.Optional;
    std::visit(
        [&](auto place) {
          using T = decltype(place);
          if constexpr (std::is_same_v<T, TStringField>) {
            value.Type = TProfileType::String;
            value.String = state.*place;
          } else if constexpr (std::is_same_v<T, TIntField>) {
            value.Type = TProfileType::Integer;
            value.Integer = state.*place;
          } else {
            // Record booleans and switches are both written as Boolean.
            value.Type = TProfileType::Boolean;
            if constexpr (std::is_same_v<T, TBoolField>)
              value.Boolean = state.*place;
            else
              value.Boolean = SwitchOf(switchState, place);
          }
        },
        key.Place);
  }
  return values;
}

void WriteProfile(TBigIniFile& ini, const TWatermarkSettings& settings,
                  const TMarkSwitches& switches, const TBatchOptions& batch) {
  const std::vector<TProfileValue> values = ProfileValues(settings, switches, batch);
  // Built from value-initialized records, not from DefaultWatermarkSettings, so an optional key is
  // compared with the value that TWatermarkSettings{} gives.
  const std::vector<TProfileValue> defaults =
      ProfileValues(TWatermarkSettings{}, TMarkSwitches{}, TBatchOptions{});
  for (size_t i = 0; i < values.size(); ++i) {
    const TProfileValue& value = values[i];
    // An optional key is skipped only when it equals its default and the file lacks it. A key
    // already in the file is always written, so setting it back to its default replaces the old
    // text instead of leaving it there.
    if (value.Later && SameValue(value, defaults[i]) &&
        !ini.HasKey(value.Section, value.Key))
      continue;
    // The store marks itself modified only when a line really changes, so saving an unchanged
    // profile rewrites nothing.
    switch (value.Type) {
      case TProfileType::String: ini.WriteString(value.Section, value.Key, value.String); break;
      case TProfileType::Integer: ini.WriteInteger(value.Section, value.Key, value.Integer); break;
      case TProfileType::Boolean: ini.WriteBool(value.Section, value.Key, value.Boolean); break;
    }
  }
}

std::vector<std::string> ClampProfileValues(TWatermarkSettings& settings) {
  struct TRange {
    const char* Section;
    const char* Key;
    int32_t TWatermarkSettings::*Field;
    int32_t Low;
    int32_t High;
  };
  static const TRange kRanges[] = {
      {"Global", "JPEGQuality", &TWatermarkSettings::JpegQuality, 1, 100},
      {"Font", "Size", &TWatermarkSettings::FontSize, 1, 1000},
      {"Water", "Pos", &TWatermarkSettings::WaterPos, 0, 8},
      {"Water", "Intensity", &TWatermarkSettings::WaterIntensity, 0, 255},
      {"Logo", "Pos", &TWatermarkSettings::LogoPos, 0, 9},
      {"Logo", "Intensity", &TWatermarkSettings::LogoIntensity, 0, 200},
      {"Water", "RelSize", &TWatermarkSettings::WaterRelSize, 0, 1000},
      {"Water", "Outline", &TWatermarkSettings::WaterOutline, 0, 20},
      {"Water", "Angle", &TWatermarkSettings::WaterAngle, -90, 90},
      {"Water", "TileGap", &TWatermarkSettings::WaterTileGap, 0, 1000},
      {"Logo", "RelSize", &TWatermarkSettings::LogoRelSize, 0, 1000},
      {"Robust", "Strength", &TWatermarkSettings::RobustStrength, 1, 10},
      {"Resize", "Width", &TWatermarkSettings::ResizeWidth, 0, INT32_MAX},
      {"Resize", "Height", &TWatermarkSettings::ResizeHeight, 0, INT32_MAX},
  };
  // One note per change, in kRanges order; a note for the data-mining value, if any, comes last.
  std::vector<std::string> notes;
  for (const TRange& r : kRanges) {
    int32_t& value = settings.*r.Field;
    if (value >= r.Low && value <= r.High) continue;
    // A value below the range takes the low bound and one above it takes the high bound:
    // JPEGQuality=0 becomes 1 with the note "[Global] JPEGQuality=0 is outside 1 to 100; 1 is
    // used", and FontSize=5000 becomes 1000.
    const int32_t used = value < r.Low ? r.Low : r.High;
    // Resize has no real upper bound, so its note names only the low one: Width=-5 gives "[Resize]
    // Width=-5 is below 0; 0 is used".
    const std::string what = r.High == INT32_MAX
                                 ? " is below " + std::to_string(r.Low)
                                 : " is outside " + std::to_string(r.Low) + " to " +
                                       std::to_string(r.High);
    notes.push_back(std::string("[") + r.Section + "] " + r.Key + "=" + std::to_string(value) +
                    what + "; " + std::to_string(used) + " is used");
    value = used;
  }
  std::string& mining = settings.RightsDataMining;
  // An empty value states nothing and is accepted. Any other text must equal a token exactly, case
  // included, or it is cleared with a note.
  if (!mining.empty() && std::none_of(std::begin(kDataMiningTokens), std::end(kDataMiningTokens),
                                      [&](const char* token) { return mining == token; })) {
    notes.push_back("[Rights] DataMining=" + mining + " is none of " + DataMiningChoices() +
                    "; nothing is stated");
    mining.clear();
  }
  return notes;
}

bool IsProfile(const TBigIniFile& ini) {
  // Any one of the listed sections, in any case, makes the file a profile; an empty file, or one
  // without any of these sections, is not one.
  for (const TProfileKey& key : kProfileKeys)
    if (ini.HasSection(key.Section)) return true;
  return false;
}

void CheckProfileFile(const std::string& fileName) {
  // The store reads a missing file as an empty one; here that is the user's mistake to tell.
  CheckReadableFile(fileName, UINT64_MAX);
  try {
    // The store is only read, so its destructor has nothing to write.
    const TBigIniFile ini(fileName);
    if (!IsProfile(ini)) throw TProfileError("it has none of a profile's sections");
  } catch (const TFileError& e) {
    // Every file error except TooLarge passes to the caller unchanged.
    if (e.Problem() != TFileProblem::TooLarge) throw;
    throw TProfileError("it is larger than any settings file can be");
  }
}

void LoadProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const std::string& picturesFolder, const TSwitchCallback& setSwitch) {
  // Both overloads record the last profile even when the read then throws.
  SetLastProfile(settings, fileName);
  // A missing file loads as an empty store, so every value falls back to its default and every
  // switch to on; CheckProfileFile reports that case as an error.
  TBigIniFile ini(fileName);
  ReadProfile(ini, settings, picturesFolder, setSwitch);
}

void LoadProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const std::string& picturesFolder, TMarkSwitches& switches) {
  SetLastProfile(settings, fileName);
  TBigIniFile ini(fileName);
  ReadProfile(ini, settings, picturesFolder, switches);
}

void SaveProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const TMarkSwitches& switches, const TBatchOptions& batch) {
  SetLastProfile(settings, fileName);
  // Loading the existing file first keeps its other sections and keys, and lets WriteProfile see
  // which optional keys are already there.
  TBigIniFile ini(fileName);
  WriteProfile(ini, settings, switches, batch);
  // Written here so that a failure reaches the caller; the destructor would drop it.
  ini.UpdateFile();
}
