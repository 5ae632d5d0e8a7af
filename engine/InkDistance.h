// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How far each pixel is from the glyphs: the exact Euclidean distance transform the outline
// is grown by.

#include <cstdint>
#include <functional>
#include <vector>

// The squared Euclidean distance from each pixel's centre to the nearest pixel with coverage
// (capped at cap², the cap at most 65535), and that pixel's coverage; width × height each, row
// after row. Exact, in time linear in the pixels: a pass down the columns, then along each row
// Felzenszwalb and Huttenlocher's lower envelope of parabolas, or for a small cap a search of
// the few columns within it.
struct TDistanceMap {
  std::vector<uint32_t> Squared;
  std::vector<uint8_t> NearestCoverage;
};
TDistanceMap DistanceToInk(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                           int32_t cap);

// The same a row at a time, without the whole map: visit(y, squared, nearest) for each row in
// turn. scratch holds the pass down the columns; once row y is visited, its row of scratch is
// free for the visitor's own use (the outline is written there).
using TDistanceRowVisit = std::function<void(int32_t, const uint32_t*, const uint8_t*)>;
void ForEachDistanceRow(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                        int32_t cap, std::vector<uint8_t>& scratch,
                        const TDistanceRowVisit& visit);
