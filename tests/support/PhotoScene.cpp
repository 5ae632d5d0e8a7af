// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/PhotoScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Mixes the bits so that neighbouring inputs give unrelated outputs; a pure function, so the same
// input always gives the same pixels.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Value noise in [-1, 1] on a lattice of the given cell size, smoothly interpolated.
class TValueNoise {
public:
  // Three spare columns and rows let At read cell i+1 at the right and bottom edges; e.g. width
  // 640, cell 100 gives 6 + 3 = 9 columns. Each lattice value keeps the hash's top 24 bits, 0 to
  // 16777215, so dividing by 8388608 gives [0, 2) and the shift by 1 gives [-1, 1).
  TValueNoise(int width, int height, double cell, uint32_t seed)
      : Cell(cell), Columns(static_cast<int>(width / cell) + 3), Rows(static_cast<int>(height / cell) + 3),
        Lattice(static_cast<size_t>(Columns) * Rows) {
    for (size_t i = 0; i < Lattice.size(); ++i)
      Lattice[i] = static_cast<float>(Hash(static_cast<uint32_t>(i) * 0x9E3779B9u ^ seed) >> 8) / 8388608.0f - 1.0f;
  }
  // Blends the four lattice values around the point; x and y are expected in [0, width] and [0,
  // height], since truncation toward zero and the spare columns only cover that range.
  float At(double x, double y) const {
    const double u = x / Cell, v = y / Cell;
    const int i = static_cast<int>(u), j = static_cast<int>(v);
    const float fx = Smooth(static_cast<float>(u - i)), fy = Smooth(static_cast<float>(v - j));
    const float* r0 = Lattice.data() + static_cast<size_t>(j) * Columns + i;
    const float* r1 = r0 + Columns;
    const float top = r0[0] + fx * (r0[1] - r0[0]), bottom = r1[0] + fx * (r1[1] - r1[0]);
    return top + fy * (bottom - top);
  }

private:
  // 3t² − 2t³: slope zero at 0 and 1, so neighbouring cells join without visible creases.
  static float Smooth(float t) { return t * t * (3 - 2 * t); }
  double Cell;
  int Columns, Rows;
  std::vector<float> Lattice;
};

// Octaves of value noise from a coarsest cell down to a finest, each half as strong as the one
// before: the 1/f look of natural texture.
class TFractal {
public:
  // Cells halve until below finest; e.g. 400 down to 50 gives four octaves, 400, 200, 100 and 50.
  // If coarsest is already below finest there are none.
  TFractal(int width, int height, double coarsest, double finest, uint32_t seed) {
    for (double cell = coarsest; cell >= finest; cell /= 2)
      Octaves.emplace_back(width, height, cell, seed += 0x632BE5ABu);
  }
  // Weights are 1, 0.55, 0.3025 and so on; dividing by their total keeps the result in [-1, 1],
  // and no octaves give 0.
  float At(double x, double y) const {
    float sum = 0, weight = 1, total = 0;
    for (const TValueNoise& octave : Octaves) {
      sum += weight * octave.At(x, y);
      total += weight;
      weight *= 0.55f;
    }
    return total > 0 ? sum / total : 0;
  }

private:
  std::vector<TValueNoise> Octaves;
};

// Channels in B, G, R order, the order the bytes are written into a row.
struct TColour {
  float B, G, R;
};

// Straight blend: t = 0 gives a, t = 1 gives b.
TColour Mix(TColour a, TColour b, float t) {
  return {a.B + (b.B - a.B) * t, a.G + (b.G - a.G) * t, a.R + (b.R - a.R) * t};
}

// Sensor noise: a triangular distribution of the given half width, per pixel and channel.
float Grain(uint32_t index, float halfWidth) {
  // The two 16-bit halves sum to 0…131070; scaled that is 0…2·halfWidth, shifted to
  // −halfWidth…halfWidth, and a sum of two even spreads peaks in the middle.
  const uint32_t h = Hash(index);
  return ((h & 0xFFFF) + (h >> 16)) * (halfWidth / 65535.0f) - halfWidth;
}

}  // namespace

std::string SceneName(TScene scene) {
  switch (scene) {
    case TScene::Landscape: return "landscape";
    case TScene::Foliage: return "foliage";
    case TScene::Portrait: return "portrait";
    case TScene::Sky: return "sky";
    case TScene::Night: return "night";
    case TScene::City: return "city";
    case TScene::Snow: return "snow";
  }
  // Reached only by a value outside the seven enumerators.
  return "?";
}

TImage MakePhotoScene(int width, int height, TScene scene, uint32_t seed) {
  TImage image(width, height);
  // Sizes of features follow the picture, so a 2- and a 24-megapixel scene look alike.
  const double unit = std::min(width, height) / 1000.0;
  const TFractal large(width, height, 400 * unit, 50 * unit, seed * 3 + 1);
  // The finest cell is at least 1.5 pixels; at 64×48 the unit is 0.048, the coarsest cell 1.152 is
  // already below 1.5, so fine has no octaves and gives 0 everywhere.
  const TFractal fine(width, height, 24 * unit, std::max(1.5, 1.5 * unit), seed * 3 + 2);
  const TFractal cloud(width, height, 600 * unit, 40 * unit, seed * 3 + 3);
  const double horizon = scene == TScene::Sky ? 0.86 : 0.42;
  const double windowPitch = 37 * unit;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    const double ty = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double tx = static_cast<double>(x) / width;
      TColour c{};
      float grain = 1.2f;
      switch (scene) {
        case TScene::Landscape:
        case TScene::Sky: {
          // Sampled at y = 0, so the ridge depends on x alone and forms one horizon line; the Sky
          // scene keeps it flatter.
          const double ridge = horizon + 0.08 * large.At(x, 0) * (scene == TScene::Sky ? 0.3 : 1);
          if (ty < ridge) {
            c = Mix({235, 200, 150}, {200, 160, 110}, static_cast<float>(ty / ridge));
            // Clouds only where the noise is positive, at most halfway toward near-white.
            c = Mix(c, {245, 245, 245}, std::max(0.0f, cloud.At(x, y)) * 0.5f);
          } else {
            const float t = fine.At(x, y), l = large.At(x, y);
            c = {50 + 25 * l + 45 * t, 110 + 30 * l + 60 * t, 80 + 30 * l + 50 * t};
          }
          break;
        }
        case TScene::Foliage: {
          const float t = fine.At(x, y), l = large.At(x, y);
          const float leaf = std::tanh(4 * t);
          c = {30 + 40 * leaf + 15 * l, 90 + 70 * leaf + 25 * l, 50 + 50 * leaf + 20 * l};
          break;
        }
        case TScene::Portrait: {
          // Inside an ellipse centred at (0.5, 0.45) of half widths 0.22 and 0.3, r is below 1.
          const double dx = (tx - 0.5) / 0.22, dy = (ty - 0.45) / 0.3;
          const double r = dx * dx + dy * dy;
          const TColour bokeh = Mix({90, 120, 60}, {200, 190, 170}, 0.5f + 0.5f * cloud.At(x, y));
          if (r < 1) {
            // Shade is 1 at the centre and darkens toward the rim, lighter on one side: at r = 1,
            // dx = 1 it is 0.8.
            const float shade = static_cast<float>(1 - 0.35 * r + 0.15 * dx);
            c = {120 * shade, 150 * shade, 205 * shade};
            c = Mix(c, {c.B + 6 * fine.At(x, y), c.G + 6 * fine.At(x, y), c.R + 6 * fine.At(x, y)}, 0.5f);
            // Above dy = −0.55 the face blends toward dark, fully by dy = −0.8, textured with
            // mirrored noise.
            if (dy < -0.55) c = Mix(c, {30, 35, 45}, std::clamp(static_cast<float>(-dy - 0.55) * 4, 0.0f, 1.0f) *
                                                       (0.7f + 0.3f * fine.At(width - 1 - x, y)));
          } else {
            c = bokeh;
          }
          break;
        }
        case TScene::Night: {
          const float l = large.At(x, y), t = fine.At(x, y);
          c = {18 + 10 * l + 6 * t, 14 + 8 * l + 5 * t, 12 + 8 * l + 4 * t};
          grain = 3.0f;
          break;
        }
        case TScene::City: {
          const float l = large.At(x, y);
          // Seven columns of buildings; floor(3 + 2n) with n in [−1, 1] is 1 to 5, so a front
          // starts between 0.37 and 0.85 of the height.
          const bool building = ty > 0.25 + 0.12 * std::floor(3 + 2 * large.At(std::floor(tx * 7) * width / 7.0, 0));
          if (!building) {
            c = Mix({230, 190, 140}, {210, 170, 120}, static_cast<float>(ty));
          } else {
            // A window is the middle of each cell of windowPitch by 1.3 × windowPitch.
            const double wx = std::fmod(x, windowPitch) / windowPitch, wy = std::fmod(y, windowPitch * 1.3) / (windowPitch * 1.3);
            const bool window = wx > 0.25 && wx < 0.75 && wy > 0.2 && wy < 0.7;
            c = window ? TColour{70 + 20 * l, 80 + 20 * l, 90 + 20 * l} : TColour{150 + 30 * l, 160 + 30 * l, 170 + 30 * l};
            const float t = fine.At(x, y);
            c = {c.B + 8 * t, c.G + 8 * t, c.R + 8 * t};
          }
          break;
        }
        case TScene::Snow: {
          const float l = large.At(x, y), t = fine.At(x, y);
          // The base may pass 255 (up to 268) and is clamped to white below, giving clipped areas.
          c = {250 + 12 * l + 6 * t, 248 + 12 * l + 6 * t, 245 + 12 * l + 6 * t};
          if (ty < 0.3) c = Mix({250, 225, 200}, {240, 210, 180}, static_cast<float>(ty / 0.3));
          break;
        }
      }
      // Three indices per pixel, one per channel, offset by the seed so each seed gets its own
      // grain; the unsigned sum wraps on overflow.
      const uint32_t index = (static_cast<uint32_t>(y) * static_cast<uint32_t>(width) + static_cast<uint32_t>(x)) * 3 + seed * 0x51ED27u;
      // Adding 0.5 before truncating rounds to the nearest value; the clamp keeps the result
      // within 0 to 255.
      row[3 * x] = static_cast<uint8_t>(std::clamp(c.B + Grain(index, grain), 0.0f, 255.0f) + 0.5f);
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(c.G + Grain(index + 1, grain), 0.0f, 255.0f) + 0.5f);
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(c.R + Grain(index + 2, grain), 0.0f, 255.0f) + 0.5f);
    }
  }
  return image;
}
