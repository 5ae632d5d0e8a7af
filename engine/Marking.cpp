// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Marking.h"

#include "engine/HiddenText.h"
#include "engine/RobustMark.h"

namespace {

// A mark that was placed on an empty rectangle is reported as none.
std::optional<TRect> Placed(std::optional<TRect> rect) {
  if (rect && rect->IsEmpty()) return std::nullopt;
  return rect;
}

}  // namespace

TMarkJob MarkJobFromSettings(const TWatermarkSettings& settings, const TMarkSwitches& switches,
                             const TImage* logo, const TFontStyle& style) {
  TMarkJob job;
  job.Switches = switches;
  // Drops the logo pointer when no logo file is set, whatever the caller passed.
  job.Logo = {settings.LogoFile.empty() ? nullptr : logo,
              settings.LogoPos,
              settings.LogoIntensity,
              settings.LogoIndentX,
              settings.LogoIndentY,
              settings.LogoTransparent,
              settings.LogoRelSize};
  job.Text = {settings.WaterText,
              {settings.FontName, settings.FontSize, settings.FontColor, style},
              settings.WaterPos,
              settings.WaterIntensity,
              settings.WaterIndentX,
              settings.WaterIndentY,
              settings.WaterRelSize,
              settings.WaterOutline,
              settings.WaterOutlineColor,
              settings.WaterShadow,
              settings.WaterAngle,
              settings.WaterTile,
              settings.WaterTileGap};
  job.HiddenText = settings.HiddenText;
  // A code outside the alphabet is not embedded; the window and the command line say why.
  if (settings.RobustApply) job.RobustCode = NormalRobustCode(settings.RobustCode);
  // Copied even when no code is set; StampMarks reads it only when RobustCode holds a code.
  job.RobustStrength = settings.RobustStrength;
  job.Exif = {settings.ExifCopyright, settings.ExifOverwrite, settings.ExifUserComment};
  if (settings.RightsApply)
    job.Rights = TIOParams::TRights{settings.RightsCreator,    settings.RightsCredit,
                                    settings.RightsWebStatement, settings.RightsLicensor,
                                    settings.RightsLicensorUrl, settings.RightsUsageTerms,
                                    settings.RightsDataMining};
  job.StripGps = settings.ExifStripGps;
  return job;
}

// Resets the parameters along with the pixels, so the EXIF, rights and StripGps of an earlier run
// do not carry into the next.
void RestoreImage(const TImage& source, const TIOParams& sourceParams, TImage& image,
                  TIOParams& params) {
  image.AssignPixels(source);
  params = sourceParams;
}

TMarkRects StampMarks(TImage& image, TIOParams& params, const TMarkJob& job) {
  TMarkRects rects;
  if (job.Switches.Logo) rects.Logo = Placed(StampLogo(image, job.Logo));
  // Unlike the hidden text, an empty visible text is not stamped even when switched on.
  if (job.Switches.Text && !job.Text.Text.empty()) rects.Text = Placed(StampText(image, job.Text));
  if (job.RobustCode) EmbedRobustCode(image, *job.RobustCode, job.RobustStrength);
  if (job.Switches.Hidden) WriteHiddenText(image, job.HiddenText);
  if (job.Switches.Exif)
    SetExifFields(params, job.Exif.Copyright, kSoftwareName, job.Exif.Overwrite,
                  job.Exif.Comment);
  // The rights have a switch of their own; the overwrite rule is the copyright's.
  if (job.Rights) SetRightsFields(params, *job.Rights, job.Exif.Overwrite);
  // Only ever sets StripGps. Otherwise params keep what RestoreImage copied from the source
  // parameters.
  if (job.StripGps) params.StripGps = true;
  return rects;
}
