// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/InkDistance.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The pass down the columns, a row at a time so that the loops run along whole rows: a pixel's
// distance in rows to the nearest inked pixel above it (capped) and that pixel's coverage.
// Masks, not branches: the compiler vectorises no conditional choice between stores.
template <typename TDistance>
void FromAbove(const uint8_t* __restrict ink, const TDistance* __restrict above,
               const uint8_t* __restrict aboveNearest, TDistance cap, size_t width,
               TDistance* __restrict rows, uint8_t* __restrict nearest) {
  const auto lastStep = static_cast<TDistance>(cap - 1);
  for (size_t x = 0; x < width; ++x) {
    // Rows above hold at most the cap, so this stays within it.
    const auto up = static_cast<TDistance>(std::min(above[x], lastStep) + 1);
    const auto inked = static_cast<TDistance>(-static_cast<TDistance>(ink[x] != 0));
    const auto reached = static_cast<uint8_t>(-static_cast<uint8_t>(up < cap));
    rows[x] = static_cast<TDistance>(up & ~inked);
    nearest[x] = static_cast<uint8_t>(ink[x] | (aboveNearest[x] & reached & ~inked));
  }
}

// Then back up: the nearer of that and the nearest inked pixel below.
template <typename TDistance>
void FromBelow(const TDistance* __restrict below, const uint8_t* __restrict belowNearest,
               TDistance cap, size_t width, TDistance* __restrict rows,
               uint8_t* __restrict nearest) {
  const auto lastStep = static_cast<TDistance>(cap - 1);
  for (size_t x = 0; x < width; ++x) {
    const auto down = static_cast<TDistance>(std::min(below[x], lastStep) + 1);
    const auto nearer = static_cast<uint8_t>(-static_cast<uint8_t>(down < rows[x]));
    rows[x] = std::min(down, rows[x]);
    nearest[x] = static_cast<uint8_t>((belowNearest[x] & nearer) | (nearest[x] & ~nearer));
  }
}

template <typename TDistance>
void ColumnDistances(const uint8_t* coverage, size_t width, int32_t height, TDistance cap,
                     TDistance* rows, uint8_t* nearest) {
  // Row 0 looks up at a row with nothing within the cap.
  const std::vector<TDistance> clear(width, cap);
  const std::vector<uint8_t> none(width, 0);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = y * width;
    FromAbove(coverage + row, y > 0 ? rows + row - width : clear.data(),
              y > 0 ? nearest + row - width : none.data(), cap, width, rows + row,
              nearest + row);
  }
  for (int32_t y = height - 2; y >= 0; --y) {
    const size_t row = y * width;
    FromBelow(rows + row + width, nearest + row + width, cap, width, rows + row, nearest + row);
  }
}

// Along one row: the lower envelope of the parabolas (x - q)² + rows[q]² of the columns q that
// have ink within the cap gives each pixel its squared distance and nearest ink.
class TRowEnvelope {
public:
  explicit TRowEnvelope(int32_t width)
      : Sites(static_cast<size_t>(width)), Bounds(static_cast<size_t>(width) + 1) {}

  template <typename TDistance>
  void Row(const TDistance* rows, const uint8_t* nearestInColumn, int32_t width,
           uint32_t capSquared, uint32_t* squared, uint8_t* nearest) {
    const auto height = [&](int32_t q) { return static_cast<int64_t>(rows[q]) * rows[q]; };
    const auto crossing = [&](int32_t q, int32_t p) {
      return static_cast<double>((height(q) + static_cast<int64_t>(q) * q) -
                                 (height(p) + static_cast<int64_t>(p) * p)) /
             (2.0 * (q - p));
    };
    int32_t k = -1;
    for (int32_t q = 0; q < width; ++q) {
      if (height(q) >= capSquared) continue;
      double s = -std::numeric_limits<double>::infinity();
      while (k >= 0 && (s = crossing(q, Sites[k])) <= Bounds[k]) --k;
      if (k < 0) s = -std::numeric_limits<double>::infinity();
      Sites[++k] = q;
      Bounds[k] = s;
    }
    if (k < 0) {
      std::fill(squared, squared + width, capSquared);
      std::fill(nearest, nearest + width, 0);
      return;
    }
    const int32_t last = k;
    k = 0;
    for (int32_t x = 0; x < width; ++x) {
      while (k < last && Bounds[k + 1] < x) ++k;
      const int64_t dx = x - Sites[k];
      squared[x] =
          static_cast<uint32_t>(std::min<int64_t>(dx * dx + height(Sites[k]), capSquared));
      nearest[x] = squared[x] < capSquared ? nearestInColumn[Sites[k]] : 0;
    }
  }

private:
  std::vector<int32_t> Sites;
  std::vector<double> Bounds;
};

// For a small cap the nearest ink along a row is fewer than cap columns away: each pixel takes
// the least dx² + rows[x + dx]² over that window, one pass along the row for each dx. All in
// 16-bit lanes of one width, which the compiler turns into vector code.
class TRowWindow {
public:
  static constexpr unsigned kLargestCap = 16;

  explicit TRowWindow(int32_t width)
      : Heights(static_cast<size_t>(width)), Ink(static_cast<size_t>(width)),
        Best(static_cast<size_t>(width)), Nearest(static_cast<size_t>(width)) {}

  void Row(const uint8_t* rows, const uint8_t* nearestInColumn, int32_t width, unsigned cap,
           uint32_t* squared, uint8_t* nearest) {
    for (int32_t x = 0; x < width; ++x) {
      Heights[x] = static_cast<int16_t>(rows[x] * rows[x]);
      Ink[x] = nearestInColumn[x];
    }
    std::copy_n(Heights.data(), width, Best.data());
    std::copy_n(Ink.data(), width, Nearest.data());
    for (int32_t dx = 1; dx < static_cast<int32_t>(cap) && dx < width; ++dx) {
      const auto across = static_cast<int16_t>(dx * dx);
      Take(Heights.data() + dx, Ink.data() + dx, across, Best.data(), Nearest.data(), width - dx);
      Take(Heights.data(), Ink.data(), across, Best.data() + dx, Nearest.data() + dx, width - dx);
    }
    const auto capSquared = static_cast<int16_t>(cap * cap);
    for (int32_t x = 0; x < width; ++x) {
      const auto within = static_cast<int16_t>(-static_cast<int16_t>(Best[x] < capSquared));
      squared[x] = static_cast<uint32_t>(std::min(Best[x], capSquared));
      nearest[x] = static_cast<uint8_t>(Nearest[x] & within);
    }
  }

private:
  static void Take(const int16_t* __restrict heights, const int16_t* __restrict ink,
                   int16_t across, int16_t* __restrict best, int16_t* __restrict nearest,
                   int32_t count) {
    // Masks, not branches: the compiler vectorises no conditional store.
    for (int32_t x = 0; x < count; ++x) {
      const auto candidate = static_cast<int16_t>(heights[x] + across);
      const auto nearer = static_cast<int16_t>(-static_cast<int16_t>(candidate < best[x]));
      best[x] = std::min(candidate, best[x]);
      nearest[x] = static_cast<int16_t>((ink[x] & nearer) | (nearest[x] & ~nearer));
    }
  }

  std::vector<int16_t> Heights;
  std::vector<int16_t> Ink;
  std::vector<int16_t> Best;
  std::vector<int16_t> Nearest;
};

template <typename TDistance>
void DistanceRows(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                  unsigned cap, std::vector<uint8_t>& scratch, const TDistanceRowVisit& visit) {
  const size_t n = static_cast<size_t>(width) * height;
  const auto rows = std::make_unique_for_overwrite<TDistance[]>(n);  // all written first
  scratch.resize(n);
  ColumnDistances(coverage.data(), static_cast<size_t>(width), height,
                  static_cast<TDistance>(cap), rows.get(), scratch.data());
  std::vector<uint32_t> squared(static_cast<size_t>(width));
  std::vector<uint8_t> nearest(static_cast<size_t>(width));
  if constexpr (sizeof(TDistance) == 1) {
    if (cap <= TRowWindow::kLargestCap) {
      TRowWindow window(width);
      for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        window.Row(&rows[row], &scratch[row], width, cap, squared.data(), nearest.data());
        visit(y, squared.data(), nearest.data());
      }
      return;
    }
  }
  TRowEnvelope envelope(width);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    envelope.Row(&rows[row], &scratch[row], width, cap * cap, squared.data(), nearest.data());
    visit(y, squared.data(), nearest.data());
  }
}

}  // namespace

void ForEachDistanceRow(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                        int32_t cap, std::vector<uint8_t>& scratch,
                        const TDistanceRowVisit& visit) {
  // Outlines of usual widths keep their column distances in bytes: half the memory to touch.
  const auto capped = static_cast<unsigned>(std::clamp(cap, 1, 65535));
  if (capped <= 255)
    DistanceRows<uint8_t>(coverage, width, height, capped, scratch, visit);
  else
    DistanceRows<uint16_t>(coverage, width, height, capped, scratch, visit);
}

TDistanceMap DistanceToInk(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                           int32_t cap) {
  const size_t n = static_cast<size_t>(width) * height;
  TDistanceMap map{std::vector<uint32_t>(n), {}};
  ForEachDistanceRow(coverage, width, height, cap, map.NearestCoverage,
                     [&](int32_t y, const uint32_t* squared, const uint8_t* nearest) {
                       const size_t row = static_cast<size_t>(y) * width;
                       std::copy_n(squared, width, &map.Squared[row]);
                       std::copy_n(nearest, width, &map.NearestCoverage[row]);
                     });
  return map;
}
