// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The resolution rule, stated once for every reader and writer:
// - TIOParams keeps dots per inch. A value that is 0, negative or not finite means "not named".
// - An axis the file leaves out takes the other axis's value; with neither, the image has none
//   and writers write none (or their format's default).
// - Pixels per metre (PNG, BMP) are dpi / 0.0254 rounded to the nearest whole number, at least
//   1; read back, a value that a whole dpi gives becomes that whole dpi again, so 300 stays 300.
// - Per centimetre (JPEG, TIFF, EXIF, PSD) is × 2.54; within 0.01 of a whole dpi it is taken as
//   that dpi, since writers round 300 dpi to 118.11 per centimetre.

#include <cstdint>

struct TDpi {
  double X = 0;
  double Y = 0;
  bool IsKnown() const { return X > 0 && Y > 0; }
};

// Both axes filled in by the rule above, or both 0.
TDpi ResolvedDpi(double dpiX, double dpiY);

// Stores a resolution read from a file in params' DpiX/DpiY by the rule above; a pair that
// names nothing leaves them alone.
class TIOParams;
void SetReadDpi(TIOParams& params, double dpiX, double dpiY);

uint32_t PixelsPerMetre(double dpi);
double DpiFromPixelsPerMetre(double pixelsPerMetre);
double DpiFromPerCentimetre(double perCentimetre);

inline constexpr double kCentimetresPerInch = 2.54;
