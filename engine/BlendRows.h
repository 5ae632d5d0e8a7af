// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The inner loops of compositing, shared by the overlay blend, the fitted logo and the text
// mark's overlay. Rows are runs of 24-bit pixels; alpha comes per byte so that the blend loop
// vectorises.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// True when no pixel colour can equal the key: then only the intensity and the weights decide.
inline bool KeyMatchesNothing(int32_t key) { return key < 0 || key > 0xFFFFFF; }

// Alpha for each byte of count overlay pixels: 0 where the pixel's colour is the key, else
// alpha, multiplied by weight / 255 (rounded) when weight is given.
void OverlayAlphaBytes(const uint8_t* pixels, const uint8_t* weight, int count, uint8_t alpha,
                       int32_t key, uint8_t* alphaBytes);

// photo := photo + floor((overlay - photo) × a / 256) for each of n bytes.
void BlendBytes(uint8_t* photo, const uint8_t* overlay, const uint8_t* alphaBytes, size_t n);
void BlendBytesUniform(uint8_t* photo, const uint8_t* overlay, uint8_t alpha, size_t n);

// Two-colour pixels (most significant bit first, 1 white) from pixel first on, as 24-bit.
void ExpandBilevel(const uint8_t* bits, int first, int count, uint8_t* pixels);

// The runs of a row of count alphas, step bytes apart, worth blending, as [begin, end) pixel
// indexes: runs of 32 or more transparent pixels (alpha 0 leaves the photo as it is) are left
// out, so that the clear parts of a logo laid over the whole photo, or between tiled marks,
// cost no pass over their pixels.
std::vector<std::pair<int, int>> OpaqueRuns(const uint8_t* alpha, int count, size_t step);

// The same on a row of alpha bytes (three per pixel), as [begin, end) byte offsets.
std::vector<std::pair<size_t, size_t>> OpaqueStretches(const uint8_t* alphaBytes, int count);
