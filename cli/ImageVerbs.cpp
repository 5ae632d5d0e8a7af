// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// info and convert: what a file holds, and loading and saving.

#include <iostream>

#include "cli/Json.h"
#include "cli/Verbs.h"
#include "imagelib/ImageFile.h"

namespace {

int CmdInfo(const TVerbOptions& options) {
  const auto& args = ExpectFiles(options, 1, "info takes one file");
  TImage image;
  TIOParams params;
  LoadImageFile(args[0], image, params);
  TJsonObject json;
  json.Add("type", FileTypeShortName(params.SourceType))
      .Add("width", image.Width())
      .Add("height", image.Height())
      .Add("bits_per_pixel", image.BitsPerPixel())
      .Add("jpeg_quality", params.JpegQuality)
      .Add("copyright", params.Copyright())
      .Add("software", params.Software())
      .Add("xp_comment", params.XPComment())
      .Add("has_exif", params.HasExif())
      // What the reader repaired on its way (a fax row filled white, a damaged chunk skipped):
      // the file loaded, but a script may want to know it was not sound.
      .Add("warnings", params.Warnings);
  std::cout << json.Text() << "\n";
  return 0;
}

int CmdConvert(const TVerbOptions& options) {
  const auto& files = ExpectFiles(options, 2, "convert takes an input and an output file");
  int quality = -1;
  if (const auto value = options.Value("quality"))
    quality = ParseIntArgument(*value, "the quality", 1, 100);
  TImage image;
  TIOParams params;
  LoadImageFile(files[0], image, params);
  if (quality > 0) params.JpegQuality = quality;
  SaveImageFile(files[1], image, params);
  return 0;
}

}  // namespace

std::vector<TVerb> ImageVerbs() {
  return {
      {"info", "print what an image file holds, as JSON", {"FILE", {}}, CmdInfo},
      {"convert", "load IN and save it as OUT (type from OUT's extension)",
       {"IN OUT", {{"quality", "N", "JPEG quality, 1 to 100"}}}, CmdConvert},
  };
}
