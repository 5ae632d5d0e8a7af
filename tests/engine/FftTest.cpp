// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "engine/Fft.h"

namespace {

// Builds a deterministic complex signal of length n: the real part is sin(0.7 i + seed) and the
// imaginary part is cos(1.3 i² − seed). Different seeds therefore give different signals of the
// same size.
std::vector<TComplex> Signal(size_t n, int seed) {
  std::vector<TComplex> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = {std::sin(0.7 * static_cast<double>(i) + seed), std::cos(1.3 * static_cast<double>(i * i) - seed)};
  return x;
}

// Computes the transform straight from its definition in O(n²) steps. Reducing k·i modulo n before
// the division keeps each angle below 2π, so the reference's rounding error does not grow with
// k·i.
std::vector<TComplex> NaiveDft(const std::vector<TComplex>& x) {
  const size_t n = x.size();
  std::vector<TComplex> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i)
      out[k] += x[i] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * i % n) / static_cast<double>(n));
  return out;
}

class FftSizeTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FftSizeTest, MatchesTheDefinitionAndInverts) {
  const std::vector<TComplex> x = Signal(GetParam(), 3);
  std::vector<TComplex> y = x;
  TFftPlan plan(GetParam());
  plan.Transform(y.data(), false);
  const std::vector<TComplex> expected = NaiveDft(x);
  // The tolerance scales with n because the fast transform's rounding error grows with the size.
  for (size_t k = 0; k < x.size(); ++k) ASSERT_LT(std::abs(y[k] - expected[k]), 1e-9 * static_cast<double>(x.size())) << k;
  // The inverse transform is not normalised: forward then inverse yields n times the input, hence
  // the division by x.size().
  plan.Transform(y.data(), true);
  for (size_t k = 0; k < x.size(); ++k) ASSERT_LT(std::abs(y[k] / static_cast<double>(x.size()) - x[k]), 1e-12) << k;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftSizeTest, ::testing::Values(1, 2, 4, 8, 64, 512));

TEST(Fft, RefusesOtherSizes) {
  // Only powers of two are accepted; zero and sizes such as 3, 6 and 100 throw invalid_argument.
  for (size_t n : {0, 3, 6, 100}) EXPECT_THROW(TFftPlan{n}, std::invalid_argument) << n;
}

// Rows, then columns: a 2-D transform of a separable product is the product of the 1-D ones.
TEST(Fft, TwoDimensionsAreRowsThenColumns) {
  const size_t rows = 8, cols = 16;
  const std::vector<TComplex> a = Signal(rows, 1), b = Signal(cols, 2);
  // Row-major grid: element (r, c) is at r × cols + c. For example, (1, 0) is at index 16.
  std::vector<TComplex> grid(rows * cols);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) grid[r * cols + c] = a[r] * b[c];
  // Runs in place on the grid. It is compared with the product of the two naive 1-D transforms.
  Fft2D(grid, rows, cols, false);
  const std::vector<TComplex> fa = NaiveDft(a), fb = NaiveDft(b);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) ASSERT_LT(std::abs(grid[r * cols + c] - fa[r] * fb[c]), 1e-9) << r << "," << c;
}

}  // namespace
