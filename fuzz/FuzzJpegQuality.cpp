// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The quality estimate on arbitrary quantisation tables.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imagelib/JpegQuality.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t tables[128];
  if (size < sizeof tables / 2) return 0;
  const bool grey = size < sizeof tables;
  for (size_t i = 0; i < 128; ++i)
    tables[i] = static_cast<uint16_t>(i < size / 2 ? (data[2 * i] | (data[2 * i + 1] << 8)) : 0);
  const int q = EstimateJpegQuality(tables, grey ? nullptr : tables + 64);
  if (q < 1 || q > 100) __builtin_trap();
  return 0;
}
