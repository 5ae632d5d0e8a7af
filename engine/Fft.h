// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A small radix-2 fast Fourier transform for the robust code's detector: power-of-two sizes
// only, which is all the detector asks for, so no library is needed for it.

#include <complex>
#include <cstdint>
#include <cstddef>
#include <vector>

using TComplex = std::complex<double>;

// The transform of one power-of-two length, with its twiddle factors and bit-reversal table
// computed once.
class TFftPlan {
public:
  // Throws std::invalid_argument unless size is a power of two.
  explicit TFftPlan(size_t size);
  size_t Size() const { return Length; }
  // In place over Size() values: X[k] = sum x[n] e^(-2 pi i nk/N); the inverse has +i and no
  // scaling.
  void Transform(TComplex* data, bool inverse) const;

private:
  size_t Length;
  std::vector<TComplex> Twiddles;   // e^(-2 pi i k/N), k < N/2
  std::vector<uint32_t> Reversed;   // bit-reversed index of each index
};

// A two-dimensional transform of rows × cols values stored row after row; both sizes powers of
// two.
void Fft2D(std::vector<TComplex>& data, size_t rows, size_t cols, bool inverse);

// True for 1, 2, 4, 8, ...
constexpr bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
// The smallest power of two not below n (n >= 1).
size_t NextPowerOfTwo(size_t n);
