#include "engine/Marking.h"

#include "engine/HiddenText.h"
#include "engine/Watermark.h"

namespace {

std::optional<TRect> Placed(std::optional<TRect> rect) {
  if (rect && rect->IsEmpty()) return std::nullopt;
  return rect;
}

}  // namespace

TMarkJob MarkJobFromSettings(const TWatermarkSettings& settings, const TMarkSwitches& switches,
                             const TImage* logo, const TFontStyle& style) {
  TMarkJob job;
  job.Switches = switches;
  job.Logo = {settings.LogoFile.empty() ? nullptr : logo,
              settings.LogoPos,
              settings.LogoIntensity,
              settings.LogoIndentX,
              settings.LogoIndentY,
              settings.LogoTransparent};
  job.Text = {settings.WaterText,
              {settings.FontName, settings.FontSize, settings.FontColor, style},
              settings.WaterPos,
              settings.WaterIntensity,
              settings.WaterIndentX,
              settings.WaterIndentY};
  job.HiddenText = settings.HiddenText;
  job.Exif = {settings.ExifCopyright, settings.ExifOverwrite, settings.ExifUserComment};
  return job;
}

void RestoreImage(const TImage& source, const TIOParams& sourceParams, TImage& image,
                  TIOParams& params) {
  image.AssignPixels(source);
  params = sourceParams;
}

TMarkRects StampMarks(TImage& image, TIOParams& params, const TMarkJob& job) {
  TMarkRects rects;
  const TLogoMark& logo = job.Logo;
  if (job.Switches.Logo && logo.Logo && !logo.Logo->IsEmpty())
    rects.Logo = Placed(StampLogo(image, *logo.Logo, logo.Pos, logo.Intensity, logo.IndentX,
                                  logo.IndentY, logo.Transparent ? kWhiteKey : kNoKey));
  const TTextMark& text = job.Text;
  if (job.Switches.Text && !text.Text.empty())
    rects.Text = Placed(StampText(image, text.Text, text.Font, text.Pos, text.Intensity,
                                  text.IndentX, text.IndentY));
  if (job.Switches.Hidden) WriteHiddenText(image, job.HiddenText);
  if (job.Switches.Exif)
    SetExifFields(params, job.Exif.Copyright, kSoftwareName, job.Exif.Overwrite,
                  job.Exif.Comment);
  return rects;
}
