// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/BenchPhoto.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// The grid reaches one cell past the image so that At can read the right and lower neighbours of
// the last cell. With a cell of 600 that is 6000/600 + 2 = 12 columns. Each value comes from a
// linear congruential step: its top 24 bits divided by 2^24, which lies in [0, 1).
TValueNoise::TValueNoise(int cell, uint32_t seed) : Cell(cell), Columns(kBenchWidth / cell + 2) {
  Values.resize(size_t(Columns) * (kBenchHeight / cell + 2));
  for (float& v : Values)
    v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f;
}

const TImage& BenchPhoto() {
  static const TImage image = [] {
    TImage img(kBenchWidth, kBenchHeight);
    uint32_t grain = 12345;
    for (int channel = 0; channel < 3; ++channel) {
      const TValueNoise coarse(600, 11 + channel), middle(90, 23 + channel), fine(9, 37 + channel);
      for (int y = 0; y < kBenchHeight; ++y) {
        uint8_t* p = img.Row(y) + channel;
        for (int x = 0; x < kBenchWidth; ++x, p += 3) {
          grain = grain * 1664525u + 1013904223u;
          // Two bytes of the grain state are summed and 255 is subtracted, giving a range of -255
          // to 255. Scaled by 0.05, this becomes grain of at most ±12.75.
          const float noise = float((grain >> 24) & 0xff) + float((grain >> 16) & 0xff) - 255.0f;
          // The three scales are weighted 150, 70 and 35. Each channel uses its own seeds, so the
          // channels differ.
          const float v =
              150 * coarse.At(x, y) + 70 * middle.At(x, y) + 35 * fine.At(x, y) + noise * 0.05f;
          *p = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
      }
    }
    return img;
  }();
  return image;
}

namespace {

// The removal is registered once the path is made, so that it runs before the path is
// destroyed.
const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantoria-bench.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern in place. Failing to create the folder aborts the
    // run.
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  [[maybe_unused]] static const int removal =
      std::atexit([] { std::filesystem::remove_all(dir); });
  return dir;
}

}  // namespace

std::string WorkFile(const std::string& name) { return (WorkDir() / name).string(); }

// The temporary stream opens, truncates or creates, writes and closes the file within this one
// statement.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
