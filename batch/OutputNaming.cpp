// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batch/OutputNaming.h"

#include <filesystem>
#include <system_error>

#include "common/FileUtil.h"

namespace fs = std::filesystem;

namespace {

// Returns the index just after the last '/', or 0 when the path has none; for "a/b.c" that is 2,
// so the file name starts at 'b'.
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot within the file name, or npos.
size_t ExtensionDot(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot that lies before the name start belongs to a folder, not the file. For "dir.x/file" the
  // dot is at 3 and the name starts at 6, so the name has no extension.
  if (dot == std::string::npos || dot < NameStart(path)) return std::string::npos;
  return dot;
}

}  // namespace

std::string InsertSuffix(const std::string& path, const std::string& suffix) {
  const size_t dot = ExtensionDot(path);
  // For "img.jpg" the suffix goes before the dot, giving "img_w.jpg". A name without a dot takes
  // it at the end: "img" gives "img_w".
  if (dot == std::string::npos) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  const size_t dot = ExtensionDot(path);
  // For "a/b.tif" with ".jpg" this gives "a/b.jpg". A name without an extension just gets ext
  // appended.
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  // fs::equivalent reports an error when either folder does not exist. Only then does the
  // comparison fall back to absolute, lexically normalised paths.
  const bool same = fs::equivalent(a, b, error);
  if (!error) return same;
  const auto normal = [](const std::string& p) {
    fs::path n = fs::absolute(fs::path(p)).lexically_normal();
    std::string s = n.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return normal(a) == normal(b);
}

std::vector<std::string> BuildFileTypeList() {
  std::vector<std::string> list;
  // The entries follow the order of OutputFileTypes(), so an entry's position is the index that
  // OutputExtension and NewFormat use.
  for (const TFileType* type : OutputFileTypes()) list.push_back(FileTypeEntryText(*type));
  return list;
}

std::string OutputExtension(int32_t index) {
  const auto types = OutputFileTypes();
  if (index < 0 || static_cast<size_t>(index) >= types.size()) return {};
  const std::string text = FileTypeEntryText(*types[index]);
  // The extension is the entry text up to its first space: ".tif TIFF Bitmap …" gives ".tif".
  return text.substr(0, text.find(' '));
}

TFileTypeId ConversionType(const TOutputOptions& options) {
  const auto types = OutputFileTypes();
  // KeepFormat takes precedence over any index, and an index outside the list also means no
  // conversion.
  if (options.KeepFormat || options.NewFormat < 0 ||
      static_cast<size_t>(options.NewFormat) >= types.size())
    return TFileTypeId::None;
  return types[options.NewFormat]->Id;
}

TFileTypeId KeptOutputType(const std::string& source) {
  const TFileType* type = FileTypeByExtension(LowerExtensionOf(source));
  if (!type) return TFileTypeId::None;
  // The HEIC and RAW types are written as JPEG; all other known types keep their own.
  if (type->Id == TFileTypeId::Heic || type->Id == TFileTypeId::Raw) return TFileTypeId::Jpeg;
  return type->Id;
}

std::optional<std::string> OutputPath(const std::string& source, const TOutputOptions& options,
                                      const TSameDirQuestion& sameDir) {
  std::string path;
  switch (options.Mode) {
    case TNameMode::Overwrite:
      path = source;
      break;
    case TNameMode::Suffix:
      path = InsertSuffix(source);
      break;
    case TNameMode::ToDir: {
      // An empty target folder means the current folder.
      std::string dir = options.TargetDir.empty() ? std::string("./") : options.TargetDir;
      if (dir.back() != '/') dir += '/';
      if (SameFolder(FolderOf(source), dir)) {
        // Writing into the source's own folder goes over the source. This needs an answerer that
        // says yes; otherwise nothing is written.
        if (!sameDir || !sameDir(FileNameOf(source))) return std::nullopt;
        path = source;
      } else {
        path = dir + FileNameOf(source);
      }
      break;
    }
  }
  // When there is no conversion, a source whose kept type is JPEG but whose own type is not (HEIC
  // or RAW) gets ".jpg". In Suffix mode, "photo.heic" becomes "photo_w.jpg". The lookup cannot be
  // null here, because KeptOutputType found a type.
  if (ConversionType(options) != TFileTypeId::None)
    path = ReplaceExtension(path, options.Extension.empty() ? OutputExtension(options.NewFormat)
                                                            : options.Extension);
  else if (const TFileTypeId kept = KeptOutputType(source);
           kept == TFileTypeId::Jpeg && FileTypeByExtension(LowerExtensionOf(source))->Id != kept)
    path = ReplaceExtension(path, ".jpg");
  return path;
}

bool IsExifOnly(const TMarkSwitches& switches) {
  return switches.Exif && !switches.Text && !switches.Logo && !switches.Hidden;
}

int OutputJpegQuality(int loadedQuality, int settingsQuality, const TMarkSwitches& switches) {
  // With only EXIF tagging on, the loaded quality is reused; in every other case the settings'
  // quality applies.
  return IsExifOnly(switches) ? loadedQuality : settingsQuality;
}
