// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/Thumbnail.h"

#include <algorithm>
#include <cmath>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/codecs/Codecs.h"

namespace {

// Quality of the thumbnail: it is seen at its own size only, and must stay small enough to fit
// in the 64 KB EXIF segment beside the camera's data.
constexpr int kThumbnailQuality = 75;

// Source pixels averaged per thumbnail pixel, along each axis. Averaging every pixel of a
// 24-megapixel photo costs half as much as encoding it; a 4 × 4 grid of samples looks the same
// at thumbnail size.
constexpr int kSamplesPerAxis = 4;

int ReducedSide(int side, double scale) {
  return std::max(1, static_cast<int>(std::lround(side * scale)));
}

// For each of outSize cells over inSize pixels, up to kSamplesPerAxis positions spread evenly
// across the cell; cell i's positions are at [first[i], first[i + 1]).
struct TSamples {
  std::vector<int> First;
  std::vector<int> Positions;
};

TSamples SamplePositions(int outSize, int inSize) {
  TSamples s;
  for (int i = 0; i < outSize; ++i) {
    const int64_t start = static_cast<int64_t>(i) * inSize / outSize;
    const int64_t span = static_cast<int64_t>(i + 1) * inSize / outSize - start;
    const int count = static_cast<int>(std::min<int64_t>(kSamplesPerAxis, span));
    s.First.push_back(static_cast<int>(s.Positions.size()));
    for (int k = 0; k < count; ++k)
      s.Positions.push_back(static_cast<int>(start + (2 * k + 1) * span / (2 * count)));
  }
  s.First.push_back(static_cast<int>(s.Positions.size()));
  return s;
}

}  // namespace

TImage ReducedImage(const TImage& image, int maxWidth, int maxHeight) {
  const int width = image.Width(), height = image.Height();
  const double scale = std::min({1.0, static_cast<double>(maxWidth) / width,
                                 static_cast<double>(maxHeight) / height});
  const int outWidth = ReducedSide(width, scale), outHeight = ReducedSide(height, scale);
  const TSamples columns = SamplePositions(outWidth, width);
  const TSamples rows = SamplePositions(outHeight, height);
  TImage out(outWidth, outHeight);
  for (int oy = 0; oy < outHeight; ++oy) {
    uint8_t* dst = out.Row(oy);
    for (int ox = 0; ox < outWidth; ++ox, dst += 3) {
      uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (int r = rows.First[oy]; r < rows.First[oy + 1]; ++r) {
        for (int c = columns.First[ox]; c < columns.First[ox + 1]; ++c, ++count) {
          const uint32_t color = image.PixelColor(columns.Positions[c], rows.Positions[r]);
          sum[0] += (color >> 16) & 0xff;  // blue
          sum[1] += (color >> 8) & 0xff;
          sum[2] += color & 0xff;
        }
      }
      for (int i = 0; i < 3; ++i) dst[i] = static_cast<uint8_t>((sum[i] + count / 2) / count);
    }
  }
  return out;
}

std::vector<uint8_t> JpegThumbnail(const TImage& image) {
  const TImage small = ReducedImage(image, kThumbnailMaxWidth, kThumbnailMaxHeight);
  TIOParams params;
  params.JpegQuality = kThumbnailQuality;
  TByteSink sink;
  kJpegCodec.Write(small, params, sink);
  return sink.TakeBytes();
}
