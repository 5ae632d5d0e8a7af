// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the format benchmarks share: a photo-like picture of 24 megapixels, made the same way in
// each, and a scratch folder for the files the reference tools read and write.

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/Image.h"

inline constexpr int kBenchWidth = 6000;
inline constexpr int kBenchHeight = 4000;

// Value noise over a kBenchWidth x kBenchHeight field: random values on a grid of the given
// cell size, smoothly interpolated.
class TValueNoise {
public:
  TValueNoise(int cell, uint32_t seed);
  float At(int x, int y) const {
    const int cx = x / Cell, cy = y / Cell;
    const float fx = Smooth(float(x % Cell) / Cell), fy = Smooth(float(y % Cell) / Cell);
    const float* row = &Values[size_t(cy) * Columns + cx];
    const float top = row[0] + (row[1] - row[0]) * fx;
    const float bottom = row[Columns] + (row[Columns + 1] - row[Columns]) * fx;
    return top + (bottom - top) * fy;
  }

private:
  static float Smooth(float t) { return t * t * (3 - 2 * t); }
  int Cell;
  int Columns;
  std::vector<float> Values;
};

// Shapes at several scales in each channel, with a camera's grain on top: a JPEG at quality 90
// of it takes about as much as one of a 24-megapixel photo (several megabytes). Made once.
const TImage& BenchPhoto();

// A file in a scratch folder of the process, which is removed at exit.
std::string WorkFile(const std::string& name);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
