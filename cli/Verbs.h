// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The verbs of vantoria-cli. Each group lives in its own file and lists its verbs here.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "engine/WatermarkSettings.h"

// A wrong call: the message is shown with the usage text, exit status 2. A call that is well
// formed but refused for what it would do (colliding outputs) gives exit status 2 too, without
// the usage text, which would bury the reason.
class TUsageError : public std::runtime_error {
public:
  explicit TUsageError(const std::string& what, bool showUsage = true)
      : std::runtime_error(what), ShowUsage(showUsage) {}
  bool ShowUsage;
};

struct TVerb {
  std::string Name;
  std::string Help;  // one line
  TVerbTable Table;  // its arguments and options: parsed by it, and its help made from it
  std::function<int(const TVerbOptions& options)> Run;
};

// The verb's files, exactly count of them, or TUsageError naming what it takes.
const std::vector<std::string>& ExpectFiles(const TVerbOptions& options, size_t count,
                                            const char* what);

// A whole number from low to high, or TUsageError naming what.
int ParseIntArgument(const std::string& text, const char* what, int low, int high);

// A --profile must be one: a photo or any other file given by mistake would load as the
// defaults and stamp "Watermark" over every photo. TUsageError otherwise.
void CheckProfileArgument(const std::string& path);

// A robust code switched on but outside its alphabet would mark nothing while the run reports
// success. TUsageError naming the profile.
void CheckRobustCode(const std::string& profile, const TWatermarkSettings& settings);

std::vector<TVerb> ImageVerbs();    // info, convert
std::vector<TVerb> MarkVerbs();     // mark, hidden, detect
std::vector<TVerb> ProfileVerbs();  // profile
std::vector<TVerb> BatchVerbs();    // batch
