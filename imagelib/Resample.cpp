// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr double kSupport = 3.0;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) {
  if (std::fabs(x) >= kSupport) return 0.0;
  return Sinc(x) * Sinc(x / kSupport);
}

// Halves go to the even neighbour (the default rounding mode).
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

int32_t Mirror(int64_t j, int32_t n) {
  if (j < 0)
    j = -j;
  else if (j >= n)
    j = 2 * static_cast<int64_t>(n) - 1 - j;
  return static_cast<int32_t>(std::clamp<int64_t>(j, 0, n - 1));
}

// The taps of one pass: destination i reads Taps source positions from First[i] on, in a source
// that is padded by Pad mirrored positions on each side. Weights are zero beyond a pixel's own
// contributions, and Taps is a multiple of 8 so the dot products vectorise without a tail.
struct TWeightTable {
  int32_t Taps = 0;
  int32_t Pad = 0;
  std::vector<int32_t> First;    // into the padded source
  std::vector<int16_t> Weights;  // Taps per destination
  std::vector<int32_t> Divisor;  // per destination
  // The same weights in one byte each, when asked for and every one fits (a reduction to less
  // than half: no weight is above 256 times the scale). Taps is then a multiple of 16.
  std::vector<int8_t> ByteWeights;
};

TWeightTable MakeWeights(int32_t n, int32_t m, bool byteWeights) {
  const double s =
      (n == 1 || m == 1) ? static_cast<double>(m) / n : static_cast<double>(m - 1) / (n - 1);
  const bool enlarging = s >= 1.0;
  const double support = enlarging ? kSupport : kSupport / s;
  struct TRange {
    int64_t Low, High;
  };
  std::vector<TRange> ranges(m);
  int64_t span = 0, lowest = 0, highest = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double c = i / s;
    ranges[i] = {static_cast<int64_t>(std::floor(c - support)),
                 static_cast<int64_t>(std::ceil(c + support))};
    span = std::max(span, ranges[i].High - ranges[i].Low + 1);
    lowest = std::min(lowest, ranges[i].Low);
    highest = std::max(highest, ranges[i].High);
  }
  // The outer taps of a range round to weight 0 (reducing 6000 to 1600 wide leaves 21 of
  // 25): each destination's taps start at its first weight that is not 0, so fewer of them
  // cover every destination.
  std::vector<int16_t> weights(static_cast<size_t>(m) * span, 0);
  std::vector<int32_t> skipped(m, 0);
  int64_t used = 1;
  TWeightTable table;
  table.Divisor.resize(m);
  for (int32_t i = 0; i < m; ++i) {
    const double c = i / s;
    int32_t sum = 0;
    int16_t* w = &weights[static_cast<size_t>(i) * span];
    for (int64_t j = ranges[i].Low; j <= ranges[i].High; ++j) {
      const int32_t weight = enlarging ? RoundEven(Lanczos3(c - j) * 256.0)
                                       : RoundEven(Lanczos3((c - j) * s) * 256.0 * s);
      w[j - ranges[i].Low] = static_cast<int16_t>(weight);
      sum += weight;
    }
    const int32_t count = static_cast<int32_t>(ranges[i].High - ranges[i].Low + 1);
    int32_t first = 0, last = count - 1;
    while (first < last && w[first] == 0) ++first;
    while (last > first && w[last] == 0) --last;
    skipped[i] = first;
    used = std::max<int64_t>(used, last - first + 1);
    table.Divisor[i] = sum == 0 ? 256 : sum;
  }
  if (byteWeights)
    byteWeights = std::all_of(weights.begin(), weights.end(),
                              [](int16_t w) { return w >= INT8_MIN && w <= INT8_MAX; });
  const int32_t multiple = byteWeights ? 16 : 8;
  table.Taps = static_cast<int32_t>((used + multiple - 1) / multiple * multiple);
  table.Pad = static_cast<int32_t>(std::max<int64_t>(-lowest, highest - (n - 1)) + table.Taps);
  table.First.resize(m);
  table.Weights.assign(static_cast<size_t>(m) * table.Taps, 0);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t count = static_cast<int32_t>(ranges[i].High - ranges[i].Low + 1);
    const int32_t taken = std::min(table.Taps, count - skipped[i]);
    const int16_t* w = &weights[static_cast<size_t>(i) * span + skipped[i]];
    std::copy(w, w + taken, &table.Weights[static_cast<size_t>(i) * table.Taps]);
    table.First[i] = static_cast<int32_t>(ranges[i].Low + skipped[i] + table.Pad);
  }
  if (byteWeights) table.ByteWeights.assign(table.Weights.begin(), table.Weights.end());
  return table;
}

// The mirrored source index of every padded position.
std::vector<int32_t> PaddedIndex(int32_t n, int32_t pad) {
  std::vector<int32_t> index(static_cast<size_t>(n) + 2 * pad);
  for (size_t k = 0; k < index.size(); ++k) index[k] = Mirror(static_cast<int64_t>(k) - pad, n);
  return index;
}

// The weighted sums are below 2^24 in magnitude (255 times a weight sum of a few hundred), so
// their quotient in single precision is close enough to the true one that truncating it gives
// the integer quotient: a quotient that is not whole lies at least 1/divisor from the next whole
// number, farther than the rounding error.
inline uint8_t DivideClamp(int32_t sum, float divisor) {
  const float q = std::trunc(static_cast<float>(sum) / divisor);
  return static_cast<uint8_t>(std::clamp(q, 0.0f, 255.0f));
}

#if defined(__SSE2__)
// Four sums divided, truncated and clamped to bytes.
inline __m128i DivideClamp4(__m128i sums, __m128 divisor) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sums), divisor));
}
#endif

bool HasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// Unsigned bytes times signed bytes, four products summed into 32 bits without saturation
// (AVX-VNNI).
bool HasVnni() {
#if defined(__x86_64__) && defined(__GNUC__)
  // Leaf 7, sub-leaf 1, EAX bit 4; asked directly, as not every compiler knows its name.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return HasAvx2() && __get_cpuid_count(7, 1, &a, &b, &c, &d) && (a >> 4 & 1) != 0;
  }();
  return has;
#else
  return false;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// The shuffles that gather one channel's sixteen bytes from the three 16-byte parts of sixteen
// pixels: Masks[channel][part].
struct TChannelMasks {
  alignas(16) int8_t Masks[3][3][16];
  TChannelMasks() {
    for (int ch = 0; ch < 3; ++ch)
      for (int part = 0; part < 3; ++part)
        for (int j = 0; j < 16; ++j) {
          const int at = 3 * j + ch;
          Masks[ch][part][j] = static_cast<int8_t>(at / 16 == part ? at % 16 : 0x80);
        }
  }
};

// One channel's sixteen values from the three parts of sixteen pixels.
__attribute__((target("avx2"))) inline __m256i GatherChannel(__m128i v0, __m128i v1, __m128i v2,
                                                             __m128i m0, __m128i m1, __m128i m2) {
  return _mm256_cvtepu8_epi16(_mm_or_si128(
      _mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2)));
}

// Sixteen pixels at a time: byte shuffles gather each channel from the three 16-byte loads.
// Returns how many pixels it split.
__attribute__((target("avx2"))) int32_t SplitPixelsAvx2(const uint8_t* row, int32_t width,
                                                        int16_t* b, int16_t* g, int16_t* r) {
  static const TChannelMasks kMasks;
  // Named registers, not arrays: the compiler keeps all nine masks in registers.
  const auto mask = [](int ch, int part) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.Masks[ch][part]));
  };
  const __m128i b0 = mask(0, 0), b1 = mask(0, 1), b2 = mask(0, 2);
  const __m128i g0 = mask(1, 0), g1 = mask(1, 1), g2 = mask(1, 2);
  const __m128i r0 = mask(2, 0), r1 = mask(2, 1), r2 = mask(2, 2);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = row + 3 * x;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + x), GatherChannel(v0, v1, v2, b0, b1, b2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x), GatherChannel(v0, v1, v2, g0, g1, g2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + x), GatherChannel(v0, v1, v2, r0, r1, r2));
  }
  return x;
}
#endif

// Splits a row into one padded plane of 16-bit values per channel; the pads hold the mirrored
// pixels.
void SplitRow(const uint8_t* row, int32_t width, int32_t channels,
              const std::vector<int32_t>& index, int32_t pad, int16_t* planes, size_t planeSize) {
  const size_t padded = index.size();
  if (channels == 3) {
    int16_t* b = planes + pad;
    int16_t* g = planes + planeSize + pad;
    int16_t* r = planes + 2 * planeSize + pad;
    int32_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) x = SplitPixelsAvx2(row, width, b, g, r);
#endif
    for (; x < width; ++x) {
      b[x] = row[3 * x];
      g[x] = row[3 * x + 1];
      r[x] = row[3 * x + 2];
    }
  }
  for (int32_t ch = 0; ch < channels; ++ch) {
    int16_t* plane = planes + ch * planeSize;
    for (int32_t k = 0; k < pad; ++k) plane[k] = row[index[k] * channels + ch];
    if (channels != 3)
      for (int32_t x = 0; x < width; ++x) plane[pad + x] = row[x * channels + ch];
    for (size_t k = static_cast<size_t>(pad) + width; k < padded; ++k)
      plane[k] = row[index[k] * channels + ch];
  }
}

// One row's destinations from its planes: the three channels share the weights, and their
// sums meet in one vector (B, G, R, 0).
template <int32_t channels>
void ResampleRow(const int16_t* planes, size_t planeSize, const TWeightTable& t, int32_t from,
                 uint8_t* out) {
  const int32_t m = static_cast<int32_t>(t.First.size());
  for (int32_t i = from; i < m; ++i) {
    const int16_t* w = &t.Weights[static_cast<size_t>(i) * t.Taps];
    const size_t first = t.First[i];
#if defined(__SSE2__)
    __m128i sum[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int32_t k = 0; k < t.Taps; k += 8) {
      const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
      for (int32_t ch = 0; ch < channels; ++ch)
        sum[ch] = _mm_add_epi32(
            sum[ch], _mm_madd_epi16(weights, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                 planes + ch * planeSize + first + k))));
    }
    const __m128i bg =
        _mm_add_epi32(_mm_unpacklo_epi32(sum[0], sum[1]), _mm_unpackhi_epi32(sum[0], sum[1]));
    const __m128i r0 = _mm_add_epi32(_mm_unpacklo_epi32(sum[2], _mm_setzero_si128()),
                                     _mm_unpackhi_epi32(sum[2], _mm_setzero_si128()));
    const __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(bg, r0), _mm_unpackhi_epi64(bg, r0));
    const __m128i q = DivideClamp4(total, _mm_set1_ps(static_cast<float>(t.Divisor[i])));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i * channels, &pixel, channels);
#else
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int16_t* plane = planes + ch * planeSize + first;
      int32_t sum = 0;
      for (int32_t k = 0; k < t.Taps; ++k) sum += static_cast<int32_t>(w[k]) * plane[k];
      out[i * channels + ch] = DivideClamp(sum, static_cast<float>(t.Divisor[i]));
    }
#endif
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight values for each half of a 256-bit register.
__attribute__((target("avx2"))) inline __m256i Load2(const int16_t* low, const int16_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The same with two destinations at once, one in each half of a 256-bit register; the sums are
// the same integers, so the bytes are too. Returns how many destinations it did.
// The next source row is fetched into the cache meanwhile: the source is far larger than the
// cache, and the sums leave the memory bus idle.
template <int32_t channels>
__attribute__((target("avx2"))) int32_t ResampleRowPairs(const int16_t* planes, size_t planeSize,
                                                         const TWeightTable& t, uint8_t* out,
                                                         const uint8_t* next, size_t nextBytes) {
  const int32_t m = static_cast<int32_t>(t.First.size());
  constexpr size_t kLine = 64;
  const size_t lines = (nextBytes + kLine - 1) / kLine;
  const size_t pairs = std::max<size_t>(1, static_cast<size_t>(m) / 2);
  const size_t prefetchStep = kLine * ((lines + pairs - 1) / pairs);
  size_t prefetched = 0;

  int32_t i = 0;
  for (; i + 2 <= m; i += 2) {
    if (prefetched < nextBytes) {
      _mm_prefetch(reinterpret_cast<const char*>(next + prefetched), _MM_HINT_T0);
      prefetched += prefetchStep;
    }
    const int16_t* wa = &t.Weights[static_cast<size_t>(i) * t.Taps];
    const int16_t* wb = wa + t.Taps;
    const int16_t* b0 = planes + t.First[i];
    const int16_t* b1 = planes + t.First[i + 1];
    const __m256i zero = _mm256_setzero_si256();
    // Separate variables, not an array: the compiler keeps them in registers.
    __m256i sum0 = zero, sum1 = zero, sum2 = zero;
    for (int32_t k = 0; k < t.Taps; k += 8) {
      const __m256i weights = Load2(wa + k, wb + k);
      sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(weights, Load2(b0 + k, b1 + k)));
      if constexpr (channels == 3) {
        sum1 = _mm256_add_epi32(
            sum1, _mm256_madd_epi16(weights, Load2(b0 + planeSize + k, b1 + planeSize + k)));
        sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(weights, Load2(b0 + 2 * planeSize + k,
                                                                       b1 + 2 * planeSize + k)));
      }
    }
    const __m256i sum[3] = {sum0, sum1, sum2};
    const __m256i bg = _mm256_add_epi32(_mm256_unpacklo_epi32(sum[0], sum[1]),
                                        _mm256_unpackhi_epi32(sum[0], sum[1]));
    const __m256i r0 =
        _mm256_add_epi32(_mm256_unpacklo_epi32(sum[2], zero), _mm256_unpackhi_epi32(sum[2], zero));
    const __m256i total =
        _mm256_add_epi32(_mm256_unpacklo_epi64(bg, r0), _mm256_unpackhi_epi64(bg, r0));
    const float da = static_cast<float>(t.Divisor[i]), db = static_cast<float>(t.Divisor[i + 1]);
    const __m256i q = _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(total), _mm256_setr_ps(da, da, da, da, db, db, db, db)));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q, q), zero);
    const uint32_t a = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
    const uint32_t b = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
    std::memcpy(out + i * channels, &a, channels);
    std::memcpy(out + (i + 1) * channels, &b, channels);
  }
  return i;
}

#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Splits a row into one padded plane of bytes per channel, as SplitRow does with 16 bits.
__attribute__((target("avx2"))) void SplitRowBytes(const uint8_t* row, int32_t width,
                                                   int32_t channels,
                                                   const std::vector<int32_t>& index, int32_t pad,
                                                   uint8_t* planes, size_t planeSize) {
  const size_t padded = index.size();
  int32_t x = 0;
  if (channels == 3) {
    static const TChannelMasks kMasks;
    // Named registers, not arrays: the compiler keeps all nine masks in registers.
    const auto mask = [](int ch, int part) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.Masks[ch][part]));
    };
    const __m128i b0 = mask(0, 0), b1 = mask(0, 1), b2 = mask(0, 2);
    const __m128i g0 = mask(1, 0), g1 = mask(1, 1), g2 = mask(1, 2);
    const __m128i r0 = mask(2, 0), r1 = mask(2, 1), r2 = mask(2, 2);
    uint8_t* b = planes + pad;
    uint8_t* g = planes + planeSize + pad;
    uint8_t* r = planes + 2 * planeSize + pad;
    for (; x + 16 <= width; x += 16) {
      const uint8_t* p = row + 3 * x;
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(b + x),
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)),
                       _mm_shuffle_epi8(v2, b2)));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(g + x),
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)),
                       _mm_shuffle_epi8(v2, g2)));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(r + x),
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)),
                       _mm_shuffle_epi8(v2, r2)));
    }
  }
  for (int32_t ch = 0; ch < channels; ++ch) {
    uint8_t* plane = planes + ch * planeSize;
    for (int32_t k = 0; k < pad; ++k) plane[k] = row[index[k] * channels + ch];
    for (int32_t i = x; i < width; ++i) plane[pad + i] = row[i * channels + ch];
    for (size_t k = static_cast<size_t>(pad) + width; k < padded; ++k)
      plane[k] = row[index[k] * channels + ch];
  }
}

// Sixteen bytes for each half of a 256-bit register.
__attribute__((target("avx2"))) inline __m256i Load2Bytes(const void* low, const void* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
      _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

// ResampleRowPairs on byte planes with byte weights: each instruction multiplies and sums
// sixteen taps per destination, twice as many as with 16 bits, into the same integers.
// kTaps is the table's tap count when known at compile time (the loop then unrolls), else 0.
template <int32_t channels, int32_t kTaps>
__attribute__((target("avx2,avxvnni"))) int32_t ResampleRowPairsVnni(
    const uint8_t* planes, size_t planeSize, const TWeightTable& t, uint8_t* out,
    const uint8_t* next, size_t nextBytes) {
  const int32_t m = static_cast<int32_t>(t.First.size());
  const int32_t taps = kTaps > 0 ? kTaps : t.Taps;
  constexpr size_t kLine = 64;
  const size_t lines = (nextBytes + kLine - 1) / kLine;
  const size_t pairs = std::max<size_t>(1, static_cast<size_t>(m) / 2);
  const size_t prefetchStep = kLine * ((lines + pairs - 1) / pairs);
  size_t prefetched = 0;
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);

  int32_t i = 0;
  for (; i + 2 <= m; i += 2) {
    if (prefetched < nextBytes) {
      _mm_prefetch(reinterpret_cast<const char*>(next + prefetched), _MM_HINT_T0);
      prefetched += prefetchStep;
    }
    const int8_t* wa = &t.ByteWeights[static_cast<size_t>(i) * taps];
    const int8_t* wb = wa + taps;
    const uint8_t* b0 = planes + t.First[i];
    const uint8_t* b1 = planes + t.First[i + 1];
    const __m256i zero = _mm256_setzero_si256();
    // Separate variables, not an array: the compiler keeps them in registers.
    __m256i sum0 = zero, sum1 = zero, sum2 = zero;
    for (int32_t k = 0; k < taps; k += 16) {
      const __m256i weights = Load2Bytes(wa + k, wb + k);
      sum0 = _mm256_dpbusd_avx_epi32(sum0, Load2Bytes(b0 + k, b1 + k), weights);
      if constexpr (channels == 3) {
        sum1 = _mm256_dpbusd_avx_epi32(sum1, Load2Bytes(b0 + planeSize + k, b1 + planeSize + k),
                                       weights);
        sum2 = _mm256_dpbusd_avx_epi32(
            sum2, Load2Bytes(b0 + 2 * planeSize + k, b1 + 2 * planeSize + k), weights);
      }
    }
    const __m256i bg =
        _mm256_add_epi32(_mm256_unpacklo_epi32(sum0, sum1), _mm256_unpackhi_epi32(sum0, sum1));
    const __m256i r0 =
        _mm256_add_epi32(_mm256_unpacklo_epi32(sum2, zero), _mm256_unpackhi_epi32(sum2, zero));
    const __m256i total =
        _mm256_add_epi32(_mm256_unpacklo_epi64(bg, r0), _mm256_unpackhi_epi64(bg, r0));
    // The two divisors, each over its half.
    const __m256 divisors = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&t.Divisor[i]))),
        spread));
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(total), divisors));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q, q), zero);
    const uint32_t a = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
    const uint32_t b = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
    if (channels == 3 && i + 2 < m) {
      // Four bytes each: the fourth lands on the next destination's first, written later.
      std::memcpy(out + i * 3, &a, 4);
      std::memcpy(out + (i + 1) * 3, &b, 4);
    } else {
      std::memcpy(out + i * channels, &a, channels);
      std::memcpy(out + (i + 1) * channels, &b, channels);
    }
  }
  return i;
}

template <int32_t channels>
int32_t ResampleRowPairsVnni(const uint8_t* planes, size_t planeSize, const TWeightTable& t,
                             uint8_t* out, const uint8_t* next, size_t nextBytes) {
  // 32 taps serve reductions from about a half to a fifth, the usual photo to screen sizes.
  if (t.Taps == 32)
    return ResampleRowPairsVnni<channels, 32>(planes, planeSize, t, out, next, nextBytes);
  return ResampleRowPairsVnni<channels, 0>(planes, planeSize, t, out, next, nextBytes);
}
#endif

// The destinations from `from` on, from byte planes.
void ResampleRowBytes(const uint8_t* planes, size_t planeSize, int32_t channels,
                      const TWeightTable& t, int32_t from, uint8_t* out) {
  const int32_t m = static_cast<int32_t>(t.First.size());
  for (int32_t i = from; i < m; ++i) {
    const int16_t* w = &t.Weights[static_cast<size_t>(i) * t.Taps];
    for (int32_t ch = 0; ch < channels; ++ch) {
      const uint8_t* plane = planes + ch * planeSize + t.First[i];
      int32_t sum = 0;
      for (int32_t k = 0; k < t.Taps; ++k) sum += static_cast<int32_t>(w[k]) * plane[k];
      out[i * channels + ch] = DivideClamp(sum, static_cast<float>(t.Divisor[i]));
    }
  }
}

// The row pass, one source row at a time: the row split into padded planes, then each
// destination as a weighted sum. Byte planes and byte weights where the table has them (the
// processor has AVX-VNNI), 16-bit ones otherwise.
class TRowPass {
public:
  TRowPass(int32_t srcWidth, int32_t channels, const TWeightTable& t)
      : Width(srcWidth), Channels(channels), Table(t), Index(PaddedIndex(srcWidth, t.Pad)),
        PlaneSize(Index.size()) {
    if (Bytes()) BytePlanes.resize(PlaneSize * 3);
    else WordPlanes.resize(PlaneSize * 3);
  }

  // next, the source row that follows (nullptr after the last), is fetched into the cache
  // meanwhile.
  void Row(const uint8_t* src, const uint8_t* next, uint8_t* out) {
    const size_t nextBytes = next ? static_cast<size_t>(Width) * Channels : 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (Bytes()) {
      SplitRowBytes(src, Width, Channels, Index, Table.Pad, BytePlanes.data(), PlaneSize);
      const int32_t done =
          Channels == 3
              ? ResampleRowPairsVnni<3>(BytePlanes.data(), PlaneSize, Table, out, next, nextBytes)
              : ResampleRowPairsVnni<1>(BytePlanes.data(), PlaneSize, Table, out, next, nextBytes);
      ResampleRowBytes(BytePlanes.data(), PlaneSize, Channels, Table, done, out);
      return;
    }
#endif
    SplitRow(src, Width, Channels, Index, Table.Pad, WordPlanes.data(), PlaneSize);
    int32_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2())
      done = Channels == 3
                 ? ResampleRowPairs<3>(WordPlanes.data(), PlaneSize, Table, out, next, nextBytes)
                 : ResampleRowPairs<1>(WordPlanes.data(), PlaneSize, Table, out, next, nextBytes);
#endif
    (void)nextBytes;
    if (Channels == 3)
      ResampleRow<3>(WordPlanes.data(), PlaneSize, Table, done, out);
    else
      ResampleRow<1>(WordPlanes.data(), PlaneSize, Table, done, out);
  }

private:
  bool Bytes() const { return !Table.ByteWeights.empty(); }

  int32_t Width;
  int32_t Channels;
  const TWeightTable& Table;
  std::vector<int32_t> Index;
  size_t PlaneSize;
  std::vector<uint8_t> BytePlanes;
  std::vector<int16_t> WordPlanes;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Eight sums divided and truncated; the packing that follows clamps them to bytes.
__attribute__((target("avx2"))) inline __m256i DivideClamp8(__m256i sums, __m256 divisor) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sums), divisor));
}

// The sums of 32 bytes (in lane order: bytes 0-3 and 16-19 in the first, and so on) to
// 32 bytes of the destination row.
__attribute__((target("avx2"))) inline void StoreColumnBytes(const __m256i (&acc)[4],
                                                             __m256 divisors, uint8_t* out) {
  const __m256i lo =
      _mm256_packs_epi32(DivideClamp8(acc[0], divisors), DivideClamp8(acc[1], divisors));
  const __m256i hi =
      _mm256_packs_epi32(DivideClamp8(acc[2], divisors), DivideClamp8(acc[3], divisors));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
}

// The SSE2 column loop below on 32 bytes at a time; returns how many bytes it did.
__attribute__((target("avx2"))) size_t ColumnBytesAvx2(const std::vector<const uint8_t*>& rows,
                                                       const std::vector<int16_t>& weights,
                                                       float divisor, uint8_t* out,
                                                       size_t rowBytes) {
  const __m256 divisors = _mm256_set1_ps(divisor);
  const __m256i zero = _mm256_setzero_si256();
  size_t x = 0;
  for (; x + 32 <= rowBytes; x += 32) {
    __m256i acc[4] = {zero, zero, zero, zero};
    for (size_t k = 0; k < rows.size(); k += 2) {
      const __m256i pair = _mm256_set1_epi32(static_cast<int32_t>(
          (static_cast<uint32_t>(static_cast<uint16_t>(weights[k + 1])) << 16) |
          static_cast<uint16_t>(weights[k])));
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
      const __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
      const __m256i blo = _mm256_unpacklo_epi8(b, zero), bhi = _mm256_unpackhi_epi8(b, zero);
      acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi16(alo, blo), pair));
      acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi16(alo, blo), pair));
      acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi16(ahi, bhi), pair));
      acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi16(ahi, bhi), pair));
    }
    StoreColumnBytes(acc, divisors, out + x);
  }
  return x;
}

// The same with byte weights: four rows' bytes interleaved, multiplied and summed at once.
__attribute__((target("avx2,avxvnni"))) size_t ColumnBytesVnni(
    const std::vector<const uint8_t*>& rows, const std::vector<int16_t>& weights, float divisor,
    uint8_t* out, size_t rowBytes) {
  const __m256 divisors = _mm256_set1_ps(divisor);
  const __m256i zero = _mm256_setzero_si256();
  size_t x = 0;
  for (; x + 32 <= rowBytes; x += 32) {
    __m256i acc[4] = {zero, zero, zero, zero};
    for (size_t k = 0; k < rows.size(); k += 4) {
      uint32_t packed = 0;
      for (size_t j = 0; j < 4; ++j)
        packed |= static_cast<uint32_t>(static_cast<uint8_t>(weights[k + j])) << (8 * j);
      const __m256i four = _mm256_set1_epi32(static_cast<int32_t>(packed));
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 2] + x));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 3] + x));
      const __m256i abLo = _mm256_unpacklo_epi8(a, b), abHi = _mm256_unpackhi_epi8(a, b);
      const __m256i cdLo = _mm256_unpacklo_epi8(c, d), cdHi = _mm256_unpackhi_epi8(c, d);
      acc[0] = _mm256_dpbusd_avx_epi32(acc[0], _mm256_unpacklo_epi16(abLo, cdLo), four);
      acc[1] = _mm256_dpbusd_avx_epi32(acc[1], _mm256_unpackhi_epi16(abLo, cdLo), four);
      acc[2] = _mm256_dpbusd_avx_epi32(acc[2], _mm256_unpacklo_epi16(abHi, cdHi), four);
      acc[3] = _mm256_dpbusd_avx_epi32(acc[3], _mm256_unpackhi_epi16(abHi, cdHi), four);
    }
    StoreColumnBytes(acc, divisors, out + x);
  }
  return x;
}
#endif

// One destination row of the column pass: the weighted sum of the given source rows, taken two
// rows at a time so each multiply-add covers a pair of taps. rows and weights are padded here
// to whole groups (four rows for the byte kernel, pairs for the others) with rows that weigh 0.
void ColumnRow(std::vector<const uint8_t*>& rows, std::vector<int16_t>& weights, bool byteWeights,
               float divisor, uint8_t* out, size_t rowBytes) {
  const size_t group = byteWeights ? 4 : 2;
  while (rows.size() % group) {
    rows.push_back(rows.back());
    weights.push_back(0);
  }
  size_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (byteWeights)
    x = ColumnBytesVnni(rows, weights, divisor, out, rowBytes);
  else if (HasAvx2())
    x = ColumnBytesAvx2(rows, weights, divisor, out, rowBytes);
#endif
#if defined(__SSE2__)
  const __m128 divisors = _mm_set1_ps(divisor);
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= rowBytes; x += 16) {
    __m128i acc[4] = {zero, zero, zero, zero};
    for (size_t k = 0; k < rows.size(); k += 2) {
      const __m128i pair = _mm_set1_epi32(static_cast<int32_t>(
          (static_cast<uint32_t>(static_cast<uint16_t>(weights[k + 1])) << 16) |
          static_cast<uint16_t>(weights[k])));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
      const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
      const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), pair));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), pair));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), pair));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), pair));
    }
    const __m128i lo =
        _mm_packs_epi32(DivideClamp4(acc[0], divisors), DivideClamp4(acc[1], divisors));
    const __m128i hi =
        _mm_packs_epi32(DivideClamp4(acc[2], divisors), DivideClamp4(acc[3], divisors));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < rowBytes; ++x) {
    int32_t sum = 0;
    for (size_t k = 0; k < rows.size(); ++k) sum += weights[k] * rows[k][x];
    out[x] = DivideClamp(sum, divisor);
  }
}

// One plane (colour bytes or alpha) through both passes, fused: the row pass fills a ring of
// work rows just before the column pass needs them, so the work rows stay in the cache instead
// of making a work image as tall as the source. A destination row needs source rows within one
// window of the column table's taps (mirrored rows at the edges fold into it), and the windows
// move down: with a ring one row larger, each source row goes through the row pass once.
void ResamplePlane(const uint8_t* src, size_t srcStride, int32_t w, int32_t h, int32_t channels,
                   int32_t newW, int32_t newH, uint8_t* dst, size_t dstStride) {
  const TWeightTable across = MakeWeights(w, newW, HasVnni());
  const TWeightTable down = MakeWeights(h, newH, HasVnni());
  const size_t workStride = static_cast<size_t>(newW) * channels;
  TRowPass rowPass(w, channels, across);
  const std::vector<int32_t> index = PaddedIndex(h, down.Pad);
  const int32_t ring = std::min(h, down.Taps + 1);
  // The row pass writes every byte of a ring row before the column pass reads it.
  const std::unique_ptr<uint8_t[]> work(new uint8_t[workStride * static_cast<size_t>(ring)]);
  std::vector<int32_t> held(static_cast<size_t>(ring), -1);
  const auto workRow = [&](int32_t r) -> const uint8_t* {
    const auto slot = static_cast<size_t>(r % ring);
    uint8_t* row = work.get() + slot * workStride;
    if (held[slot] != r) {
      rowPass.Row(src + r * srcStride, r + 1 < h ? src + (r + 1) * srcStride : nullptr, row);
      held[slot] = r;
    }
    return row;
  };
  std::vector<const uint8_t*> rows;
  std::vector<int16_t> weights;
  const bool byteWeights = !down.ByteWeights.empty();
  const int32_t m = static_cast<int32_t>(down.First.size());
  for (int32_t i = 0; i < m; ++i) {
    rows.clear();
    weights.clear();
    const int16_t* wt = &down.Weights[static_cast<size_t>(i) * down.Taps];
    for (int32_t k = 0; k < down.Taps; ++k) {
      if (wt[k] == 0) continue;
      rows.push_back(workRow(index[down.First[i] + k]));
      weights.push_back(wt[k]);
    }
    if (rows.empty()) {
      rows.push_back(workRow(0));
      weights.push_back(0);
    }
    ColumnRow(rows, weights, byteWeights, static_cast<float>(down.Divisor[i]),
              dst + i * dstStride, workStride);
  }
}

}  // namespace

TImage ResampleLanczos3(const TImage& source, int32_t width, int32_t height) {
  TImage src24;
  const TImage* src = &source;
  if (source.PixelFormat() != TPixelFormat::Rgb24) {
    src24 = source;
    src24.ConvertTo24Bit();
    src = &src24;
  }
  TImage result(width, height);
  ResamplePlane(src->Row(0), src->Stride(), src->Width(), src->Height(), 3, width, height,
                result.Row(0), result.Stride());
  if (src->HasAlpha()) {
    result.AddAlpha(255);
    ResamplePlane(src->AlphaRow(0), src->Width(), src->Width(), src->Height(), 1, width, height,
                  result.AlphaRow(0), width);
  }
  return result;
}
