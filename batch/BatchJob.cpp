#include "batch/BatchJob.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "batch/Resample.h"
#include "common/FileUtil.h"
#include "engine/HiddenText.h"
#include "imagelib/ImageFile.h"

namespace {

TFileTypeId OutputTypeOf(const std::string& path) {
  const TFileType* type = FileTypeByExtension(LowerExtensionOf(path));
  return type ? type->Id : TFileTypeId::None;
}

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

TRunValues RunValuesFromSettings(const TWatermarkSettings& settings) {
  return {settings.WaterPos, settings.WaterIntensity, settings.LogoPos, settings.LogoIntensity,
          settings.LogoTransparent};
}

TOutputOptions OutputOptionsFromSettings(const TWatermarkSettings& settings, TNameMode mode) {
  return {mode, settings.TargetDir, settings.BatchKeepFormat, settings.BatchNewFormat};
}

void StampBatchMarks(TImage& image, TIOParams& params, const TBatchRun& run,
                     std::vector<std::string>& notes) {
  TMarkJob job = MarkJobFromSettings(run.Settings, run.Switches, run.Logo, run.FontStyle);
  job.Switches.Hidden = false;
  job.Text.Pos = run.Values.WaterPos;
  job.Text.Intensity = run.Values.WaterIntensity;
  job.Logo.Pos = run.Values.LogoPos;
  job.Logo.Intensity = run.Values.LogoIntensity;
  job.Logo.Transparent = run.Values.LogoTransparent;
  // Only the text goes through QtGui's shared font machinery; the logo is pixel work of our
  // own, a pass over the whole photo, and runs outside the lock so jobs do not queue for it.
  // Logo first, then text and EXIF: the order of one call with every switch.
  TMarkJob logoJob = job;
  logoJob.Switches = {false, job.Switches.Logo, false, false};
  job.Switches.Logo = false;
  TMarkRects rects = StampMarks(image, params, logoJob);
  {
    std::unique_lock<std::mutex> lock;
    if (run.StampLock) lock = std::unique_lock<std::mutex>(*run.StampLock);
    rects.Text = StampMarks(image, params, job).Text;
  }
  const TImage* logo = job.Logo.Logo;
  if (run.Switches.Logo && logo && !logo->IsEmpty() && !rects.Logo &&
      (logo->Width() > image.Width() || logo->Height() > image.Height()))
    notes.push_back("the logo (" + SizeText(logo->Width(), logo->Height()) +
                    ") is larger than the photo (" + SizeText(image.Width(), image.Height()) +
                    ") and was left out");
}

void SaveBatchImage(const std::string& path, TImage& image, TIOParams params,
                    const TBatchRun& run) {
  if (run.Settings.ResizeApply)
    ResizeResult(image, run.Settings.ResizeWidth, run.Settings.ResizeHeight);
  if (run.Switches.Hidden) WriteHiddenText(image, run.Settings.HiddenText);
  params.JpegQuality =
      OutputJpegQuality(params.JpegQuality, run.Settings.JpegQuality, run.Switches);
  SaveImageFile(path, image, params);
}

TBatchFileResult ProcessBatchFile(const std::string& source, const TBatchRun& run,
                                  const TSameDirQuestion& sameDir) {
  TBatchFileResult result;
  try {
    const auto output = OutputPath(source, run.Output, sameDir);
    if (!output) {
      result.Status = TBatchStatus::Skipped;
      result.Reason = "the target folder is the source folder";
      return result;
    }
    result.Output = *output;
    std::error_code error;
    if (run.SkipExisting && std::filesystem::exists(*output, error)) {
      result.Status = TBatchStatus::Skipped;
      result.Reason = "the output exists";
      return result;
    }
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    StampBatchMarks(image, params, run, result.Notes);
    SaveBatchImage(*output, image, params, run);
    TImage::Recycle(std::move(image));
    result.Status = TBatchStatus::Written;
  } catch (const std::exception& e) {
    result.Status = TBatchStatus::Failed;
    result.Reason = e.what();
  }
  return result;
}

bool TypeKeepsHiddenText(TFileTypeId type) {
  return type != TFileTypeId::Jpeg && type != TFileTypeId::Gif && type != TFileTypeId::Wbmp;
}

std::vector<std::string> TypesLosingHiddenText(const TBatchRun& run,
                                               const std::vector<std::string>& sources) {
  std::vector<std::string> names;
  if (!run.Switches.Hidden || run.Settings.HiddenText.empty()) return names;
  std::vector<TFileTypeId> losing;
  const TFileTypeId converted = ConversionType(run.Output);
  for (const std::string& source : sources) {
    const TFileTypeId type = converted != TFileTypeId::None ? converted : OutputTypeOf(source);
    if (type != TFileTypeId::None && !TypeKeepsHiddenText(type)) losing.push_back(type);
    if (converted != TFileTypeId::None) break;
  }
  for (const TFileType& row : FileTypes())
    if (std::find(losing.begin(), losing.end(), row.Id) != losing.end())
      names.emplace_back(row.ShortName);
  return names;
}
