// vantoria-cli: the program's rules without a window, for scripts and tests.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr const char* kUsage =
    "usage: vantoria-cli VERB ARGUMENTS\n"
    "  info FILE                        print what an image file holds, as JSON\n"
    "  convert IN OUT [--quality N]     load IN and save it as OUT (type from OUT's extension)\n";

class TUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

int ParseInt(const std::string& text, const char* what, int low, int high) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value < low || value > high)
    throw TUsageError(std::string(what) + " must be a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

int CmdInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) throw TUsageError("info takes one file");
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
      .Add("has_exif", params.HasExif());
  std::cout << json.Text() << "\n";
  return 0;
}

int CmdConvert(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  int quality = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--quality") {
      if (i + 1 >= args.size()) throw TUsageError("--quality needs a value");
      quality = ParseInt(args[++i], "the quality", 1, 100);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) throw TUsageError("convert takes an input and an output file");
  TImage image;
  TIOParams params;
  LoadImageFile(files[0], image, params);
  if (quality > 0) params.JpegQuality = quality;
  SaveImageFile(files[1], image, params);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::function<int(const std::vector<std::string>&)>> verbs = {
      {"info", CmdInfo},
      {"convert", CmdConvert},
  };
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string verb = argv[1];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::cout << kUsage;
    return 0;
  }
  auto it = verbs.find(verb);
  if (it == verbs.end()) {
    std::cerr << "vantoria-cli: unknown verb \"" << verb << "\"\n" << kUsage;
    return 2;
  }
  try {
    return it->second(std::vector<std::string>(argv + 2, argv + argc));
  } catch (const TUsageError& e) {
    std::cerr << "vantoria-cli: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vantoria-cli: " << e.what() << "\n";
    return 1;
  }
}
