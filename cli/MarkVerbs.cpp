// mark and hidden: the watermark engine on single files.

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "batch/OutputNaming.h"
#include "cli/Verbs.h"
#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "engine/Placeholders.h"
#include "imagelib/ImageFile.h"
#include "settings/Profile.h"

namespace {

int CmdMark(const TVerbOptions& options) {
  const auto profile = options.Value("profile");
  if (!profile) throw TUsageError("mark needs --profile FILE");
  const auto& files = ExpectFiles(options, 2, "mark takes an input and an output file");
  CheckProfileArgument(*profile);
  TWatermarkSettings settings = DefaultWatermarkSettings("", "");
  TMarkSwitches switches;
  LoadProfile(*profile, settings, "", switches);

  TImage logo;
  if (switches.Logo && !settings.LogoFile.empty()) {
    TIOParams logoParams;
    LoadImageFile(settings.LogoFile, logo, logoParams);
  }
  TImage image;
  TIOParams params;
  LoadImageFile(files[0], image, params);
  settings = SettingsForPhoto(settings, PhotoFactsOf(files[0], image, params));

  std::optional<TFontSession> fonts;
  if (switches.Text && !settings.WaterText.empty()) fonts.emplace();
  StampMarks(image, params, MarkJobFromSettings(settings, switches, &logo, {}));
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
  if (!text.empty()) std::cout << text << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> MarkVerbs() {
  return {
      {"mark", "stamp every kind a profile switches on into IN and save it as OUT",
       {"IN OUT", {{"profile", "FILE.prw", "the profile whose marks are stamped (required)"}}},
       CmdMark},
      {"hidden", "print the text hidden in an image's pixels, or nothing", {"FILE", {}}, CmdHidden},
  };
}
