// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The quality factor (1-100) a JPEG was written with, estimated from its quantisation tables.

#include <cstdint>

// luma and chroma are the 64 entries of the first two quantisation tables in natural
// (row-major) order; chroma may be nullptr for greyscale files. Returns 1-100.
int EstimateJpegQuality(const uint16_t* luma, const uint16_t* chroma);
