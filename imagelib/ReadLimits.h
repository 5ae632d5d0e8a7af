// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How much picture a file's bytes can honestly hold. Every reader checks the size a header
// declares against the bytes that are really there before it allocates: a tiny file that
// claims a huge picture is refused at once instead of costing gigabytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Small files get this many pixels whatever their size: headers of honest tiny images may
// declare a little more than their few bytes seem to hold (a solid colour compresses well).
inline constexpr uint64_t kPixelSlack = 1u << 20;

// Throws TImageError naming the declared size and the file's size when width × height is more
// than pixelsPerByte × availableBytes + kPixelSlack. pixelsPerByte is the format's own best
// case: how many pixels one byte of its data can encode at most (for example 1032 × 8 / bits
// per pixel for deflate, run lengths for RLE codes).
void CheckDeclaredPixels(std::string_view format, int64_t width, int64_t height,
                         uint64_t availableBytes, double pixelsPerByte);
