// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Embedded ICC colour profiles. Our pixels are RGB: a reader whose file holds other colours
// (CMYK, grey) sends them through the file's profile into sRGB, and a profile is kept with an
// image, and written, only where it describes RGB pixels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

enum class TIccSpace { Malformed, Rgb, Grey, Cmyk, Lab, Other };

// The colour space an ICC profile's header names; Malformed when the bytes are too short, lack
// the profile signature or declare more bytes than there are.
TIccSpace IccColourSpace(std::span<const uint8_t> profile);

// Samples as the readers have them. Inverted CMYK stores 0 for full ink (Photoshop, Adobe JPEG).
enum class TSourcePixels { Cmyk8, Cmyk8Inverted, Cmyk16, Cmyk16Inverted, Grey8 };

// A conversion of one pixel layout through a source profile into sRGB BGR rows. Empty when the
// profile cannot serve: the reader then keeps its own conversion.
class TToSrgb {
public:
  TToSrgb();
  ~TToSrgb();
  TToSrgb(TToSrgb&&) noexcept;
  TToSrgb& operator=(TToSrgb&&) noexcept;

  // Never throws for a bad profile: an unreadable profile or one for other colours than
  // `pixels` gives an empty conversion, and `problem`, when given, says why in words for a
  // warning.
  static TToSrgb FromProfile(std::span<const uint8_t> profile, TSourcePixels pixels,
                             std::string* problem = nullptr);

  explicit operator bool() const { return State != nullptr; }

  // Converts `count` pixels (16-bit samples in host order) to BGR. Reentrant, so readers may
  // split rows among threads; never throws.
  void ToBgr(const void* from, uint8_t* bgr, size_t count) const noexcept;

private:
  struct TState;
  std::unique_ptr<TState> State;
};

// For readers that spread grey samples over B, G and R: sends every pixel of a 24-bit image
// through params' grey profile and returns true. Either way the profile is gone afterwards,
// with a warning when it could not be used. A two-colour image is left to DropUnfitProfile.
bool ConvertGreyToSrgb(TImage& image, TIOParams& params);

// For readers of CMYK (or other non-RGB) samples, once the pixels are RGB: the source's
// profile goes, since the pixels are now sRGB or were read without it; `problem` (from
// TToSrgb::FromProfile) is empty when the profile was applied, else it becomes a warning.
void LeaveSourceProfile(TIOParams& params, const std::string& problem);

// After a reader: a profile that still does not describe the image's pixels (damaged, or for
// other colours than the RGB we hold) is dropped, with a line in params.Warnings. A two-colour
// image needs no profile and loses it quietly.
void DropUnfitProfile(const TImage& image, TIOParams& params);

// Before a writer: true when params' profile may be written with this image's pixels, which
// are RGB (24-bit) or two-colour (written as grey or a palette, never RGB-tagged).
bool ProfileFitsPixels(std::span<const uint8_t> profile, const TImage& image);
