// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Runs a job over bands of rows on a few threads: the robust mark touches every pixel of a
// photo, and its embedding runs on every keystroke of the preview.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

// Calls work(first, end) for bands of rows covering [0, rows), each at least minRows rows, on
// up to four threads (the calling one included). Returns when every band is done; an exception
// of a band is thrown again here.
inline void ParallelRows(int rows, int minRows, const std::function<void(int, int)>& work) {
  const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const int bands = std::clamp(rows / std::max(minRows, 1), 1, cores);
  auto band = [rows, bands](int b) { return static_cast<int>(int64_t{rows} * b / bands); };
  std::vector<std::exception_ptr> failures(bands);
  {
    std::vector<std::jthread> helpers;
    for (int b = 1; b < bands; ++b)
      helpers.emplace_back([&, b] {
        try {
          work(band(b), band(b + 1));
        } catch (...) {
          failures[b] = std::current_exception();
        }
      });
    try {
      work(0, band(1));
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}
