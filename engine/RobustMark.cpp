// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Embedding the robust code: the tile's chips, softened at their edges, added to the luminance
// (the same change to blue, green and red) with an amplitude that follows the photo's texture.
// The work is one pass over a quarter of the rows (an eighth on large photos) for the texture
// and one over every byte to add the mark, both on a few threads, in vector code.

#include "engine/RobustMark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/ParallelRows.h"
#include "engine/RobustCode.h"
#include "engine/RobustLayout.h"

namespace {

// The texture mask is measured over blocks of 8 pixels a side, 16 where the chips are 16 pixels
// or larger (photos over about 6 megapixels): as fine against the chips, a quarter of the work.
constexpr int kMaskBlock = 8, kLargeMaskBlock = 16;
// The mask scales the mark from a floor on a flat sky to kMaskCeil in busy texture; a local
// standard deviation of kMaskSpread luminance levels adds one. The floor is as high as a
// noiseless blue sky allows at the default strength without a pattern showing at 1:1: higher
// where chips are small (a photo of 2 megapixels, which needs it to survive being shared
// smaller still), lower where they are large enough to see and the mark has room to spare.
constexpr float kSmallChipFloor = 0.25f, kLargeChipFloor = 0.18f;
constexpr double kSmallChip = 9, kLargeChip = 16;  // pixels
constexpr float kMaskCeil = 3.0f;
constexpr float kMaskSpread = 3.0f;
// Each chip is a block softened by a box this share of a chip wide, so the mark has no hard
// edges to see and keeps its energy at the frequencies that survive JPEG and resizing.
constexpr double kSoftness = 0.75;
// The mark's amplitude per step of strength before masking, and the ceiling on its root mean
// square per step, which holds the PSNR on busy photos (strength 5: 43 dB at most 1.8 levels).
constexpr float kAmplitudePerStrength = 0.32f;
constexpr float kRmsPerStrength = 0.36f;
// A pixel's change is worked out in 16-bit fixed point, the width vector code handles best:
// the tile (at most 1.3) in units of 2^-13, the masked amplitude (at most 9.6) in 2^-11, their
// product (the high half of the 32-bit product) and the dither in 2^-8 of a level.
constexpr int kTileBits = 13;
constexpr int kMaskBits = 11;
constexpr int kStepBits = kTileBits + kMaskBits - 16;
// The rows the vector code reads have this many spare values at their ends.
constexpr int kPadding = 32;
// Dithering's share of the mean square change: a uniform dither adds f(1 - f) for the
// fraction f of each pixel's change, 1/6 on average.
constexpr float kDitherPower = 1.0f / 6.0f;

// Along one axis of the tile, the two chips a pixel's softened footprint touches and their
// weights.
struct TTap {
  int First = 0, Second = 0;
  float FirstWeight = 1, SecondWeight = 0;
};

std::vector<TTap> AxisTaps(int side) {
  const double chip = static_cast<double>(side) / kChipsPerSide;
  const double soft = chip * kSoftness;
  std::vector<TTap> taps(side);
  for (int x = 0; x < side; ++x) {
    const double left = x + 0.5 - soft / 2;
    const int first = static_cast<int>(std::floor(left / chip));
    const double firstWeight = std::clamp(((first + 1) * chip - left) / soft, 0.0, 1.0);
    taps[x] = {(first + kChipsPerSide) % kChipsPerSide, (first + 1 + kChipsPerSide) % kChipsPerSide,
               static_cast<float>(firstWeight), static_cast<float>(1 - firstWeight)};
  }
  return taps;
}

// The tile as 32 chip rows, each the row of chips softened along x; a row of the tile is one
// chip row or a blend of two. Scaled so the whole tile has a root mean square of 1.
struct TTileRows {
  int Side = 0;
  std::vector<TTap> Taps;
  std::vector<int16_t> ChipRows;  // kChipsPerSide × Side, in units of 2^-kTileBits, and kPadding
  const int16_t* ChipRow(int j) const { return ChipRows.data() + static_cast<size_t>(j) * Side; }
};

TTileRows TileRows(const std::array<int8_t, kChips>& signs, int side) {
  TTileRows tile{side, AxisTaps(side), std::vector<int16_t>(static_cast<size_t>(kChipsPerSide) * side + kPadding)};
  // The chip rows softened along x, first at a provisional scale (a sign of 1 is 2^12).
  constexpr float kProvisional = 1 << 12;
  for (int j = 0; j < kChipsPerSide; ++j) {
    const int8_t* chips = signs.data() + j * kChipsPerSide;
    int16_t* row = tile.ChipRows.data() + static_cast<size_t>(j) * side;
    for (int x = 0; x < side; ++x) {
      const TTap& t = tile.Taps[x];
      row[x] = static_cast<int16_t>(std::lround(kProvisional * (t.FirstWeight * chips[t.First] + t.SecondWeight * chips[t.Second])));
    }
  }
  // A tile row blends two neighbouring chip rows, so the tile's power needs only each chip
  // row's power and each neighbouring pair's product, weighted by how often rows blend them.
  std::vector<double> own(kChipsPerSide, 0), next(kChipsPerSide, 0);
  for (int y = 0; y < side; ++y) {
    const TTap& t = tile.Taps[y];
    own[t.First] += double{t.FirstWeight} * t.FirstWeight;
    own[t.Second] += double{t.SecondWeight} * t.SecondWeight;
    next[t.First] += 2.0 * t.FirstWeight * t.SecondWeight;  // Second is First + 1, wrapping
  }
  double power = 0;
  for (int j = 0; j < kChipsPerSide; ++j) {
    const int16_t* a = tile.ChipRow(j);
    const int16_t* b = tile.ChipRow((j + 1) % kChipsPerSide);
    double squares = 0, products = 0;
    for (int x = 0; x < side; ++x) {
      squares += static_cast<double>(a[x]) * a[x];
      products += static_cast<double>(a[x]) * b[x];
    }
    power += own[j] * squares + next[j] * products;
  }
  const double scale = (1 << kTileBits) / std::sqrt(power / (static_cast<double>(side) * side));
  for (int16_t& v : tile.ChipRows) v = static_cast<int16_t>(std::lround(v * scale));
  return tile;
}

// The texture mask, one value per block of 8 × 8 pixels: the local activity, the mean absolute
// difference between a pixel and the ones four pixels to its right and four above, per colour
// byte (so a flat coloured sky counts as flat), taken from each block's middle row and averaged
// over the block and its eight neighbours (a window of 24 pixels, wide enough for texture
// coarser than a block). Then eroded to the smallest value of the block and its neighbours, so
// that a sharp edge beside a flat sky does not raise the mark over the sky. The differences are
// summed by the processor's sum of absolute differences, eight bytes at a time.
constexpr int kActivityLag = 4;
// For noise, the mean absolute difference of two samples is 1.13 times the deviation.
constexpr float kDeviationPerDifference = 1 / 1.128f;

// Stored in steps of 1/64, a byte a block: fine enough for a mask, and a quarter of the memory
// to fetch fresh for each photo.
constexpr float kMaskSteps = 64;

struct TMaskGrid {
  int Block = kMaskBlock;  // pixels a side
  int Columns = 0, Rows = 0;
  std::vector<uint8_t> Values;
  const uint8_t* Row(int by) const { return Values.data() + static_cast<size_t>(by) * Columns; }
};

// Sums of |a[i] - b[i]| over each group of eight bytes, for count groups.
void GroupDifferences(const uint8_t* a, const uint8_t* b, int count, uint32_t* sums) {
  int k = 0;
#ifdef __SSE2__
  for (; k + 2 <= count; k += 2) {
    const __m128i sad = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * k)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * k)));
    sums[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(sad));
    sums[k + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
  }
#endif
  for (; k < count; ++k) {
    uint32_t sum = 0;
    for (int j = 0; j < 8; ++j) sum += static_cast<uint32_t>(std::abs(a[8 * k + j] - b[8 * k + j]));
    sums[k] = sum;
  }
}

// Rows of the grid a band works on, kept for the few rows the window and the erosion reach.
// Both the window's sums and the erosion's minimum are taken along the row first, then down.
class TMaskBand {
public:
  TMaskBand(const TImage& image, int block, int columns, int rows)
      : Image(image), Block(block), Columns(columns), Rows(rows),
        Along(static_cast<size_t>(3 * block / 8) * columns), Down(Along.size()),
        Sums(kSumRows * 2 * static_cast<size_t>(columns)), Least(kLeastRows * static_cast<size_t>(columns)),
        SumsDone(kSumRows, -1), LeastDone(kLeastRows, -1) {}

  // The eroded deviation of block row by; rows must be asked for in increasing order.
  void ErodedRow(int by, float* out) {
    const float* a = LeastRow(std::max(by - 1, 0));
    const float* b = LeastRow(by);
    const float* c = LeastRow(std::min(by + 1, Rows - 1));
    for (int bx = 0; bx < Columns; ++bx) out[bx] = std::min({a[bx], b[bx], c[bx]});
  }

private:
  static constexpr int kSumRows = 4, kLeastRows = 4;

  // For each block of row by: the summed differences of it and its left and right neighbours,
  // and how many bytes they cover.
  const float* SumRow(int by) {
    float* slot = Sums.data() + static_cast<size_t>(by % kSumRows) * 2 * Columns;
    if (SumsDone[by % kSumRows] == by) return slot;
    SumsDone[by % kSumRows] = by;
    const int bytes = 3 * Image.Width(), lag = 3 * kActivityLag;
    const int y = std::min(by * Block + Block / 2, Image.Height() - 1);
    const uint8_t* row = Image.Row(y);
    const uint8_t* above = Image.Row(y >= kActivityLag ? y - kActivityLag : std::min(y + kActivityLag, Image.Height() - 1));
    // Along the row, the whole groups whose partner lies in the row, then the rest byte by byte
    // with the partner to the left; down, every whole group.
    const int along = std::max(bytes - lag, 0) / 8, down = bytes / 8;
    std::fill(Along.begin(), Along.end(), 0);
    std::fill(Down.begin(), Down.end(), 0);
    GroupDifferences(row, row + lag, along, Along.data());
    for (int i = 8 * along; i < bytes; ++i) Along[i / 8] += static_cast<uint32_t>(std::abs(row[i] - row[i >= lag ? i - lag : i]));
    GroupDifferences(row, above, down, Down.data());
    for (int i = 8 * down; i < bytes; ++i) Down[i / 8] += static_cast<uint32_t>(std::abs(row[i] - above[i]));
    float* sum = slot;
    float* count = slot + Columns;
    const int groups = 3 * Block / 8;  // of eight bytes, in a block
    for (int bx = 0; bx < Columns; ++bx) {
      uint32_t total = 0;
      for (int g = groups * bx; g < groups * (bx + 1); ++g) total += Along[g] + Down[g];
      sum[bx] = static_cast<float>(total);
      count[bx] = static_cast<float>(2 * (std::min(bytes, 3 * Block * (bx + 1)) - 3 * Block * bx));
    }
    // Each block with its left and right neighbours (two at the ends).
    Spare.assign(sum, sum + 2 * Columns);
    const float* s0 = Spare.data();
    const float* c0 = Spare.data() + Columns;
    for (int bx = 1; bx + 1 < Columns; ++bx) {
      sum[bx] = s0[bx - 1] + s0[bx] + s0[bx + 1];
      count[bx] = c0[bx - 1] + c0[bx] + c0[bx + 1];
    }
    if (Columns > 1) {
      sum[0] = s0[0] + s0[1];
      count[0] = c0[0] + c0[1];
      sum[Columns - 1] = s0[Columns - 2] + s0[Columns - 1];
      count[Columns - 1] = c0[Columns - 2] + c0[Columns - 1];
    }
    return slot;
  }

  // For each block of row by: the smallest deviation over the 3 × 3 windows of it and its left
  // and right neighbours.
  const float* LeastRow(int by) {
    float* slot = Least.data() + static_cast<size_t>(by % kLeastRows) * Columns;
    if (LeastDone[by % kLeastRows] == by) return slot;
    LeastDone[by % kLeastRows] = by;
    // The rows above and below, where there are any; a missing one adds nothing.
    Zeros.resize(2 * static_cast<size_t>(Columns), 0.0f);
    const float* above = by > 0 ? SumRow(by - 1) : Zeros.data();
    const float* here = SumRow(by);
    const float* below = by + 1 < Rows ? SumRow(by + 1) : Zeros.data();
    for (int bx = 0; bx < Columns; ++bx) {
      const float sum = above[bx] + here[bx] + below[bx];
      const float count = above[Columns + bx] + here[Columns + bx] + below[Columns + bx];
      slot[bx] = kDeviationPerDifference * sum / count;
    }
    Spare.assign(slot, slot + Columns);
    const float* d = Spare.data();
    for (int bx = 1; bx + 1 < Columns; ++bx) slot[bx] = std::min({d[bx - 1], d[bx], d[bx + 1]});
    if (Columns > 1) {
      slot[0] = std::min(d[0], d[1]);
      slot[Columns - 1] = std::min(d[Columns - 2], d[Columns - 1]);
    }
    return slot;
  }

  const TImage& Image;
  int Block, Columns, Rows;
  std::vector<uint32_t> Along, Down;  // per group of eight bytes
  std::vector<float> Sums, Least, Spare, Zeros;
  std::vector<int> SumsDone, LeastDone;
};

float MaskFloor(int side) {
  const double chip = static_cast<double>(side) / kChipsPerSide;
  const double t = std::clamp((chip - kSmallChip) / (kLargeChip - kSmallChip), 0.0, 1.0);
  return static_cast<float>(kSmallChipFloor + t * (kLargeChipFloor - kSmallChipFloor));
}

TMaskGrid TextureMask(const TImage& image, int block, float floor) {
  TMaskGrid grid;
  grid.Block = block;
  grid.Columns = (image.Width() + block - 1) / block;
  grid.Rows = (image.Height() + block - 1) / block;
  grid.Values.resize(static_cast<size_t>(grid.Columns) * grid.Rows);
  ParallelRows(grid.Rows, 16, [&](int first, int end) {
    TMaskBand band(image, block, grid.Columns, grid.Rows);
    std::vector<float> eroded(grid.Columns);
    for (int by = first; by < end; ++by) {
      band.ErodedRow(by, eroded.data());
      uint8_t* out = grid.Values.data() + static_cast<size_t>(by) * grid.Columns;
      for (int bx = 0; bx < grid.Columns; ++bx)
        out[bx] = static_cast<uint8_t>(kMaskSteps * std::clamp(floor + eroded[bx] / kMaskSpread, floor, kMaskCeil) + 0.5f);
    }
  });
  return grid;
}

// The amplitude for a strength: its nominal value, lowered where the masked mark and the
// dither would exceed the strength's mean square change. At the lowest strengths the dither
// alone would take up the whole allowance; the mark keeps at least half of it.
float Amplitude(const TMaskGrid& mask, int32_t strength) {
  double squares = 0;
  for (uint8_t q : mask.Values) squares += static_cast<double>(q) * q;
  const double meanSquare = squares / (static_cast<double>(mask.Values.size()) * kMaskSteps * kMaskSteps);
  const double nominal = kAmplitudePerStrength * strength;
  const double ceiling = kRmsPerStrength * strength;
  const double room = std::max(ceiling * ceiling - kDitherPower, ceiling * ceiling / 2);
  return static_cast<float>(std::min(nominal, std::sqrt(room / meanSquare)));
}

// A fixed table of uniform dither values in [0, 1) level; each row reads it from its own offset,
// so the dither repeats nowhere a detector could mistake for the tile.
constexpr int kDitherLength = 8191;

const std::vector<int16_t>& DitherTable() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> values(kDitherLength + kPadding);
    uint32_t state = 0x2545F491u;
    for (int16_t& v : values) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      v = static_cast<int16_t>(state >> (32 - kStepBits));
    }
    return values;
  }();
  return table;
}

int DitherOffset(int y) {
  uint32_t h = static_cast<uint32_t>(y) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return static_cast<int>(h % kDitherLength);
}

// What the change of a stretch of pixels is made of: the masked amplitude along the two block
// rows around the pixel row with their weights (in units of 2^-15), the tile row and the dither.
struct TStretch {
  const int16_t* Upper;
  const int16_t* Lower;
  int16_t UpperWeight, LowerWeight;
  const int16_t* Tile;
  const int16_t* Dither;
};

// The change of each pixel of a stretch: the masked amplitude blended between the block rows,
// times the tile, rounded down after adding the dither (an arithmetic shift is the floor). In
// 16-bit lanes with the products' high halves, as the vector code below does it.
void PixelSteps(const TStretch& s, int count, int8_t* steps) {
  for (int i = 0; i < count; ++i) {
    const auto amplitude = static_cast<int16_t>(
        2 * (static_cast<int16_t>((s.Upper[i] * s.UpperWeight) >> 16) + static_cast<int16_t>((s.Lower[i] * s.LowerWeight) >> 16)));
    const auto change = static_cast<int16_t>((amplitude * s.Tile[i]) >> 16);
    steps[i] = static_cast<int8_t>(std::clamp((change + s.Dither[i]) >> kStepBits, -128, 127));
  }
}

// Adds each pixel's step to its blue, green and red, clamped.
void AddSteps(uint8_t* bytes, const int8_t* steps, int pixels) {
  for (int x = 0; x < pixels; ++x)
    for (int c = 0; c < 3; ++c) bytes[3 * x + c] = static_cast<uint8_t>(std::clamp(bytes[3 * x + c] + steps[x], 0, 255));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTORIA_ROBUST_AVX2 1
// The same two loops in AVX2, the width most processors of the last ten years have: sixteen
// pixels' steps at a time, then each step spread over its pixel's three bytes by a byte shuffle
// and added with saturation. The results are the same to the byte. (Written out rather than
// in lambdas, which would not take on the function's target.)
//
// The last vector of a stretch runs on past its end: the rows it reads have padding, and the
// steps it writes there belong to the next stretch, which writes them again.
__attribute__((target("avx2"))) void PixelStepsAvx2(const TStretch& s, int count, int8_t* steps) {
  const __m256i upperWeight = _mm256_set1_epi16(s.UpperWeight), lowerWeight = _mm256_set1_epi16(s.LowerWeight);
  for (int i = 0; i < count; i += 32) {
    __m256i halves[2];
    for (int half = 0; half < 2; ++half) {
      const int at = i + 16 * half;
      const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.Upper + at));
      const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.Lower + at));
      const __m256i tile = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.Tile + at));
      const __m256i dither = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.Dither + at));
      const __m256i amplitude = _mm256_slli_epi16(
          _mm256_add_epi16(_mm256_mulhi_epi16(upper, upperWeight), _mm256_mulhi_epi16(lower, lowerWeight)), 1);
      halves[half] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(amplitude, tile), dither), kStepBits);
    }
    // The pack works within each 128-bit half; the permutation puts the quarters in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + i),
                        _mm256_permute4x64_epi64(_mm256_packs_epi16(halves[0], halves[1]), 0xD8));
  }
}

// Byte j of a 16-byte half that starts r bytes into a pixel (r = 0, 1, 2) belongs to the pixel
// (r + j) / 3 after the first one the half touches.
alignas(16) constexpr uint8_t kSpread[3][16] = {
    {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
    {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5},
    {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5},
};

// Three vectors of 32 bytes (32 pixels) at a time, so each vector starts as far into a pixel as
// the one three before and its spreading pattern stays in a register. The steps array has
// kPadding readable values beyond its end.
__attribute__((target("avx2"))) void AddStepsAvx2(uint8_t* bytes, const int8_t* steps, int pixels) {
  const int count = 3 * pixels;
  // Bytes 0, 32 and 64 of a group of 96 start 0, 2 and 1 bytes into a pixel; their second
  // halves 1, 0 and 2.
  constexpr int kStarts[3][2] = {{0, 1}, {2, 0}, {1, 2}};
  __m256i spread[3];
  for (int part = 0; part < 3; ++part)
    spread[part] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[kStarts[part][0]]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[kStarts[part][1]])), 1);
  // Adding a signed step to an unsigned byte with saturation: flip the byte's top bit, add
  // signed with saturation, flip it back.
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  int i = 0;
  for (; i + 96 <= count; i += 96)
    for (int part = 0; part < 3; ++part) {
      const int at = i + 32 * part;
      const __m256i gathered = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + at / 3))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + (at + 16) / 3)), 1);
      const __m256i step = _mm256_shuffle_epi8(gathered, spread[part]);
      const __m256i in = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), flip);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + at), _mm256_xor_si256(_mm256_adds_epi8(in, step), flip));
    }
  AddSteps(bytes + i, steps + i / 3, pixels - i / 3);
}
#endif

struct TRowKernels {
  void (*Steps)(const TStretch&, int, int8_t*);
  void (*Add)(uint8_t*, const int8_t*, int);
};

TRowKernels PickKernels() {
#ifdef VANTORIA_ROBUST_AVX2
  if (__builtin_cpu_supports("avx2")) return {PixelStepsAvx2, AddStepsAvx2};
#endif
  return {PixelSteps, AddSteps};
}

// The masked amplitude along one block row, one value a pixel, in units of 2^-kMaskBits:
// linear between block centres, flat beyond the outer ones.
void MaskAlongRow(const uint8_t* blocks, int block, int columns, float unit, int width, std::vector<int16_t>& values,
                  int16_t* out) {
  const int half = block / 2;
  // Each block's value first, in a loop of its own (vector code), so the ramps below need
  // nothing but integer work.
  for (int bx = 0; bx < columns; ++bx) values[bx] = static_cast<int16_t>(static_cast<float>(blocks[bx]) * unit + 0.5f);
  std::fill(out, out + std::min(width, half), values[0]);
  // From the centre of block bx to that of bx + 1: the pixels from block × bx + half, at
  // fractions (k + 1/2) / block in units of 2^-15; the product's high half is half the step.
  std::array<int16_t, kLargeMaskBlock> fractions{};
  for (int k = 0; k < block; ++k) fractions[k] = static_cast<int16_t>((2 * k + 1) * 32768 / (2 * block));
  auto ramp = [&](int bx, int k) {
    const auto slope = static_cast<int16_t>(values[std::min(bx + 1, columns - 1)] - values[bx]);
    return static_cast<int16_t>(values[bx] + 2 * static_cast<int16_t>((int32_t{slope} * fractions[k]) >> 16));
  };
  const int whole = std::max(0, std::min(columns - 1, (width - half) / block));
  for (int bx = 0; bx < whole; ++bx) {
    const int16_t a = values[bx];
    const auto slope = static_cast<int16_t>(values[bx + 1] - a);
    int16_t* o = out + bx * block + half;
    for (int k = 0; k < block; ++k)
      o[k] = static_cast<int16_t>(a + 2 * static_cast<int16_t>((int32_t{slope} * fractions[k]) >> 16));
  }
  // The rest of the row, beyond the last whole stretch between centres.
  for (int x = whole * block + half; x < width; ++x) out[x] = ramp(std::min((x - half) / block, columns - 1), (x - half) % block);
}

// Adds the masked, dithered tile to rows [first, end) of the image. Between the centres of two
// block rows the mask blends the two rows along x, which are made once for the eight rows.
void AddTile(TImage& image, const TTileRows& tile, const TMaskGrid& mask, float amplitude, int first, int end) {
  const int width = image.Width();
  const float unit = amplitude * (1 << kMaskBits) / kMaskSteps;
  const std::vector<int16_t>& dither = DitherTable();
  static const TRowKernels kernels = PickKernels();
  std::vector<int16_t> upper(width + kPadding), lower(width + kPadding), blend(tile.Side + kPadding);
  std::vector<int16_t> blockValues(mask.Columns);
  std::vector<int8_t> steps(width + kPadding);
  int upperRow = -1, lowerRow = -1;
  for (int y = first; y < end; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(mask.Block) - 0.5f;
    const int by0 = std::clamp(static_cast<int>(std::floor(v)), 0, mask.Rows - 1);
    const int by1 = std::min(by0 + 1, mask.Rows - 1);
    const float fy = std::clamp(v - static_cast<float>(by0), 0.0f, 1.0f);
    if (upperRow != by0) {
      if (lowerRow == by0) {
        upper.swap(lower);
      } else {
        MaskAlongRow(mask.Row(by0), mask.Block, mask.Columns, unit, width, blockValues, upper.data());
      }
      upperRow = by0;
      lowerRow = -1;
    }
    if (lowerRow != by1) {
      MaskAlongRow(mask.Row(by1), mask.Block, mask.Columns, unit, width, blockValues, lower.data());
      lowerRow = by1;
    }
    const auto lowerWeight = static_cast<int16_t>(std::lround(fy * 32767));
    const TTap& t = tile.Taps[y % tile.Side];
    const int16_t* tileRow = tile.ChipRow(t.First);
    if (t.SecondWeight > 0) {
      const int16_t* second = tile.ChipRow(t.Second);
      // Weights in units of 2^-15 and the products' high halves, as for the steps.
      const auto wa = static_cast<int16_t>(std::lround(t.FirstWeight * 32767)), wb = static_cast<int16_t>(32767 - wa);
      for (int i = 0; i < tile.Side; ++i)
        blend[i] = static_cast<int16_t>(2 * (static_cast<int16_t>((tileRow[i] * wa) >> 16) +
                                             static_cast<int16_t>((second[i] * wb) >> 16)));
      tileRow = blend.data();
    }
    // The steps in stretches where neither the tile nor the dither table wraps around.
    int tileAt = 0, ditherAt = DitherOffset(y);
    for (int x = 0; x < width;) {
      const int n = std::min({width - x, tile.Side - tileAt, kDitherLength - ditherAt});
      const TStretch stretch{upper.data() + x, lower.data() + x, static_cast<int16_t>(32767 - lowerWeight), lowerWeight,
                             tileRow + tileAt, dither.data() + ditherAt};
      kernels.Steps(stretch, n, steps.data() + x);
      x += n;
      tileAt = tileAt + n == tile.Side ? 0 : tileAt + n;
      ditherAt = ditherAt + n == kDitherLength ? 0 : ditherAt + n;
    }
    kernels.Add(image.Row(y), steps.data(), width);
  }
}

}  // namespace

void EmbedRobustCode(TImage& image, const std::string& code, int32_t strength) {
  const std::optional<std::string> normal = NormalRobustCode(code);
  const int side = TileSide(image.Width(), image.Height());
  if (!normal || side == 0) return;
  image.ConvertTo24Bit();
  strength = std::clamp(strength, kMinRobustStrength, kMaxRobustStrength);
  const TTileRows tile = TileRows(ChipSigns(EncodeRobustCode(*normal)), side);
  const int block = static_cast<double>(side) / kChipsPerSide >= kLargeMaskBlock ? kLargeMaskBlock : kMaskBlock;
  const TMaskGrid mask = TextureMask(image, block, MaskFloor(side));
  const float amplitude = Amplitude(mask, strength);
  ParallelRows(image.Height(), 64, [&](int first, int end) { AddTile(image, tile, mask, amplitude, first, end); });
}
