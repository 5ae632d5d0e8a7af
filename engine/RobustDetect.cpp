// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding the robust code again with neither the original nor the settings. The photo is
// reduced to a greyscale working copy (at most 768 pixels on the shorter side) and high-passed
// in units of its local activity. The tile is a quarter of the photo's shorter side, whatever
// size the photo was shared at, so its period is nearly known: the copy is folded modulo each
// period a photo shared whole or cropped can show (and any whose harmonics stand out in the row
// and column sums), and the fold is correlated with the pilot, which gives the tile's shift.
// The best scales are refined, each axis on its own, and the chips of the fold then give soft
// values for the Viterbi decoder.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/Fft.h"
#include "engine/ParallelRows.h"
#include "engine/RobustCode.h"
#include "engine/RobustLayout.h"
#include "engine/RobustMark.h"

namespace {

// The working copy's shorter side; smaller photos are used as they are.
constexpr int kWorkShort = 768;
// A long panorama is cut to this many working pixels around its middle: the mark repeats, so
// the middle holds it as well as the whole.
constexpr int64_t kMaxWorkPixels = 3'000'000;
// Too small a photo holds too few tiles to find a period in.
constexpr int kMinDetectShort = 128;
// Bins per period in the fold: four per chip.
constexpr int kFoldBins = 128;
constexpr int kBinsPerChip = kFoldBins / kChipsPerSide;
// Harmonics of the period summed when looking for it: up to the chips' own frequency.
constexpr int kHarmonics = 16;
// Periods the harmonics are looked for at, as fractions of the working copy's shorter side:
// from the tile of a photo cropped to half its shorter side down to a third of the tile.
constexpr double kLongestPeriod = 2.0 / kTilesAcross;
constexpr double kShortestPeriod = 0.33 / kTilesAcross;
constexpr int kPeriodCandidates = 2;
// The period of a photo shared whole (the tile's side is rounded down), then the coarse scan:
// periods from the tile's share of the shorter side (a little less, for the rounding of the
// tile and of a resize), first to that after a crop of 5 %, then of 20 %, in steps of 0.4 %,
// on a fold of 64 bins a period.
constexpr double kWholeRatio = 0.999 / kTilesAcross;
constexpr double kNearestRatio = 0.984 / kTilesAcross;
constexpr double kNearCropRatio = 1.054 / kTilesAcross;
constexpr double kFarthestRatio = 1.25 / kTilesAcross;
constexpr double kCoarseStep = 0.004;
constexpr double kFineStep = 0.001;
constexpr int kCoarseBins = 64;
constexpr size_t kNearCandidates = 2, kFarCandidates = 2;

// A plane of floats, allocated without clearing: every pass writes all of it before reading,
// and a cleared buffer of megabytes costs as much as the pass itself.
struct TPlane {
  int Width = 0, Height = 0;
  std::unique_ptr<float[]> Values;
  TPlane() = default;
  TPlane(int width, int height)
      : Width(width), Height(height), Values(std::make_unique_for_overwrite<float[]>(static_cast<size_t>(width) * height)) {}
  float* Row(int y) { return Values.get() + static_cast<size_t>(y) * Width; }
  const float* Row(int y) const { return Values.get() + static_cast<size_t>(y) * Width; }
};

// Which working pixel each source pixel along one axis falls into: boxes of whole source
// pixels, as even as the sizes allow.
struct TAxisMap {
  int First = 0;  // first source pixel used
  std::vector<int> Start;  // source pixel where each working pixel begins; one past the end last
};

TAxisMap AxisMap(int first, int used, int out) {
  TAxisMap map;
  map.First = first;
  map.Start.resize(out + 1);
  for (int i = 0; i <= out; ++i)
    map.Start[i] = first + static_cast<int>((int64_t{i} * used + out - 1) / out);
  return map;
}

// The brightness, reduced by box averaging so the shorter side is at most kWorkShort.
TPlane WorkingLuminance(const TImage& image) {
  const int width = image.Width(), height = image.Height();
  const double scale = std::min(1.0, static_cast<double>(kWorkShort) / std::min(width, height));
  int outW = std::max(1, static_cast<int>(std::lround(width * scale)));
  int outH = std::max(1, static_cast<int>(std::lround(height * scale)));
  int usedW = width, usedH = height;
  if (int64_t{outW} * outH > kMaxWorkPixels) {
    if (outW >= outH) {
      outW = static_cast<int>(kMaxWorkPixels / outH);
      usedW = std::min(width, static_cast<int>(std::lround(outW / scale)));
    } else {
      outH = static_cast<int>(kMaxWorkPixels / outW);
      usedH = std::min(height, static_cast<int>(std::lround(outH / scale)));
    }
  }
  const TAxisMap columns = AxisMap((width - usedW) / 2, usedW, outW);
  const TAxisMap rows = AxisMap((height - usedH) / 2, usedH, outH);
  TPlane plane(outW, outH);
  if (image.PixelFormat() == TPixelFormat::Bit1) {
    for (int i = 0; i < outH; ++i)
      for (int j = 0; j < outW; ++j) {
        uint32_t white = 0;
        for (int y = rows.Start[i]; y < rows.Start[i + 1]; ++y)
          for (int x = columns.Start[j]; x < columns.Start[j + 1]; ++x) white += (image.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
        plane.Row(i)[j] = 255.0f * static_cast<float>(white) /
                          static_cast<float>((rows.Start[i + 1] - rows.Start[i]) * (columns.Start[j + 1] - columns.Start[j]));
      }
    return plane;
  }
  // The mean of blue, green and red carries the mark as fully as the luminance and needs no
  // weights: the rows of a box are summed byte by byte (vector code), then each box's bytes.
  // In a box four pixels high or wide or more every other row or pixel is enough: the mark is
  // far coarser than the box.
  const int rowStep = rows.Start[1] - rows.Start[0] >= 4 ? 2 : 1;
  const int columnStep = columns.Start[1] - columns.Start[0] >= 4 ? 2 : 1;
  ParallelRows(outH, 32, [&](int first, int end) {
    std::vector<uint16_t> sums(3 * static_cast<size_t>(usedW));
    for (int i = first; i < end; ++i) {
      std::fill(sums.begin(), sums.end(), 0);
      int taken = 0;
      for (int y = rows.Start[i]; y < rows.Start[i + 1]; y += rowStep, ++taken) {
        const uint8_t* row = image.Row(y) + 3 * static_cast<size_t>(columns.First);
        uint16_t* sum = sums.data();
        for (int k = 0; k < 3 * usedW; ++k) sum[k] = static_cast<uint16_t>(sum[k] + row[k]);
      }
      float* out = plane.Row(i);
      for (int j = 0; j < outW; ++j) {
        uint32_t total = 0;
        int pixels = 0;
        for (int x = columns.Start[j] - columns.First; x < columns.Start[j + 1] - columns.First; x += columnStep, ++pixels)
          total += uint32_t{sums[3 * x]} + sums[3 * x + 1] + sums[3 * x + 2];
        out[j] = static_cast<float>(total) / static_cast<float>(3 * taken * pixels);
      }
    }
  });
  return plane;
}

int OddWidth(double w) { return 2 * std::max(0, static_cast<int>(std::lround((w - 1) / 2))) + 1; }

// What is left of the brightness after taking away the photo's own content at the chips'
// scale and above (a box mean a chip and a half wide), in units of the local activity and
// clipped, so that edges and busy texture do not outweigh the rest.
//
// The box mean runs down the columns with running sums a row at a time (vector code), then
// along each row, in fixed point (1/256 of a level), where running sums are exact and a step
// along a row is one integer addition. The residual replaces the brightness row by row; the
// rows the column sums still have to take out are kept aside.
TPlane Residual(TPlane plane) {
  const double chip = std::min(plane.Width, plane.Height) / static_cast<double>(kTilesAcross * kChipsPerSide);
  const int width = OddWidth(chip * 1.5), half = width / 2;
  const int w = plane.Width, h = plane.Height;
  std::vector<int32_t> sums(w, 0), padded(w + 2 * half + 1);
  std::vector<float> kept(static_cast<size_t>(half + 1) * w), box(w);
  int done = 0;  // rows already replaced
  auto original = [&](int y) -> const float* {
    y = std::clamp(y, 0, h - 1);
    return y < done ? kept.data() + static_cast<size_t>(y % (half + 1)) * w : plane.Row(y);
  };
  auto add = [&](const float* r, int32_t sign) {
    for (int x = 0; x < w; ++x) sums[x] += sign * static_cast<int32_t>(r[x] * 256.0f);
  };
  for (int y = -half; y <= half; ++y) add(original(y), 1);
  const float scale = 1.0f / (256.0f * static_cast<float>(width) * static_cast<float>(width));
  for (int y = 0; y < h; ++y) {
    std::fill(padded.begin(), padded.begin() + half, sums[0]);
    std::copy(sums.begin(), sums.end(), padded.begin() + half);
    std::fill(padded.begin() + half + w, padded.end(), sums[w - 1]);
    int32_t along = 0;
    for (int x = 0; x < width; ++x) along += padded[x];
    for (int x = 0; x < w; ++x) {
      box[x] = static_cast<float>(along) * scale;
      along += padded[x + width] - padded[x];
    }
    float* row = plane.Row(y);
    std::copy(row, row + w, kept.data() + static_cast<size_t>(y % (half + 1)) * w);
    done = y + 1;
    for (int x = 0; x < w; ++x) row[x] -= box[x];
    if (y + 1 < h) {
      add(original(y + half + 1), 1);
      add(original(y - half), -1);
    }
  }
  // Local activity over blocks of 16 pixels.
  constexpr int kBlock = 16;
  constexpr float kFloor = 0.5f, kClip = 3.0f;
  const int blocks = (w + kBlock - 1) / kBlock;
  std::vector<float> scales(blocks);
  for (int by = 0; by < h; by += kBlock) {
    const int ey = std::min(by + kBlock, h);
    for (int bx = 0; bx < blocks; ++bx) {
      const int x0 = bx * kBlock, x1 = std::min(x0 + kBlock, w);
      float squares = 0;
      for (int y = by; y < ey; ++y) {
        const float* r = plane.Row(y);
        for (int x = x0; x < x1; ++x) squares += r[x] * r[x];
      }
      scales[bx] = 1 / std::max(kFloor, std::sqrt(squares / static_cast<float>((ey - by) * (x1 - x0))));
    }
    for (int y = by; y < ey; ++y) {
      float* r = plane.Row(y);
      for (int bx = 0; bx < blocks; ++bx) {
        const int x0 = bx * kBlock, x1 = std::min(x0 + kBlock, w);
        const float s = scales[bx];
        for (int x = x0; x < x1; ++x) r[x] = std::clamp(r[x] * s, -kClip, kClip);
      }
    }
  }
  return plane;
}

// The whitened power spectrum of one projection (row or column sums), zero-padded to four
// times its length, so that harmonics can be read between the natural bins.
struct TSpectrum {
  size_t Size = 0;   // transform length
  std::vector<double> Power;  // whitened, bins 0 .. Size/2
};

TSpectrum WhitenedSpectrum(const std::vector<double>& values) {
  TSpectrum spectrum;
  const size_t length = values.size();
  spectrum.Size = NextPowerOfTwo(4 * length);
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(length);
  std::vector<TComplex> data(spectrum.Size);
  for (size_t i = 0; i < length; ++i) data[i] = values[i] - mean;
  TFftPlan(spectrum.Size).Transform(data.data(), false);
  const size_t bins = spectrum.Size / 2 + 1;
  std::vector<double> power(bins);
  for (size_t k = 0; k < bins; ++k) power[k] = std::norm(data[k]);
  // The background around each bin: the mean over eight natural bins each side.
  const double padding = static_cast<double>(spectrum.Size) / static_cast<double>(length);
  const int reach = static_cast<int>(std::lround(8 * padding));
  std::vector<double> prefix(bins + 1, 0);
  for (size_t k = 0; k < bins; ++k) prefix[k + 1] = prefix[k] + power[k];
  spectrum.Power.assign(bins, 0);
  for (size_t k = static_cast<size_t>(2 * padding); k < bins; ++k) {
    const size_t lo = k > static_cast<size_t>(reach) ? k - reach : 0, hi = std::min(bins, k + reach + 1);
    const double background = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    spectrum.Power[k] = background > 0 ? power[k] / background : 0;
  }
  // A JPEG's 8-pixel block grid leaves lines at multiples of 1/8 that are not ours.
  for (int j = 1; j <= 4; ++j) {
    const double centre = static_cast<double>(spectrum.Size) * j / 8;
    for (double k = centre - 2 * padding; k <= centre + 2 * padding; ++k)
      if (k >= 0 && k < static_cast<double>(bins)) spectrum.Power[static_cast<size_t>(k)] = 0;
  }
  return spectrum;
}

// How strongly a period's harmonics stand out in a spectrum.
double HarmonicScore(const TSpectrum& spectrum, double period) {
  constexpr double kCap = 12;
  double score = 0;
  for (int m = 1; m <= kHarmonics; ++m) {
    const double bin = m * static_cast<double>(spectrum.Size) / period;
    const auto centre = static_cast<size_t>(std::lround(bin));
    if (centre + 1 >= spectrum.Power.size()) break;
    score += std::min(kCap, std::max({spectrum.Power[centre - 1], spectrum.Power[centre], spectrum.Power[centre + 1]}));
  }
  return score;
}

// The likeliest tile periods in working pixels, best first.
std::vector<double> PeriodCandidates(const TPlane& residual) {
  std::vector<double> columns(residual.Width, 0), rows(residual.Height, 0);
  for (int y = 0; y < residual.Height; ++y) {
    const float* r = residual.Row(y);
    for (int x = 0; x < residual.Width; ++x) {
      columns[x] += r[x];
      rows[y] += r[x];
    }
  }
  const TSpectrum across = WhitenedSpectrum(columns), down = WhitenedSpectrum(rows);
  const double shortSide = std::min(residual.Width, residual.Height);
  const double longest = shortSide * kLongestPeriod, shortest = shortSide * kShortestPeriod;
  constexpr double kStep = 1.001;
  std::vector<std::pair<double, double>> scores;  // period, score
  for (double p = shortest; p <= longest; p *= kStep)
    scores.emplace_back(p, HarmonicScore(across, p) + HarmonicScore(down, p));
  std::vector<std::pair<double, double>> peaks;
  for (size_t i = 0; i < scores.size(); ++i) {
    bool peak = true;
    for (size_t j = i > 20 ? i - 20 : 0; j < std::min(scores.size(), i + 21) && peak; ++j)
      if (scores[j].second > scores[i].second) peak = false;
    if (peak) peaks.push_back(scores[i]);
  }
  std::sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<double> periods;
  for (size_t i = 0; i < peaks.size() && periods.size() < kPeriodCandidates; ++i) periods.push_back(peaks[i].first);
  return periods;
}

// The pilot pattern at a fold's resolution, transformed and conjugated, for correlating.
const std::vector<TComplex>& PilotSpectrum(int bins) {
  auto make = [](int n) {
    std::vector<TComplex> pilot(static_cast<size_t>(n) * n);
    const TTileLayout& layout = TileLayout();
    const int perChip = n / kChipsPerSide;
    for (int qy = 0; qy < n; ++qy)
      for (int qx = 0; qx < n; ++qx)
        pilot[static_cast<size_t>(qy) * n + qx] = layout.Pilot[(qy / perChip) * kChipsPerSide + qx / perChip];
    Fft2D(pilot, n, n, false);
    for (TComplex& c : pilot) c = std::conj(c);
    return pilot;
  };
  static const std::vector<TComplex> coarse = make(kCoarseBins), fine = make(kFoldBins);
  return bins == kCoarseBins ? coarse : fine;
}

// The bin of each position along an axis for a period, and how many positions each bin holds.
std::vector<int> Bins(int length, double period, int bins, std::vector<int>& counts) {
  if (!std::isfinite(period) || period < 1) period = std::max(1, length);
  std::vector<int> result(length);
  counts.assign(bins, 0);
  for (int i = 0; i < length; ++i) {
    const double phase = (i + 0.5) / period;
    const int bin = std::min(bins - 1, static_cast<int>((phase - std::floor(phase)) * bins));
    result[i] = bin;
    ++counts[bin];
  }
  return result;
}

// The residual's rows folded modulo a vertical period: bins rows of Width sums, each the sum of
// the rows that fall into that bin (whole rows added at a time, in vector code).
struct TRowFold {
  int Bins = 0;
  double PeriodY = 0;
  std::vector<int> Counts;
  std::vector<float> Sums;
};

TRowFold FoldRows(const TPlane& residual, double periodY, int bins) {
  TRowFold fold;
  fold.Bins = bins;
  fold.PeriodY = periodY;
  const std::vector<int> binOf = Bins(residual.Height, periodY, bins, fold.Counts);
  fold.Sums.assign(static_cast<size_t>(bins) * residual.Width, 0);
  for (int y = 0; y < residual.Height; ++y) {
    const float* r = residual.Row(y);
    float* sums = fold.Sums.data() + static_cast<size_t>(binOf[y]) * residual.Width;
    for (int x = 0; x < residual.Width; ++x) sums[x] += r[x];
  }
  return fold;
}

// Circular cross-correlation of a bins × bins fold with a transformed, conjugated template.
std::vector<double> Correlate(const std::vector<double>& fold, int bins, const std::vector<TComplex>& templ) {
  std::vector<TComplex> spectrum(fold.begin(), fold.end());
  Fft2D(spectrum, bins, bins, false);
  for (size_t i = 0; i < spectrum.size(); ++i) {
    const TComplex s = spectrum[i], t = templ[i];
    spectrum[i] = {s.real() * t.real() - s.imag() * t.imag(), s.real() * t.imag() + s.imag() * t.real()};
  }
  Fft2D(spectrum, bins, bins, true);
  std::vector<double> result(spectrum.size());
  for (size_t i = 0; i < spectrum.size(); ++i) result[i] = spectrum[i].real();
  return result;
}

// How far a correlation's value at a shift stands above the rest, away from the shift by more
// than two chips, in units of the rest's spread.
double PeakScore(const std::vector<double>& correlation, int bins, int shiftX, int shiftY) {
  const int guard = 2 * bins / kChipsPerSide;
  double sum = 0, squares = 0;
  int n = 0;
  for (int qy = 0; qy < bins; ++qy) {
    const int dy = std::abs(qy - shiftY);
    const bool nearY = std::min(dy, bins - dy) <= guard;
    for (int qx = 0; qx < bins; ++qx) {
      const int dx = std::abs(qx - shiftX);
      if (nearY && std::min(dx, bins - dx) <= guard) continue;
      const double v = correlation[static_cast<size_t>(qy) * bins + qx];
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  const double mean = sum / n, spread = std::sqrt(std::max(squares / n - mean * mean, 1e-30));
  const double score = (correlation[static_cast<size_t>(shiftY) * bins + shiftX] - mean) / spread;
  // Scores are sorted and compared: nothing that is not a number may come out.
  return std::isfinite(score) ? score : 0;
}

// One tile's worth of averaged residual at a period, and where the pilot lies in it.
struct TAlignment {
  int Bins = 0;
  double PeriodX = 0, PeriodY = 0;
  int ShiftX = 0, ShiftY = 0;  // bins
  double SubX = 0, SubY = 0;   // the peak's position between bins, -0.5 to 0.5
  double Score = 0;            // the pilot's peak over the correlation's spread
  std::vector<double> Fold;    // Bins × Bins
};

// The fold finished along x at a horizontal period, and the pilot found in it.
TAlignment Fold(const TRowFold& rowFold, int width, double periodX) {
  const int bins = rowFold.Bins;
  TAlignment a;
  a.Bins = bins;
  a.PeriodX = periodX;
  a.PeriodY = rowFold.PeriodY;
  std::vector<int> countsX;
  const std::vector<int> binOf = Bins(width, periodX, bins, countsX);
  a.Fold.assign(static_cast<size_t>(bins) * bins, 0);
  for (int qy = 0; qy < bins; ++qy) {
    const float* sums = rowFold.Sums.data() + static_cast<size_t>(qy) * width;
    double* dst = a.Fold.data() + static_cast<size_t>(qy) * bins;
    for (int x = 0; x < width; ++x) dst[binOf[x]] += sums[x];
  }
  for (int qy = 0; qy < bins; ++qy)
    for (int qx = 0; qx < bins; ++qx) {
      const int n = rowFold.Counts[qy] * countsX[qx];
      double& v = a.Fold[static_cast<size_t>(qy) * bins + qx];
      v = n > 0 ? v / n : 0;
    }
  return a;
}

// Where the pilot's correlation peaks in an alignment's fold, how far it stands out, and where
// between bins the peak lies.
void Locate(TAlignment& a, const std::vector<double>& correlation) {
  const int bins = a.Bins;
  const size_t best = static_cast<size_t>(std::max_element(correlation.begin(), correlation.end()) - correlation.begin());
  a.ShiftY = static_cast<int>(best / bins);
  a.ShiftX = static_cast<int>(best % bins);
  a.Score = PeakScore(correlation, bins, a.ShiftX, a.ShiftY);
  auto at = [&](int qx, int qy) {
    return correlation[static_cast<size_t>((qy + bins) % bins) * bins + (qx + bins) % bins];
  };
  auto vertex = [](double left, double centre, double right) {
    const double curve = left - 2 * centre + right;
    return curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
  };
  a.SubX = vertex(at(a.ShiftX - 1, a.ShiftY), at(a.ShiftX, a.ShiftY), at(a.ShiftX + 1, a.ShiftY));
  a.SubY = vertex(at(a.ShiftX, a.ShiftY - 1), at(a.ShiftX, a.ShiftY), at(a.ShiftX, a.ShiftY + 1));
}

// Finds the pilot in a list of folds of one size, two at a time: one fold as the real part and
// the other as the imaginary part of one transform, whose correlation with the (real) pilot
// then holds the first fold's correlation in its real part and the second's in its imaginary
// part. Half the transforms for the same answers.
void LocatePilot(const std::vector<TAlignment*>& alignments) {
  for (size_t i = 0; i < alignments.size(); i += 2) {
    TAlignment& a = *alignments[i];
    const int bins = a.Bins;
    const size_t n = static_cast<size_t>(bins) * bins;
    TAlignment* b = i + 1 < alignments.size() ? alignments[i + 1] : nullptr;
    std::vector<TComplex> spectrum(n);
    for (size_t k = 0; k < n; ++k) spectrum[k] = {a.Fold[k], b ? b->Fold[k] : 0.0};
    Fft2D(spectrum, bins, bins, false);
    const std::vector<TComplex>& pilot = PilotSpectrum(bins);
    for (size_t k = 0; k < n; ++k) {
      const TComplex f = spectrum[k], t = pilot[k];
      spectrum[k] = {f.real() * t.real() - f.imag() * t.imag(), f.real() * t.imag() + f.imag() * t.real()};
    }
    Fft2D(spectrum, bins, bins, true);
    std::vector<double> correlation(n);
    for (size_t k = 0; k < n; ++k) correlation[k] = spectrum[k].real();
    Locate(a, correlation);
    if (b) {
      for (size_t k = 0; k < n; ++k) correlation[k] = spectrum[k].imag();
      Locate(*b, correlation);
    }
  }
}

TAlignment Align(const TRowFold& rowFold, int width, double periodX) {
  TAlignment a = Fold(rowFold, width, periodX);
  LocatePilot({&a});
  return a;
}

TAlignment FoldAt(const TPlane& residual, double period, int bins) {
  return Fold(FoldRows(residual, period, bins), residual.Width, period);
}

// The plane the scale is searched on: the residual at half resolution where chips stay at
// least three pixels wide there, else the residual itself.
struct TSearchPlane {
  const TPlane* Full = nullptr;
  TPlane Half;       // when halved
  double Scale = 1;  // its pixels per residual pixel
  const TPlane& Plane() const { return Half.Values ? Half : *Full; }
};

TPlane Halved(const TPlane& residual) {
  TPlane half(residual.Width / 2, residual.Height / 2);
  for (int y = 0; y < half.Height; ++y) {
    const float* a = residual.Row(2 * y);
    const float* b = residual.Row(2 * y + 1);
    float* out = half.Row(y);
    for (int x = 0; x < half.Width; ++x) out[x] = 0.25f * (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]);
  }
  return half;
}

TSearchPlane SearchPlane(const TPlane& residual) {
  constexpr int kHalvedFrom = 3 * 2 * kTilesAcross * kChipsPerSide;
  if (std::min(residual.Width, residual.Height) < kHalvedFrom) return {&residual, TPlane(), 1};
  return {&residual, Halved(residual), 0.5};
}

// The best few of some periods, each scored by the pilot's correlation on the search plane, at
// least two steps apart.
std::vector<double> BestPeriods(const TSearchPlane& search, const std::vector<double>& periods, size_t count) {
  std::vector<std::pair<double, double>> scored;  // score, period
  for (size_t i = 0; i < periods.size(); i += 2) {
    TAlignment a = FoldAt(search.Plane(), periods[i] * search.Scale, kCoarseBins), b;
    const bool pair = i + 1 < periods.size();
    if (pair) b = FoldAt(search.Plane(), periods[i + 1] * search.Scale, kCoarseBins);
    LocatePilot(pair ? std::vector<TAlignment*>{&a, &b} : std::vector<TAlignment*>{&a});
    scored.emplace_back(a.Score, periods[i]);
    if (pair) scored.emplace_back(b.Score, periods[i + 1]);
  }
  std::sort(scored.begin(), scored.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<double> best;
  for (const auto& candidate : scored) {
    if (best.size() == count) break;
    const double p = candidate.second;
    if (std::all_of(best.begin(), best.end(), [p](double b) { return std::abs(b / p - 1) > 2 * kCoarseStep; }))
      best.push_back(p);
  }
  return best;
}

// Periods in steps of kCoarseStep from one fraction of the shorter side to another.
std::vector<double> PeriodRange(const TPlane& residual, double from, double to) {
  const double shortSide = std::min(residual.Width, residual.Height);
  std::vector<double> periods;
  for (double ratio = from; ratio <= to; ratio *= 1 + kCoarseStep) periods.push_back(ratio * shortSide);
  return periods;
}

// The best alignment near a period: the scale searched on the search plane, one scale for both
// axes first (over half the coarse step each side), then each axis on its own; then the fold
// of the residual at the best scale.
TAlignment AlignNear(const TPlane& residual, const TSearchPlane& search, double period) {
  std::vector<TAlignment> tries;
  for (int k = -3; k <= 3; k += 2)
    tries.push_back(FoldAt(search.Plane(), period * search.Scale * (1 + kFineStep / 2 * k), kCoarseBins));
  std::vector<TAlignment*> list;
  for (TAlignment& a : tries) list.push_back(&a);
  LocatePilot(list);
  // The first one counts whatever its score: on a flat photo every score is nothing, and the
  // fold below still needs a period.
  TAlignment best = std::move(*std::max_element(tries.begin(), tries.end(),
                                                [](const TAlignment& a, const TAlignment& b) { return a.Score < b.Score; }));
  const double px = best.PeriodX, py = best.PeriodY;
  tries.clear();
  for (int ky = -1; ky <= 1; ++ky) {
    const TRowFold rowFold = FoldRows(search.Plane(), py * (1 + kFineStep / 2 * ky), kCoarseBins);
    for (int kx = -1; kx <= 1; ++kx)
      if (kx != 0 || ky != 0) tries.push_back(Fold(rowFold, search.Plane().Width, px * (1 + kFineStep / 2 * kx)));
  }
  list.clear();
  for (TAlignment& a : tries) list.push_back(&a);
  LocatePilot(list);
  for (TAlignment& a : tries)
    if (a.Score > best.Score) best = std::move(a);
  return Align(FoldRows(residual, best.PeriodY / search.Scale, kFoldBins), residual.Width, best.PeriodX / search.Scale);
}

// The mean residual of each chip, weighted towards its middle, with the tile starting at bin
// (shiftX, shiftY) of the fold; a fractional shift reads between bins.
std::array<double, kChips> ChipValues(const std::vector<double>& fold, double shiftX, double shiftY) {
  // Weights of the bins from the chip's start for a shift's fraction: the weights 1/2, 1, 1, 1/2
  // of a whole-bin start, moved by the fraction.
  auto weights = [](double fraction) {
    std::array<double, kBinsPerChip + 1> w{0.5, 1, 1, 0.5, 0};
    std::array<double, kBinsPerChip + 1> moved{};
    for (int i = 0; i <= kBinsPerChip; ++i) moved[i] = (1 - fraction) * w[i] + fraction * (i > 0 ? w[i - 1] : 0);
    return moved;
  };
  const int startX = static_cast<int>(std::floor(shiftX)), startY = static_cast<int>(std::floor(shiftY));
  const auto wx = weights(shiftX - startX), wy = weights(shiftY - startY);
  std::array<double, kChips> chips{};
  for (int cy = 0; cy < kChipsPerSide; ++cy)
    for (int cx = 0; cx < kChipsPerSide; ++cx) {
      double value = 0;
      for (int i = 0; i <= kBinsPerChip; ++i)
        for (int j = 0; j <= kBinsPerChip; ++j) {
          const int qy = ((cy * kBinsPerChip + i + startY) % kFoldBins + kFoldBins) % kFoldBins;
          const int qx = ((cx * kBinsPerChip + j + startX) % kFoldBins + kFoldBins) % kFoldBins;
          value += wy[i] * wx[j] * fold[static_cast<size_t>(qy) * kFoldBins + qx];
        }
      chips[cy * kChipsPerSide + cx] = value;
    }
  return chips;
}

// Soft values of the coded bits: each data chip unscrambled, summed per bit.
std::vector<double> SoftBits(const std::array<double, kChips>& chips) {
  const TTileLayout& layout = TileLayout();
  std::vector<double> soft(kRobustCodedBits, 0);
  for (int j = 0; j < kChips; ++j)
    if (layout.Bit[j] >= 0) soft[layout.Bit[j]] += chips[j] * layout.Spread[j];
  return soft;
}

// The whole tile as decoded, pilot and data, against the fold: the confidence once the code is
// known, with six times the pilot's energy behind it.
double WholeTileScore(const TAlignment& a, const std::string& code) {
  const std::array<int8_t, kChips> signs = ChipSigns(EncodeRobustCode(code));
  std::vector<TComplex> templ(static_cast<size_t>(kFoldBins) * kFoldBins);
  for (int qy = 0; qy < kFoldBins; ++qy)
    for (int qx = 0; qx < kFoldBins; ++qx)
      templ[static_cast<size_t>(qy) * kFoldBins + qx] = signs[(qy / kBinsPerChip) * kChipsPerSide + qx / kBinsPerChip];
  Fft2D(templ, kFoldBins, kFoldBins, false);
  for (TComplex& c : templ) c = std::conj(c);
  return PeakScore(Correlate(a.Fold, kFoldBins, templ), kFoldBins, a.ShiftX, a.ShiftY);
}

// Aligns the tile near a period and decodes it; the pilot's score goes into the detection's
// confidence, a code that checks out into its code.
bool TryPeriod(const TPlane& residual, const TSearchPlane& search, double period, TRobustDetection& detection) {
  const TAlignment a = AlignNear(residual, search, period);
  detection.Confidence = std::max(detection.Confidence, a.Score);
  std::optional<std::string> code = DecodeRobustCode(SoftBits(ChipValues(a.Fold, a.ShiftX + a.SubX, a.ShiftY + a.SubY)));
  // Near the noise the peak may sit a bin off the tile's true start.
  for (int k = 0; k < 9 && !code; ++k)
    if (k != 4) code = DecodeRobustCode(SoftBits(ChipValues(a.Fold, a.ShiftX + k % 3 - 1, a.ShiftY + k / 3 - 1)));
  if (!code) return false;
  const double whole = WholeTileScore(a, *code);
  if (whole <= kRobustThreshold) return false;
  detection.Code = code;
  detection.Confidence = whole;
  return true;
}

}  // namespace

TRobustDetection DetectRobustCode(const TImage& image) {
  TRobustDetection detection;
  if (image.IsEmpty() || std::min(image.Width(), image.Height()) < kMinDetectShort) return detection;
  TPlane luma = WorkingLuminance(image);
  const TPlane residual = Residual(std::move(luma));
  const TSearchPlane search = SearchPlane(residual);
  // A photo shared whole first, then cropped a little, then crops up to a fifth of the shorter
  // side and periods whose harmonics stand out.
  const double shortSide = std::min(residual.Width, residual.Height);
  if (TryPeriod(residual, search, kWholeRatio * shortSide, detection)) return detection;
  for (double period : BestPeriods(search, PeriodRange(residual, kNearestRatio, kNearCropRatio), kNearCandidates)) {
    if (TryPeriod(residual, search, period, detection)) return detection;
  }
  std::vector<double> periods = PeriodRange(residual, kNearCropRatio * (1 + kCoarseStep), kFarthestRatio);
  for (double p : PeriodCandidates(residual))
    if (p < kNearestRatio * shortSide || p > kFarthestRatio * shortSide) periods.push_back(p);
  for (double period : BestPeriods(search, periods, kFarCandidates)) {
    if (TryPeriod(residual, search, period, detection)) break;
  }
  return detection;
}
