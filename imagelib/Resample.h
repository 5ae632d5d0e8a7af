// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Lanczos-3 resampling by Schumacher's filtered rescaling in two passes (rows, then columns):
// the batch's resize and the engine's logo sized to the photo share it.

#include <cstdint>

#include "imagelib/Image.h"

// Lanczos-3 resampling to width × height: integer weights × 256 (halves to even), mirrored
// edges, sums divided with truncation. Works on the colour bytes and, when there is one, the
// alpha plane. A two-colour image comes out with 24 bits.
TImage ResampleLanczos3(const TImage& source, int32_t width, int32_t height);
