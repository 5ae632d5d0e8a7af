// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batch/BatchJob.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "batch/Resample.h"
#include "common/FileUtil.h"
#include "common/Sha256.h"
#include "common/Version.h"
#include "engine/HiddenText.h"
#include "engine/RobustMark.h"
#include "engine/Placeholders.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Metadata.h"

namespace {

// Whether any pixel of a placed mark lies on the photo.
bool OnPhoto(const std::optional<TRect>& rect, const TImage& image) {
  // Null or empty rectangles count as off the photo, and a rectangle counts only if it overlaps
  // the image. For example, Left -10 and Right 0 fail Right > 0, so a mark pushed fully past the
  // left edge is reported as not placed.
  return rect && rect->Right > 0 && rect->Bottom > 0 && rect->Left < image.Width() &&
         rect->Top < image.Height() && rect->Left < rect->Right && rect->Top < rect->Bottom;
}

// Gives "800 x 600" for the notes that compare a logo's size with the photo's.
std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Each value on a line of its own, named, so two runs agree on the digest exactly when they
// agree on every value.
class TDigestText {
public:
  // Each entry is hashed as name, "=", the value's byte length, ":", the value and a newline, so
  // "text" with "ab" becomes "text=2:ab\n". The length prefix stops a value that contains a
  // newline from passing as the next entry.
  TDigestText& Add(const char* name, const std::string& value) {
    Sha.Add(name);
    Sha.Add("=");
    Sha.Add(std::to_string(value.size()));
    Sha.Add(":");
    Sha.Add(value);
    Sha.Add("\n");
    return *this;
  }
  // Numbers are hashed as their decimal text, so a value of 5 and a string of "5" under the same
  // name give the same entry.
  TDigestText& Add(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
  std::string Hex() { return Sha.HexDigest(); }

private:
  TSha256 Sha;
};

// No logo, or an empty one, gives an empty string. Otherwise the hash covers the size first, so
// the same bytes at another width and height differ, then the pixel data, then each alpha row of
// Width bytes when the logo has alpha.
std::string LogoDigest(const TImage* logo) {
  if (!logo || logo->IsEmpty()) return {};
  TSha256 sha;
  sha.Add(std::to_string(logo->Width()) + "x" + std::to_string(logo->Height()));
  sha.Add(std::span(logo->Data().data(), logo->Data().size()));
  if (logo->HasAlpha())
    for (int y = 0; y < logo->Height(); ++y)
      sha.Add(std::span(logo->AlphaRow(y), static_cast<size_t>(logo->Width())));
  return sha.HexDigest();
}

// The first part of a file, where JPEG and PNG keep their metadata: a run's digest found there
// is worth asking Exiv2 about; elsewhere the decoded file's record decides.
constexpr size_t kRecordSearchBytes = 256 * 1024;

// An empty digest never matches, so a run without a record never skips anything. Only the first
// 256 KiB are searched, and a hit is only a hint: callers confirm it by parsing the record.
bool MayCarry(std::span<const uint8_t> bytes, const std::string& digest) {
  if (digest.empty()) return false;
  const auto head = bytes.first(std::min(bytes.size(), kRecordSearchBytes));
  return std::search(head.begin(), head.end(), digest.begin(), digest.end()) != head.end();
}

// Writing the output failed; the message names the output, whose folder may be the trouble.
class TOutputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The image library and the file helpers name the file they failed on; the caller names it
// once, in front.
std::string WithoutLeadingName(const std::string& reason, const TPlannedFile& file) {
  // The source's name is tried first, then the output's, and only the first prefix that matches is
  // removed. For example, "photo.jpg: cannot decode" becomes "cannot decode" when photo.jpg is the
  // source.
  for (const std::string& path : {file.Source, file.Output}) {
    const std::string prefix = FileNameOf(path) + ": ";
    if (reason.starts_with(prefix)) return reason.substr(prefix.size());
  }
  return reason;
}

// The error_code overload makes a missing file or a failed lookup give false instead of throwing.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace

// The switches enter as four letters, with "-" for any that is off. For example, text and EXIF on
// gives "T--E", so flipping any switch changes the digest.
void SetMarkingRecord(TBatchRun& run) {
  const TWatermarkSettings& s = run.Settings;
  const TMarkSwitches& on = run.Switches;
  TDigestText text;
  text.Add("switches", std::string(on.Text ? "T" : "-") + (on.Logo ? "L" : "-") +
                           (on.Hidden ? "H" : "-") + (on.Exif ? "E" : "-"));
  // Style is a bit set: bold 1, italic 2, underline 4 and strike-out 8. Bold with italic gives 3.
  if (on.Text)
    text.Add("text", s.WaterText).Add("font", s.FontName).Add("size", s.FontSize)
        .Add("colour", s.FontColor)
        .Add("style", (run.FontStyle.Bold ? 1 : 0) | (run.FontStyle.Italic ? 2 : 0) |
                          (run.FontStyle.Underline ? 4 : 0) | (run.FontStyle.StrikeOut ? 8 : 0))
        .Add("textPos", run.Values.WaterPos).Add("textIntensity", run.Values.WaterIntensity)
        .Add("textIndent", std::to_string(s.WaterIndentX) + "," + std::to_string(s.WaterIndentY));
  // The later settings enter only when used, so a run without them keeps the digest it had.
  const TWatermarkSettings plain;
  // The group is compared with default-constructed settings and is added whole once any one value
  // differs. An off tile enters as -1 instead of its gap.
  if (on.Text && (s.WaterRelSize != plain.WaterRelSize || s.WaterOutline != plain.WaterOutline ||
                  s.WaterShadow != plain.WaterShadow || s.WaterAngle != plain.WaterAngle ||
                  s.WaterTile != plain.WaterTile))
    text.Add("textRelSize", s.WaterRelSize).Add("outline", s.WaterOutline)
        .Add("outlineColour", s.WaterOutlineColor).Add("shadow", s.WaterShadow ? 1 : 0)
        .Add("angle", s.WaterAngle).Add("tile", s.WaterTile ? s.WaterTileGap : -1);
  // The relative logo size enters only when it differs from the default, as with the text group
  // above.
  if (on.Logo && s.LogoRelSize != plain.LogoRelSize) text.Add("logoRelSize", s.LogoRelSize);
  if (on.Logo)
    text.Add("logo", LogoDigest(run.Logo)).Add("logoPos", run.Values.LogoPos)
        .Add("logoIntensity", run.Values.LogoIntensity)
        .Add("logoTransparent", run.Values.LogoTransparent ? 1 : 0)
        .Add("logoIndent", std::to_string(s.LogoIndentX) + "," + std::to_string(s.LogoIndentY));
  if (on.Hidden) text.Add("hidden", s.HiddenText);
  // This depends on RobustApply, not on a switch. A code that does not normalise enters as an
  // empty string.
  if (s.RobustApply)
    text.Add("robust", NormalRobustCode(s.RobustCode).value_or("")).Add("robustStrength",
                                                                       s.RobustStrength);
  if (on.Exif)
    text.Add("copyright", s.ExifCopyright).Add("replace", s.ExifOverwrite ? 1 : 0)
        .Add("comment", s.ExifUserComment);
  if (s.RightsApply)
    text.Add("creator", s.RightsCreator).Add("credit", s.RightsCredit)
        .Add("webStatement", s.RightsWebStatement).Add("licensor", s.RightsLicensor)
        .Add("licensorUrl", s.RightsLicensorUrl).Add("usageTerms", s.RightsUsageTerms)
        .Add("dataMining", s.RightsDataMining);
  if (s.ExifStripGps) text.Add("stripGps", 1);
  // An EXIF-only run hashes quality as -1, so changing the JPEG quality does not change its
  // digest.
  text.Add("convert", static_cast<int64_t>(ConversionType(run.Output)))
      .Add("quality", IsExifOnly(on) ? -1 : s.JpegQuality);
  if (s.ResizeApply)
    text.Add("resize", std::to_string(s.ResizeWidth) + "x" + std::to_string(s.ResizeHeight));
  // The record takes the program's name and version with the hex digest, and every output written
  // by the run carries it.
  run.Record = {kProgramName, kProgramVersion, text.Hex()};
}

bool SourceCarriesRecord(const std::string& path, const TBatchRun& run) {
  try {
    // Files that fail the readability or size check throw, and the catch below turns that into
    // false.
    CheckReadableFile(path, kMaxImageFileBytes);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(kRecordSearchBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // The buffer is shrunk to the bytes actually read, so a 10 KB file is searched over 10 KB and
    // not over trailing zeros.
    head.resize(static_cast<size_t>(in.gcount()));
    return MayCarry(head, run.Record.SettingsDigest);
  } catch (const std::exception&) {
    return false;
  }
}

TRunValues RunValuesFromSettings(const TWatermarkSettings& settings) {
  return {settings.WaterPos, settings.WaterIntensity, settings.LogoPos, settings.LogoIntensity,
          settings.LogoTransparent};
}

TOutputOptions OutputOptionsFromSettings(const TWatermarkSettings& settings, TNameMode mode) {
  return {mode, settings.TargetDir, settings.BatchKeepFormat, settings.BatchNewFormat};
}

void StampBatchMarks(TImage& image, TIOParams& params, const TBatchRun& run,
                     std::vector<std::string>& notes) {
  // The job is built from the settings, then its positions, intensities and logo transparency are
  // replaced with the run's own values.
  TMarkJob job = MarkJobFromSettings(run.Settings, run.Switches, run.Logo, run.FontStyle);
  // The robust code and the hidden text come after the resize, when the image is written.
  job.Switches.Hidden = false;
  job.RobustCode.reset();
  job.Text.Pos = run.Values.WaterPos;
  job.Text.Intensity = run.Values.WaterIntensity;
  job.Logo.Pos = run.Values.LogoPos;
  job.Logo.Intensity = run.Values.LogoIntensity;
  job.Logo.Transparent = run.Values.LogoTransparent;
  // Only the text goes through QtGui's shared font machinery; the logo is pixel work of our
  // own, a pass over the whole photo, and runs outside the lock so jobs do not queue for it.
  // Logo first, then text and EXIF: the order of one call with every switch.
  TMarkJob logoJob = job;
  // This copy carries only the logo switch, and the main job drops it, so the logo is stamped
  // exactly once.
  logoJob.Switches = {false, job.Switches.Logo, false, false};
  job.Switches.Logo = false;
  TMarkRects rects = StampMarks(image, params, logoJob);
  {
    // An empty unique_lock owns no mutex, so the lock is taken only when the run supplies
    // StampLock.
    std::unique_lock<std::mutex> lock;
    if (run.StampLock) lock = std::unique_lock<std::mutex>(*run.StampLock);
    // Only the text rectangle is taken from this call; the logo rectangle comes from the first
    // call.
    rects.Text = StampMarks(image, params, job).Text;
  }
  const TImage* logo = job.Logo.Logo;
  // Either side being larger counts. For example, an 800 x 600 logo on a 640 x 480 photo is too
  // large.
  const bool logoTooLarge = logo && !logo->IsEmpty() &&
                            (logo->Width() > image.Width() || logo->Height() > image.Height());
  // The size note takes priority; the margins note is given only when the logo was not too large
  // or was placed anyway.
  if (run.Switches.Logo && logoTooLarge && !rects.Logo)
    notes.push_back("the logo (" + SizeText(logo->Width(), logo->Height()) +
                    ") is larger than the photo (" + SizeText(image.Width(), image.Height()) +
                    ") and was left out");
  else if (run.Switches.Logo && logo && !logo->IsEmpty() && !OnPhoto(rects.Logo, image))
    notes.push_back("the logo lies outside the photo (margins " +
                    std::to_string(run.Settings.LogoIndentX) + ", " +
                    std::to_string(run.Settings.LogoIndentY) + ") and was left out");
  // An empty text gives no note, since nothing was meant to be drawn.
  if (run.Switches.Text && !run.Settings.WaterText.empty() && !OnPhoto(rects.Text, image))
    notes.push_back("the text lies outside the photo (position " +
                    std::to_string(run.Values.WaterPos) + ", margins " +
                    std::to_string(run.Settings.WaterIndentX) + ", " +
                    std::to_string(run.Settings.WaterIndentY) + ") and was left out");
}

// params is taken by value, so setting the quality and record below never alters the caller's
// copy.
void SaveBatchImage(const std::string& path, TImage& image, TIOParams params,
                    const TBatchRun& run, std::vector<std::string>* notes) {
  // Resize, then robust code, then hidden text: the hidden bits are written into pixels that are
  // already at their final size.
  if (run.Settings.ResizeApply)
    ResizeResult(image, run.Settings.ResizeWidth, run.Settings.ResizeHeight);
  if (run.Settings.RobustApply)
    if (const std::optional<std::string> code = NormalRobustCode(run.Settings.RobustCode))
      EmbedRobustCode(image, *code, run.Settings.RobustStrength);
  if (run.Switches.Hidden) {
    // The fit is checked only when notes are wanted. The text is written either way and cut when
    // it does not fit.
    if (notes && !HiddenTextFits(image, run.Settings.HiddenText))
      notes->push_back("the hidden text does not fit into the photo and was cut");
    WriteHiddenText(image, run.Settings.HiddenText);
  }
  params.JpegQuality =
      OutputJpegQuality(params.JpegQuality, run.Settings.JpegQuality, run.Switches);
  // The output's metadata carries the run's record, which lets a later run recognise the file.
  params.Marking = run.Record;
  SaveImageFile(path, image, params);
}

TBatchRun RunForPhoto(const TBatchRun& run, const std::string& source, const TImage& image,
                      const TIOParams& params) {
  // Only the settings are replaced with the photo's resolved copy; Record keeps the digest made
  // from the unresolved settings.
  TBatchRun photoRun = run;
  photoRun.Settings = SettingsForPhoto(run.Settings, PhotoFactsOf(source, image, params));
  return photoRun;
}

bool LoadBatchSource(const TPlannedFile& file, const TBatchRun& run,
                     const TSameDirQuestion& sameDir, TImage& image, TIOParams& params,
                     TBatchFileResult& result) {
  // Sets the status and reason and returns false, so each check ends with return skip(...).
  const auto skip = [&result](const char* reason) {
    result.Status = TBatchStatus::Skipped;
    result.Reason = reason;
    return false;
  };
  // A null question counts as a no, so without anyone to ask a same-folder file is skipped.
  if (file.SameFolder && !(sameDir && sameDir(FileNameOf(file.Source))))
    return skip("the target folder is the source folder");
  // Output is set only after the same-folder check, so that skip reports no output.
  result.Output = file.Output;
  // With this error_code, exists() gives false on an error, so an unreadable folder does not cause
  // a skip.
  std::error_code error;
  // Over the source itself the output always exists: there the record decides.
  if (run.SkipExisting && std::filesystem::exists(file.Output, error) &&
      !SameFile(file.Output, file.Source))
    return skip("the output exists");
  const std::vector<uint8_t> bytes = ReadWholeFile(file.Source, kMaxImageFileBytes);
  const std::string& digest = run.Record.SettingsDigest;
  // The quick byte search runs before any decoding, and only a hit pays for parsing the record.
  if (!run.Remark && MayCarry(bytes, digest) &&
      ReadMarkingRecord(bytes).SettingsDigest == digest)
    return skip(kAlreadyMarked);
  DecodeImage(bytes, LowerExtensionOf(file.Source), image, params);
  // The decoded record is checked too, for a record outside the searched head. The image is
  // cleared to free its pixels before skipping.
  if (!run.Remark && !digest.empty() && params.Marking.SettingsDigest == digest) {
    image = TImage();
    return skip(kAlreadyMarked);
  }
  return true;
}

void WriteBatchResult(const TPlannedFile& file, TImage& image, const TIOParams& params,
                      const TBatchRun& run, TBatchFileResult& result) {
  // Output is set before writing, so a failed result still names where it was going.
  result.Output = file.Output;
  try {
    // Any error is rethrown with the full output path in front and the inner file name removed.
    // For example, "out.jpg: disk full" becomes "dir/out.jpg: disk full".
    SaveBatchImage(file.Output, image, params, run, &result.Notes);
  } catch (const std::exception& e) {
    // The writing names the output (its folder may be the trouble), the reading the source.
    throw TOutputError(file.Output + ": " + WithoutLeadingName(e.what(), file));
  }
  // The buffer is handed back only after a successful write.
  TImage::Recycle(std::move(image));
  result.Status = TBatchStatus::Written;
}

void FailBatchFile(std::exception_ptr error, const TPlannedFile& file,
                   TBatchFileResult& result) {
  result.Status = TBatchStatus::Failed;
  try {
    // Rethrowing sorts the error by type. TOutputError is caught before std::exception so its
    // message keeps the output path instead of being stripped.
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    result.Reason = "not enough memory for the image";
  } catch (const TOutputError& e) {
    result.Reason = e.what();
  } catch (const std::exception& e) {
    result.Reason = WithoutLeadingName(e.what(), file);
  } catch (...) {
    result.Reason = "unknown error";
  }
}

TBatchFileResult ProcessBatchFile(const TPlannedFile& file, const TBatchRun& run,
                                  const TSameDirQuestion& sameDir) {
  TBatchFileResult result;
  // The catch-all turns every exception into a failed result, so nothing escapes to the caller.
  try {
    TImage image;
    TIOParams params;
    if (!LoadBatchSource(file, run, sameDir, image, params, result)) return result;
    // The per-photo run drives both the stamping and the writing.
    const TBatchRun photoRun = RunForPhoto(run, file.Source, image, params);
    StampBatchMarks(image, params, photoRun, result.Notes);
    WriteBatchResult(file, image, params, photoRun, result);
  } catch (...) {
    FailBatchFile(std::current_exception(), file, result);
  }
  return result;
}

TBatchFileResult ProcessBatchFile(const std::string& source, const TBatchRun& run,
                                  const TSameDirQuestion& sameDir) {
  // With a single input there can be no duplicate or collision, so the plan holds exactly one
  // file.
  const TBatchPlan plan = PlanBatch({source}, run.Output, TCollisionPolicy::Number);
  return ProcessBatchFile(plan.Files.front(), run, sameDir);
}

bool TypeKeepsHiddenText(TFileTypeId type, int quality) {
  // WebP and JPEG XL keep the hidden text only at quality 100, AVIF never keeps it, and any other
  // type keeps it unless it is JPEG, GIF or WBMP. PNG keeps it at any quality.
  if (type == TFileTypeId::Webp || type == TFileTypeId::Jxl) return quality >= 100;
  if (type == TFileTypeId::Avif) return false;
  return type != TFileTypeId::Jpeg && type != TFileTypeId::Gif && type != TFileTypeId::Wbmp;
}

std::vector<std::string> TypesLosingHiddenText(const TBatchRun& run,
                                               const std::vector<std::string>& sources) {
  std::vector<std::string> names;
  // Empty when hidden text is off or empty, since there is nothing to lose.
  if (!run.Switches.Hidden || run.Settings.HiddenText.empty()) return names;
  std::vector<TFileTypeId> losing;
  const TFileTypeId converted = ConversionType(run.Output);
  for (const std::string& source : sources) {
    const TFileTypeId type = converted != TFileTypeId::None ? converted : KeptOutputType(source);
    // With the hidden text on, the run is not EXIF-only: every output gets the settings' quality.
    if (type != TFileTypeId::None && !TypeKeepsHiddenText(type, run.Settings.JpegQuality))
      losing.push_back(type);
    // A conversion gives every source the same type, so the first source decides for all of them.
    if (converted != TFileTypeId::None) break;
  }
  // Walking the type table rather than losing gives the names in table order, each once, even if a
  // type appears in losing several times.
  for (const TFileType& row : FileTypes())
    if (std::find(losing.begin(), losing.end(), row.Id) != losing.end())
      names.emplace_back(row.ShortName);
  return names;
}
