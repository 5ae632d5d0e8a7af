#include "settings/Profile.h"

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

struct TProfileKey {
  const char* Section;
  const char* Key;
  TPlace Place;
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
    {"Logo", "Apply", TMarkSwitch::Logo},
    {"Logo", "Pos", &TWatermarkSettings::LogoPos},
    {"Logo", "Intensity", &TWatermarkSettings::LogoIntensity},
    {"Logo", "Transparent", &TWatermarkSettings::LogoTransparent},
    {"Logo", "IndentX", &TWatermarkSettings::LogoIndentX},
    {"Logo", "IndentY", &TWatermarkSettings::LogoIndentY},
    {"Hidden", "Apply", TMarkSwitch::Hidden},
    {"Hidden", "Text", &TWatermarkSettings::HiddenText},
    {"EXIF", "Apply", TMarkSwitch::Exif},
    {"EXIF", "Overwrite", &TWatermarkSettings::ExifOverwrite},
    {"EXIF", "Copyright", &TWatermarkSettings::ExifCopyright},
    {"EXIF", "UserComment", &TWatermarkSettings::ExifUserComment},
    {"Resize", "Apply", &TWatermarkSettings::ResizeApply},
    {"Resize", "Width", &TWatermarkSettings::ResizeWidth},
    {"Resize", "Height", &TWatermarkSettings::ResizeHeight},
};

bool& SwitchOf(TMarkSwitches& switches, TMarkSwitch which) {
  switch (which) {
    case TMarkSwitch::Text: return switches.Text;
    case TMarkSwitch::Logo: return switches.Logo;
    case TMarkSwitch::Hidden: return switches.Hidden;
    case TMarkSwitch::Exif: return switches.Exif;
  }
  return switches.Text;
}

// The record to write: the settings with the batch dialog's five values in place.
TWatermarkSettings WithBatchOptions(TWatermarkSettings settings, const TBatchOptions& batch) {
  settings.BatchKeepFormat = batch.KeepFormat;
  settings.BatchNewFormat = batch.NewFormat;
  settings.ResizeApply = batch.ResizeApply;
  settings.ResizeWidth = batch.ResizeWidth;
  settings.ResizeHeight = batch.ResizeHeight;
  return settings;
}

void SetLastProfile(TWatermarkSettings& settings, const std::string& fileName) {
  settings.LastProfileDir = FolderPartOf(fileName);
  settings.LastProfileName = FileNameOf(fileName);
}

}  // namespace

std::string FolderPartOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TBatchOptions BatchOptionsOf(const TWatermarkSettings& settings) {
  return {settings.BatchKeepFormat, settings.BatchNewFormat, settings.ResizeApply,
          settings.ResizeWidth, settings.ResizeHeight};
}

void ReadProfile(TBigIniFile& ini, TWatermarkSettings& settings, const std::string& picturesFolder,
                 const TSwitchCallback& setSwitch) {
  const TWatermarkSettings defaults = DefaultWatermarkSettings(picturesFolder, "");
  for (const TProfileKey& key : kProfileKeys) {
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
  ReadProfile(ini, settings, picturesFolder,
              [&](TMarkSwitch which, bool on) { SwitchOf(switches, which) = on; });
}

std::vector<TProfileValue> ProfileValues(const TWatermarkSettings& settings,
                                         const TMarkSwitches& switches,
                                         const TBatchOptions& batch) {
  const TWatermarkSettings state = WithBatchOptions(settings, batch);
  TMarkSwitches switchState = switches;
  std::vector<TProfileValue> values;
  values.reserve(std::size(kProfileKeys));
  for (const TProfileKey& key : kProfileKeys) {
    TProfileValue& value = values.emplace_back();
    value.Section = key.Section;
    value.Key = key.Key;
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
  for (const TProfileValue& value : ProfileValues(settings, switches, batch)) {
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
      {"Resize", "Width", &TWatermarkSettings::ResizeWidth, 0, INT32_MAX},
      {"Resize", "Height", &TWatermarkSettings::ResizeHeight, 0, INT32_MAX},
  };
  std::vector<std::string> notes;
  for (const TRange& r : kRanges) {
    int32_t& value = settings.*r.Field;
    if (value >= r.Low && value <= r.High) continue;
    const int32_t used = value < r.Low ? r.Low : r.High;
    const std::string what = r.High == INT32_MAX
                                 ? " is below " + std::to_string(r.Low)
                                 : " is outside " + std::to_string(r.Low) + " to " +
                                       std::to_string(r.High);
    notes.push_back(std::string("[") + r.Section + "] " + r.Key + "=" + std::to_string(value) +
                    what + "; " + std::to_string(used) + " is used");
    value = used;
  }
  return notes;
}

bool IsProfile(const TBigIniFile& ini) {
  for (const TProfileKey& key : kProfileKeys)
    if (ini.HasSection(key.Section)) return true;
  return false;
}

void CheckProfileFile(const std::string& fileName) {
  // The store reads a missing file as an empty one; here that is the user's mistake to tell.
  CheckReadableFile(fileName, UINT64_MAX);
  try {
    const TBigIniFile ini(fileName);
    if (!IsProfile(ini)) throw TProfileError("it has none of a profile's sections");
  } catch (const TFileError& e) {
    if (e.Problem() != TFileProblem::TooLarge) throw;
    throw TProfileError("it is larger than any settings file can be");
  }
}

void LoadProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const std::string& picturesFolder, const TSwitchCallback& setSwitch) {
  SetLastProfile(settings, fileName);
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
  TBigIniFile ini(fileName);
  WriteProfile(ini, settings, switches, batch);
  ini.UpdateFile();
}
