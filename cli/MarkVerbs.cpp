// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// mark, hidden and detect: the watermark engine on single files.

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "batch/OutputNaming.h"
#include "cli/Json.h"
#include "cli/Verbs.h"
#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "engine/Placeholders.h"
#include "engine/RobustMark.h"
#include "imagelib/ImageFile.h"
#include "settings/Profile.h"

namespace {

// Reads the profile into default settings and switches, loads the logo only when the logo switch
// is on and a logo file is named, then loads the input, stamps it and saves it to the second file.
int CmdMark(const TVerbOptions& options) {
  const auto profile = options.Value("profile");
  if (!profile) throw TUsageError("mark needs --profile FILE");
  const auto& files = ExpectFiles(options, 2, "mark takes an input and an output file");
  CheckProfileArgument(*profile);
  TWatermarkSettings settings = DefaultWatermarkSettings("", "");
  TMarkSwitches switches;
  LoadProfile(*profile, settings, "", switches);
  CheckRobustCode(*profile, settings);

  TImage logo;
  if (switches.Logo && !settings.LogoFile.empty()) {
    TIOParams logoParams;
    LoadImageFile(settings.LogoFile, logo, logoParams);
  }
  TImage image;
  TIOParams params;
  LoadImageFile(files[0], image, params);
  // The settings are redone for this photo from facts of its path, pixels and load parameters, so
  // this must follow the input's load.
  settings = SettingsForPhoto(settings, PhotoFactsOf(files[0], image, params));

  std::optional<TFontSession> fonts;
  // The optional session is declared before StampMarks so that, when text is switched on and not
  // empty, it lives through the whole stamping.
  if (switches.Text && !settings.WaterText.empty()) fonts.emplace();
  StampMarks(image, params, MarkJobFromSettings(settings, switches, &logo, {}));
  // The saved quality is picked from the source's own JPEG quality, the profile's quality and the
  // switches together.
  params.JpegQuality = OutputJpegQuality(params.JpegQuality, settings.JpegQuality, switches);
  SaveImageFile(files[1], image, params);
  return 0;
}

int CmdHidden(const TVerbOptions& options) {
  const auto& args = ExpectFiles(options, 1, "hidden takes one file");
  TImage image;
  TIOParams params;
  LoadImageFile(args[0], image, params);
  const std::string text = ReadHiddenText(image);
  // No hidden text prints nothing, and the exit status is 0 either way.
  if (!text.empty()) std::cout << text << "\n";
  return 0;
}

// One line per file, in the order given; a file that cannot be read gets its line too, with the
// reason, and makes the exit status 1 once every file was tried.
int CmdDetect(const TVerbOptions& options) {
  // Any count of one or more files is accepted, so the positional list is taken whole.
  const std::vector<std::string>& files = options.Positional();
  if (files.empty()) throw TUsageError("detect takes one or more files");
  int status = 0;
  for (const std::string& file : files) {
    TJsonObject json;
    json.Add("file", file);
    try {
      TImage image;
      TIOParams params;
      LoadImageFile(file, image, params);
      const TRobustDetection found = DetectRobustCode(image);
      // Without a code the line holds "code": null, and the confidence is still written.
      if (found.Code)
        json.Add("code", *found.Code);
      else
        json.AddNull("code");
      json.Add("confidence", found.Confidence);
    } catch (const std::exception& e) {
      // A failed file's line reads code null, confidence 0.000 and the error, and the loop goes on
      // to the next file.
      json.AddNull("code").Add("confidence", 0.0).Add("error", e.what());
      std::cerr << "vantoria-cli: " << file << ": " << e.what() << "\n";
      status = 1;
    }
    // std::endl flushes each line, so a reader sees every file's result as soon as it is done.
    std::cout << json.Text() << std::endl;
  }
  return status;
}

}  // namespace

std::vector<TVerb> MarkVerbs() {
  return {
      {"mark", "stamp every kind a profile switches on into IN and save it as OUT",
       {"IN OUT", {{"profile", "FILE.prw", "the profile whose marks are stamped (required)"}}},
       CmdMark},
      {"hidden", "print the text hidden in an image's pixels, or nothing", {"FILE", {}}, CmdHidden},
      {"detect", "look for the robust code in each file; one JSON line per file",
       {"FILE...", {}}, CmdDetect},
  };
}
