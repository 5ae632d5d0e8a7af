// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Memory hints for the large buffers of whole images and files.

#include <cstddef>
#include <cstdint>

// Asks the kernel to back the range with 2 MiB pages. Faulting a 24-megapixel image in 4 KiB
// at a time costs more than decoding it; with huge pages the first touch is nearly free. Only
// whole huge pages inside the range are advised; a kernel that says no changes nothing.
void AdviseHugePages(void* begin, size_t size);
