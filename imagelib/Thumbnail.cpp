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

int ReducedSide(int side, double scale) {
  return std::max(1, static_cast<int>(std::lround(side * scale)));
}

}  // namespace

TImage ReducedImage(const TImage& image, int maxWidth, int maxHeight) {
  const int width = image.Width(), height = image.Height();
  const double scale = std::min({1.0, static_cast<double>(maxWidth) / width,
                                 static_cast<double>(maxHeight) / height});
  const int outWidth = ReducedSide(width, scale), outHeight = ReducedSide(height, scale);
  TImage out(outWidth, outHeight);
  const bool bilevel = image.PixelFormat() == TPixelFormat::Bit1;

  // Column spans once; every output pixel covers at least one source column and row.
  std::vector<int> columnStart(static_cast<size_t>(outWidth) + 1);
  for (int x = 0; x <= outWidth; ++x)
    columnStart[static_cast<size_t>(x)] =
        static_cast<int>(static_cast<int64_t>(x) * width / outWidth);
  std::vector<uint64_t> sums(static_cast<size_t>(outWidth) * 3);
  for (int oy = 0; oy < outHeight; ++oy) {
    const int y0 = static_cast<int>(static_cast<int64_t>(oy) * height / outHeight);
    const int y1 = static_cast<int>(static_cast<int64_t>(oy + 1) * height / outHeight);
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = image.Row(y);
      for (int ox = 0; ox < outWidth; ++ox) {
        uint64_t* sum = &sums[static_cast<size_t>(ox) * 3];
        for (int x = columnStart[static_cast<size_t>(ox)];
             x < columnStart[static_cast<size_t>(ox) + 1]; ++x) {
          if (bilevel) {
            const uint64_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            sum[0] += v;
            sum[1] += v;
            sum[2] += v;
          } else {
            const uint8_t* p = row + static_cast<size_t>(x) * 3;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
          }
        }
      }
    }
    uint8_t* dst = out.Row(oy);
    for (int ox = 0; ox < outWidth; ++ox) {
      const uint64_t count = static_cast<uint64_t>(y1 - y0) *
                             static_cast<uint64_t>(columnStart[static_cast<size_t>(ox) + 1] -
                                                   columnStart[static_cast<size_t>(ox)]);
      for (int c = 0; c < 3; ++c)
        dst[ox * 3 + c] =
            static_cast<uint8_t>((sums[static_cast<size_t>(ox) * 3 + c] + count / 2) / count);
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
