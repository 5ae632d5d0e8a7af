// mark and hidden: the watermark engine on single files.

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "cli/Verbs.h"
#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "imagelib/ImageFile.h"
#include "settings/Profile.h"

namespace {

struct TMarkArguments {
  std::string Profile;
  std::string Input;
  std::string Output;
};

TMarkArguments ParseMarkArguments(const std::vector<std::string>& args) {
  TMarkArguments parsed;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--profile") {
      if (i + 1 >= args.size()) throw TUsageError("--profile needs a file");
      parsed.Profile = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (parsed.Profile.empty()) throw TUsageError("mark needs --profile FILE");
  if (files.size() != 2) throw TUsageError("mark takes an input and an output file");
  parsed.Input = files[0];
  parsed.Output = files[1];
  return parsed;
}

// The main window keeps a file's own JPEG quality when EXIF is the only kind switched on.
bool OnlyExif(const TMarkSwitches& switches) {
  return switches.Exif && !switches.Text && !switches.Logo && !switches.Hidden;
}

int CmdMark(const std::vector<std::string>& args) {
  const TMarkArguments files = ParseMarkArguments(args);
  CheckProfileArgument(files.Profile);
  TWatermarkSettings settings = DefaultWatermarkSettings("", "");
  TMarkSwitches switches;
  LoadProfile(files.Profile, settings, "", switches);

  TImage logo;
  if (switches.Logo && !settings.LogoFile.empty()) {
    TIOParams logoParams;
    LoadImageFile(settings.LogoFile, logo, logoParams);
  }
  TImage image;
  TIOParams params;
  LoadImageFile(files.Input, image, params);

  std::optional<TFontSession> fonts;
  if (switches.Text && !settings.WaterText.empty()) fonts.emplace();
  StampMarks(image, params, MarkJobFromSettings(settings, switches, &logo, {}));
  if (!OnlyExif(switches)) params.JpegQuality = settings.JpegQuality;
  SaveImageFile(files.Output, image, params);
  return 0;
}

int CmdHidden(const std::vector<std::string>& args) {
  if (args.size() != 1) throw TUsageError("hidden takes one file");
  TImage image;
  TIOParams params;
  LoadImageFile(args[0], image, params);
  const std::string text = ReadHiddenText(image);
  if (!text.empty()) std::cout << text << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> MarkVerbs() {
  return {
      {"mark", "--profile FILE.prw IN OUT",
       "stamp every kind a profile switches on into IN and save it as OUT", CmdMark},
      {"hidden", "FILE", "print the text hidden in an image's pixels, or nothing", CmdHidden},
  };
}
