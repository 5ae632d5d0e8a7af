#include "batch/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr double kSupport = 3.0;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) {
  if (std::fabs(x) >= kSupport) return 0.0;
  return Sinc(x) * Sinc(x / kSupport);
}

// Halves go to the even neighbour (the default rounding mode).
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

int32_t Mirror(int64_t j, int32_t n) {
  if (j < 0)
    j = -j;
  else if (j >= n)
    j = 2 * static_cast<int64_t>(n) - 1 - j;
  return static_cast<int32_t>(std::clamp<int64_t>(j, 0, n - 1));
}

// The taps of one pass: destination i reads Taps source positions from First[i] on, in a source
// that is padded by Pad mirrored positions on each side. Weights are zero beyond a pixel's own
// contributions, and Taps is a multiple of 8 so the dot products vectorise without a tail.
struct TWeightTable {
  int32_t Taps = 0;
  int32_t Pad = 0;
  std::vector<int32_t> First;    // into the padded source
  std::vector<int16_t> Weights;  // Taps per destination
  std::vector<int32_t> Divisor;  // per destination
};

TWeightTable MakeWeights(int32_t n, int32_t m) {
  const double s = (n == 1 || m == 1) ? static_cast<double>(m) / n
                                      : static_cast<double>(m - 1) / (n - 1);
  const bool enlarging = s >= 1.0;
  const double support = enlarging ? kSupport : kSupport / s;
  struct TRange {
    int64_t Low, High;
  };
  std::vector<TRange> ranges(m);
  int64_t span = 0, lowest = 0, highest = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double c = i / s;
    ranges[i] = {static_cast<int64_t>(std::floor(c - support)),
                 static_cast<int64_t>(std::ceil(c + support))};
    span = std::max(span, ranges[i].High - ranges[i].Low + 1);
    lowest = std::min(lowest, ranges[i].Low);
    highest = std::max(highest, ranges[i].High);
  }
  TWeightTable table;
  table.Taps = static_cast<int32_t>((span + 7) / 8 * 8);
  table.Pad = static_cast<int32_t>(std::max<int64_t>(-lowest, highest - (n - 1)) + table.Taps);
  table.First.resize(m);
  table.Weights.assign(static_cast<size_t>(m) * table.Taps, 0);
  table.Divisor.resize(m);
  for (int32_t i = 0; i < m; ++i) {
    const double c = i / s;
    int32_t sum = 0;
    int16_t* w = &table.Weights[static_cast<size_t>(i) * table.Taps];
    for (int64_t j = ranges[i].Low; j <= ranges[i].High; ++j) {
      const int32_t weight = enlarging ? RoundEven(Lanczos3(c - j) * 256.0)
                                       : RoundEven(Lanczos3((c - j) * s) * 256.0 * s);
      w[j - ranges[i].Low] = static_cast<int16_t>(weight);
      sum += weight;
    }
    table.First[i] = static_cast<int32_t>(ranges[i].Low + table.Pad);
    table.Divisor[i] = sum == 0 ? 256 : sum;
  }
  return table;
}

// The mirrored source index of every padded position.
std::vector<int32_t> PaddedIndex(int32_t n, int32_t pad) {
  std::vector<int32_t> index(static_cast<size_t>(n) + 2 * pad);
  for (size_t k = 0; k < index.size(); ++k) index[k] = Mirror(static_cast<int64_t>(k) - pad, n);
  return index;
}

// A truncating division that the vectoriser can run on whole rows: the quotient of two int32
// values in double precision is exact enough that truncating it gives the integer quotient.
inline uint8_t DivideClamp(int32_t sum, double divisor) {
  const double q = std::trunc(static_cast<double>(sum) / divisor);
  return static_cast<uint8_t>(std::clamp(q, 0.0, 255.0));
}

int32_t Dot(const int16_t* a, const int16_t* b, int32_t count) {
  int32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += static_cast<int32_t>(a[k]) * b[k];
  return sum;
}

// Rows: every row of a channels-wide image resampled to the table's destination count.
void ResampleRows(const uint8_t* src, size_t srcStride, int32_t srcWidth, int32_t rows,
                  int32_t channels, const TWeightTable& t, uint8_t* dst, size_t dstStride) {
  const std::vector<int32_t> index = PaddedIndex(srcWidth, t.Pad);
  const int32_t m = static_cast<int32_t>(t.First.size());
  const size_t padded = index.size();
  std::vector<int16_t> planes(padded * channels);
  std::vector<int32_t> sums(static_cast<size_t>(m));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = src + y * srcStride;
    for (int32_t ch = 0; ch < channels; ++ch) {
      int16_t* plane = &planes[ch * padded];
      for (size_t k = 0; k < padded; ++k) plane[k] = row[index[k] * channels + ch];
    }
    uint8_t* out = dst + y * dstStride;
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int16_t* plane = &planes[ch * padded];
      for (int32_t i = 0; i < m; ++i)
        sums[i] = Dot(&t.Weights[static_cast<size_t>(i) * t.Taps], plane + t.First[i], t.Taps);
      for (int32_t i = 0; i < m; ++i) out[i * channels + ch] = DivideClamp(sums[i], t.Divisor[i]);
    }
  }
}

// Columns: every destination row is a weighted sum of whole source rows.
void ResampleColumns(const uint8_t* src, size_t srcStride, int32_t srcHeight, size_t rowBytes,
                     const TWeightTable& t, uint8_t* dst, size_t dstStride) {
  const std::vector<int32_t> index = PaddedIndex(srcHeight, t.Pad);
  const int32_t m = static_cast<int32_t>(t.First.size());
  std::vector<int32_t> acc(rowBytes);
  for (int32_t i = 0; i < m; ++i) {
    std::fill(acc.begin(), acc.end(), 0);
    const int16_t* w = &t.Weights[static_cast<size_t>(i) * t.Taps];
    for (int32_t k = 0; k < t.Taps; ++k) {
      const int32_t weight = w[k];
      if (weight == 0) continue;
      const uint8_t* row = src + index[t.First[i] + k] * srcStride;
      int32_t* a = acc.data();
      for (size_t x = 0; x < rowBytes; ++x) a[x] += weight * row[x];
    }
    uint8_t* out = dst + i * dstStride;
    const double divisor = t.Divisor[i];
    for (size_t x = 0; x < rowBytes; ++x) out[x] = DivideClamp(acc[x], divisor);
  }
}

// One plane (colour bytes or alpha) through both passes.
void ResamplePlane(const uint8_t* src, size_t srcStride, int32_t w, int32_t h, int32_t channels,
                   int32_t newW, int32_t newH, uint8_t* dst, size_t dstStride) {
  const TWeightTable across = MakeWeights(w, newW);
  const TWeightTable down = MakeWeights(h, newH);
  const size_t workStride = static_cast<size_t>(newW) * channels;
  std::vector<uint8_t> work(workStride * h);
  ResampleRows(src, srcStride, w, h, channels, across, work.data(), workStride);
  ResampleColumns(work.data(), workStride, h, workStride, down, dst, dstStride);
}

int32_t Magnitude(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

}  // namespace

std::optional<TImageSize> ResizeSize(int32_t width, int32_t height, int32_t fieldWidth,
                                     int32_t fieldHeight) {
  if (fieldWidth <= 0 && fieldHeight <= 0) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width < height) std::swap(fieldWidth, fieldHeight);
  int64_t newWidth = 0;
  if (fieldWidth > 0)
    newWidth = fieldWidth;
  else if (fieldWidth == 0 || fieldWidth == -1)
    newWidth = static_cast<int64_t>(Magnitude(fieldHeight)) * width / height;
  else
    newWidth = Magnitude(fieldWidth);
  newWidth = std::max<int64_t>(newWidth, 1);
  int64_t newHeight = 0;
  if (fieldHeight > 0)
    newHeight = fieldHeight;
  else if (fieldHeight == 0 || fieldHeight == -1)
    newHeight = newWidth * height / width;
  else
    newHeight = Magnitude(fieldHeight);
  newHeight = std::max<int64_t>(newHeight, 1);
  return TImageSize{static_cast<int32_t>(std::min<int64_t>(newWidth, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(newHeight, INT32_MAX))};
}

TImage ResampleLanczos3(const TImage& source, int32_t width, int32_t height) {
  TImage src24;
  const TImage* src = &source;
  if (source.PixelFormat() != TPixelFormat::Rgb24) {
    src24 = source;
    src24.ConvertTo24Bit();
    src = &src24;
  }
  TImage result(width, height);
  ResamplePlane(src->Row(0), src->Stride(), src->Width(), src->Height(), 3, width, height,
                result.Row(0), result.Stride());
  if (src->HasAlpha()) {
    result.AddAlpha(255);
    ResamplePlane(src->AlphaRow(0), src->Width(), src->Width(), src->Height(), 1, width, height,
                  result.AlphaRow(0), width);
  }
  return result;
}

void SharpenImage(TImage& image) {
  image.ConvertTo24Bit();
  const int32_t w = image.Width(), h = image.Height();
  if (w == 0 || h == 0) return;
  const TImage original = image;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  std::vector<int32_t> columns(rowBytes);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y0 = std::max(0, y - 2), y1 = std::min(h - 1, y + 2);
    std::fill(columns.begin(), columns.end(), 0);
    for (int32_t r = y0; r <= y1; ++r) {
      if (r == y) continue;
      const uint8_t* row = original.Row(r);
      for (size_t k = 0; k < rowBytes; ++k) columns[k] += row[k];
    }
    const int32_t rowCount = y1 - y0;  // without row y
    const uint8_t* in = original.Row(y);
    uint8_t* out = image.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = std::max(0, x - 2), x1 = std::min(w - 1, x + 2) - 1;
      const int32_t count = (x1 - x0 + 1) * rowCount;
      // A one-pixel-wide or one-row image has no neighbourhood: its pixels stay.
      if (count <= 0) continue;
      for (int32_t ch = 0; ch < 3; ++ch) {
        int32_t sum = 0;
        for (int32_t c = x0; c <= x1; ++c) sum += columns[c * 3 + ch];
        const int32_t v = in[x * 3 + ch];
        const int32_t mean = sum / count;
        // v + (v - m) / 2 with halves to even: twice it is 3v - m.
        const int32_t twice = 3 * v - mean;
        int32_t value = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);  // floor
        if ((twice & 1) && (value & 1)) ++value;
        out[x * 3 + ch] = static_cast<uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
}

bool ResizeResult(TImage& image, int32_t fieldWidth, int32_t fieldHeight) {
  const auto size = ResizeSize(image.Width(), image.Height(), fieldWidth, fieldHeight);
  if (!size) return false;
  CheckImageSize(size->Width, size->Height);
  image = ResampleLanczos3(image, size->Width, size->Height);
  SharpenImage(image);
  return true;
}
