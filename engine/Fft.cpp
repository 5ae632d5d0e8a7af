// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Fft.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

TFftPlan::TFftPlan(size_t size) : Length(size) {
  // Size 1 passes: it has no twiddles and a zero-bit reversal, and its transform leaves the one
  // value as it is.
  if (!IsPowerOfTwo(size)) throw std::invalid_argument("FFT size is not a power of two");
  Twiddles.resize(size / 2);
  for (size_t k = 0; k < size / 2; ++k) {
    const double angle = -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
    Twiddles[k] = {std::cos(angle), std::sin(angle)};
  }
  Reversed.resize(size);
  int bits = 0;
  while ((size_t{1} << bits) < size) ++bits;
  // Each index's bits are mirrored within the bit count: for size 8, 1 (001) becomes 4 (100), and
  // 6 (110) becomes 3 (011).
  for (size_t i = 0; i < size; ++i) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (size_t{1} << b)) r |= uint32_t{1} << (bits - 1 - b);
    Reversed[i] = r;
  }
}

void TFftPlan::Transform(TComplex* data, bool inverse) const {
  // Swapping only when i lies below its mirror moves each pair once; swapping at both indexes
  // would undo the swap.
  for (size_t i = 0; i < Length; ++i)
    if (i < Reversed[i]) std::swap(data[i], data[Reversed[i]]);
  // The inverse conjugates the twiddles: the sine's sign flips.
  const double sign = inverse ? -1 : 1;
  for (size_t half = 1; half < Length; half *= 2) {
    // A stage uses every step-th twiddle: for N = 8 and half = 2, step 2 picks e^0 and e^(-i
    // pi/2).
    const size_t step = Length / (2 * half);
    for (size_t k = 0; k < half; ++k) {
      const double wr = Twiddles[k * step].real(), wi = sign * Twiddles[k * step].imag();
      for (size_t start = k; start < Length; start += 2 * half) {
        TComplex& a = data[start];
        TComplex& b = data[start + half];
        // Written out: the library's complex product checks for infinities on every call.
        const double br = b.real() * wr - b.imag() * wi, bi = b.real() * wi + b.imag() * wr;
        // b takes the difference before a is overwritten, since both results use the old a.
        b = {a.real() - br, a.imag() - bi};
        a = {a.real() + br, a.imag() + bi};
      }
    }
  }
}

void Fft2D(std::vector<TComplex>& data, size_t rows, size_t cols, bool inverse) {
  const TFftPlan rowPlan(cols);
  for (size_t r = 0; r < rows; ++r) rowPlan.Transform(data.data() + r * cols, inverse);
  const TFftPlan colPlan(rows);
  // Columns are strided, so each one is copied into a contiguous buffer, transformed and copied
  // back.
  std::vector<TComplex> column(rows);
  for (size_t c = 0; c < cols; ++c) {
    for (size_t r = 0; r < rows; ++r) column[r] = data[r * cols + c];
    colPlan.Transform(column.data(), inverse);
    for (size_t r = 0; r < rows; ++r) data[r * cols + c] = column[r];
  }
}

size_t NextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p *= 2;
  return p;
}
