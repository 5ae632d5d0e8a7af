// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Memory.h"

#include <sys/mman.h>

void AdviseHugePages(void* begin, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const auto first = reinterpret_cast<uintptr_t>(begin);
  // Rounds the start up and the end down to 2 MiB: begin 0x100000 with size 5 MiB gives 0x200000
  // to 0x600000, two whole pages.
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (first + size) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
