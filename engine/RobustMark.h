// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A short code hidden in the photo's luminance that survives what sharing does to a photo:
// JPEG re-compression, resizing and cropping. Unlike the hidden text it needs no lossless file;
// unlike a visible mark it cannot be seen at the default strength.

#include <cstdint>
#include <optional>
#include <string>

#include "imagelib/Image.h"

inline constexpr int kRobustCodeMaxLength = 8;
inline constexpr int32_t kDefaultRobustStrength = 5;  // 1..10
inline constexpr int32_t kMinRobustStrength = 1;
inline constexpr int32_t kMaxRobustStrength = 10;
// The detector's confidence above which a code is reported: unmarked photos stay below 6.5
// (the best of the pilot's correlations over every scale and shift tried, in units of their
// spread), a found code scores 11 and more (the whole tile, pilot and data, against the fold).
inline constexpr double kRobustThreshold = 8.5;

// A code is up to 8 characters of A-Z, 0-9, space, '-' and '.', 6 bits each. Lower-case letters
// are taken as upper case. Returns the normal form (upper case, trailing spaces dropped), or
// nothing when a character is outside the alphabet or the code is longer than 8 or empty.
std::optional<std::string> NormalRobustCode(const std::string& code);

// Embeds the code into the image's luminance (a two-colour image becomes 24-bit first), the
// same change on blue, green and red, strongest where the photo has texture; strength 1..10
// (clamped). A code NormalRobustCode refuses, or a photo under 256 pixels on its shorter side,
// leaves the image as it is. Runs on up to four threads.
void EmbedRobustCode(TImage& image, const std::string& code, int32_t strength);

struct TRobustDetection {
  std::optional<std::string> Code;  // normal form; nothing when no code was found
  double Confidence = 0;            // the detector's score; Code is set only above kRobustThreshold
};
// Confidence is the whole tile's score when a code was found and checks out (CRC, alphabet),
// else the pilot's best score: a photo whose pilot stands out but whose code does not decode
// (shared too small, say) can score above the threshold without a code.

// Looks for a code without the original and without settings. Any image is acceptable input:
// too small or unmarked gives no code; a large one is read through a reduced copy of bounded
// size. Runs partly on up to four threads.
TRobustDetection DetectRobustCode(const TImage& image);
