// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/Resolution.h"

#include <algorithm>
#include <cmath>

#include "imagelib/IOParams.h"

namespace {

constexpr double kMetresPerInch = 0.0254;
// Far beyond any scanner; larger values are damage, and would overflow the integer fields.
constexpr double kMaxDpi = 1e6;

bool Named(double dpi) { return std::isfinite(dpi) && dpi > 0 && dpi <= kMaxDpi; }

}  // namespace

TDpi ResolvedDpi(double dpiX, double dpiY) {
  const bool x = Named(dpiX), y = Named(dpiY);
  if (!x && !y) return {};
  // An axis that names nothing takes the other's value, so (0, 300) becomes (300, 300); with
  // neither named the result is the default pair of zeros.
  return {x ? dpiX : dpiY, y ? dpiY : dpiX};
}

void SetReadDpi(TIOParams& params, double dpiX, double dpiY) {
  const TDpi dpi = ResolvedDpi(dpiX, dpiY);
  if (!dpi.IsKnown()) return;
  params.DpiX = dpi.X;
  params.DpiY = dpi.Y;
}

uint32_t PixelsPerMetre(double dpi) {
  if (!Named(dpi)) return 0;
  // Rounds to the nearest whole number, so 300 dpi gives 11811.02, which becomes 11811; a tiny dpi
  // that rounds to 0 is raised to 1.
  return static_cast<uint32_t>(std::clamp(std::lround(dpi / kMetresPerInch), 1L, 0x7fffffffL));
}

double DpiFromPixelsPerMetre(double pixelsPerMetre) {
  if (!(pixelsPerMetre > 0)) return 0;
  const double dpi = pixelsPerMetre * kMetresPerInch;
  const double whole = std::round(dpi);
  // Example: 11811 gives 299.9994 dpi, and PixelsPerMetre(300) is 11811 again, so 300 is returned.
  if (whole > 0 && PixelsPerMetre(whole) == pixelsPerMetre) return whole;
  return dpi;
}

double DpiFromPerCentimetre(double perCentimetre) {
  if (!(perCentimetre > 0)) return 0;
  const double dpi = perCentimetre * kCentimetresPerInch;
  // Example: 118.11 gives 299.9994, within 0.01 of 300, so 300 is returned.
  return std::abs(dpi - std::round(dpi)) < 0.01 ? std::round(dpi) : dpi;
}
