// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Profiles: the sections and keys that carry a complete set of watermark and output settings,
// read from and written to an INI store. The application settings file holds the same keys, so
// it is read and written with these functions too. The first thirty keys in eight sections are
// always written; the later ones (relative size, outline, shadow, angle, tiling, the robust
// code, the GPS switch and the [Rights] section) only once they are used, so older profiles keep
// their bytes.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/WatermarkSettings.h"
#include "settings/BigIni.h"

// The four on/off switches, in the order a profile sets them.
enum class TMarkSwitch { Text, Logo, Hidden, Exif };

// Called once per switch, at the moment the reader reaches its Apply key, with the value read
// (the default when missing). The record already holds every value read before that key.
using TSwitchCallback = std::function<void(TMarkSwitch which, bool on)>;

// The five output options as the batch dialog shows them; a profile is written from these
// instead of from the record.
struct TBatchOptions {
  bool KeepFormat = true;
  int32_t NewFormat = 0;  // -1: no type chosen
  bool ResizeApply = false;
  int32_t ResizeWidth = 0;
  int32_t ResizeHeight = 0;
};

// The batch options as the record holds them.
TBatchOptions BatchOptionsOf(const TWatermarkSettings& settings);

// Reads the keys in order into the record and reports the four switches. Missing or
// unreadable keys give their defaults; the TargetDir default is the user's pictures folder.
void ReadProfile(TBigIniFile& ini, TWatermarkSettings& settings, const std::string& picturesFolder,
                 const TSwitchCallback& setSwitch);
// The same for a caller without a window: the switches land in switches.
void ReadProfile(TBigIniFile& ini, TWatermarkSettings& settings, const std::string& picturesFolder,
                 TMarkSwitches& switches);

// Writes the keys in order, a later key only when it differs from its default or the store holds
// it already; only lines whose text changes are touched.
void WriteProfile(TBigIniFile& ini, const TWatermarkSettings& settings,
                  const TMarkSwitches& switches, const TBatchOptions& batch);

// Sets LastProfileDir and LastProfileName from fileName, then reads the file (a missing file
// gives every default). Throws TFileError when the file cannot be read; no setting but the two
// names changes then.
void LoadProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const std::string& picturesFolder, const TSwitchCallback& setSwitch);
void LoadProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const std::string& picturesFolder, TMarkSwitches& switches);

// A file that holds none of a profile's sections, or is far larger than any settings file (a
// photo given by mistake): whatever it is, loading it would only reset every setting to its
// default. The message says which, without the file's name.
class TProfileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Whether the store holds at least one of the profile's sections.
bool IsProfile(const TBigIniFile& ini);

// What the window checks before it loads a profile the user chose: the file exists, can be read
// and is a profile. Throws TFileError or TProfileError; nothing is changed.
void CheckProfileFile(const std::string& fileName);

// Values a hand-edited file may hold that would make a mark vanish or a save fail: positions
// outside 0-8 (text) and 0-9 (logo), intensities outside 0-255 and 0-200 (an intensity of 300
// wraps to nearly nothing), a font size below 1 point or above 1000, a JPEG quality outside
// 1-100, negative resize sizes, and the later keys' ranges (relative sizes 0-1000, outline 0-20,
// angle -90 to 90, tile gap 0-1000, robust strength 1-10). Each is set to the nearest value in its range; a Data Mining
// value the program does not know is dropped. The result names each change
// ("[Water] Pos=12 is outside 0 to 8; 8 is used").
std::vector<std::string> ClampProfileValues(TWatermarkSettings& settings);

// Sets LastProfileDir and LastProfileName from fileName, then writes the profile into the file,
// keeping the sections and keys it holds that are not the program's. The file is rewritten
// only when a line changed. Throws TFileError.
void SaveProfile(const std::string& fileName, TWatermarkSettings& settings,
                 const TMarkSwitches& switches, const TBatchOptions& batch);

// One key of a profile with the value it carries; Type says which member holds it.
enum class TProfileType { String, Integer, Boolean };
struct TProfileValue {
  const char* Section = nullptr;
  const char* Key = nullptr;
  TProfileType Type = TProfileType::String;
  std::string String;
  int32_t Integer = 0;
  bool Boolean = false;
  bool Later = false;  // one of the keys written only once used
};

// Every key in the order of the file, with the values the state gives them.
std::vector<TProfileValue> ProfileValues(const TWatermarkSettings& settings,
                                         const TMarkSwitches& switches,
                                         const TBatchOptions& batch);

// The folder part of a path with its trailing "/"; empty for a bare file name.
std::string FolderPartOf(const std::string& path);
