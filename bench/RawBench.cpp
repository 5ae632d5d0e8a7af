// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Camera RAW on a 24-megapixel DNG, against LibRaw's own dcraw_emu in the same run: our read
// (from memory to an upright 8-bit picture, with the file layer's metadata reading) against
// dcraw_emu at the same settings writing its PPM to a pipe into /dev/null; and LibRaw's
// demosaicking methods, by dcraw_emu, that the reader's choice rests on: time and PSNR against
// the picture the sensor saw (the same scene written as a full-colour DNG, developed alike).
// Each pair runs alternately, iteration by iteration, so a machine busy with something else
// slows both sides alike. dcraw_emu's time is its whole run by the wall clock: starting the
// program and reading the 48 MB file from the page cache are in it, writing the picture to a
// disk is not.
// Usage: raw_bench [Google Benchmark flags]. Needs dcraw_emu (libraw-bin) on the PATH.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/BenchPhoto.h"
#include "imagelib/ByteStream.h"
#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr int kBlack = 512;
constexpr int kWhite = 16383;
// The reader's settings (imagelib/codecs/RawCodec.cpp), as dcraw_emu spells them.
constexpr const char* kSettings = "-w -o 1 -q 2";
constexpr int kDemosaics[] = {0, 1, 2, 3, 4, 11, 12};
constexpr const char* kDemosaicNames[] = {"linear", "VNG", "PPG", "AHD", "DCB", "", "", "", "",
                                          "",       "",    "DHT", "AAHD"};

// The camera's reading of grey: red and blue weaker than green, as under daylight.
constexpr float kNeutral[3] = {0.48f, 1.0f, 0.66f};

// The scene in linear light, three floats a pixel: shapes at several scales in each channel
// as in bench/WebpBench.cpp's photo, a fine grain of the light alike in all channels, and
// hard edges (thin dark lines, a stripe pattern like fabric) where demosaicking shows.
const std::vector<float>& Scene() {
  static const std::vector<float> scene = [] {
    std::vector<float> out(size_t(kBenchWidth) * kBenchHeight * 3);
    std::vector<float> grain(size_t(kBenchWidth) * kBenchHeight);
    uint32_t seed = 12345;
    for (float& g : grain) {
      seed = seed * 1664525u + 1013904223u;
      g = (float((seed >> 24) & 0xff) + float((seed >> 16) & 0xff) - 255.0f) / 255.0f;
    }
    for (int channel = 0; channel < 3; ++channel) {
      const TValueNoise coarse(600, 11 + channel), middle(90, 23 + channel), fine(9, 37 + channel);
      for (int y = 0; y < kBenchHeight; ++y)
        for (int x = 0; x < kBenchWidth; ++x) {
          const size_t at = size_t(y) * kBenchWidth + x;
          float v = (150 * coarse.At(x, y) + 70 * middle.At(x, y) + 35 * fine.At(x, y)) / 255.0f +
                    0.01f * grain[at];
          if (x % 97 < 2 || y % 89 == 0) v *= 0.15f;
          if (x > 4000 && y > 2500 && (x + 2 * y) % 7 < 3) v *= 0.3f;
          out[at * 3 + channel] = std::pow(std::clamp(v, 0.0f, 1.0f), 2.2f);
        }
    }
    return out;
  }();
  return scene;
}

uint16_t Sample(float linear, int channel) {
  return static_cast<uint16_t>(kBlack + std::lround(linear * kNeutral[channel] * 0.9f * (kWhite - kBlack)));
}

// A little-endian TIFF of one directory, the directory first as cameras write it.
class TDngWriter {
public:
  void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) {
    Entries.push_back({tag, type, count, std::move(value)});
  }
  void Short(uint16_t tag, std::vector<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    Add(tag, 3, uint32_t(values.size()), bytes);
  }
  void Long(uint16_t tag, uint32_t v) {
    Add(tag, 4, 1, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void Text(uint16_t tag, const std::string& text) {
    Add(tag, 2, uint32_t(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end() + 0));
    Entries.back().Value.push_back(0);
  }
  void Rationals(uint16_t tag, uint16_t type, const std::vector<double>& values) {
    std::vector<uint8_t> bytes;
    for (double v : values) {
      const int32_t n = static_cast<int32_t>(std::lround(v * 1000000));
      const uint32_t parts[2] = {uint32_t(n), 1000000u};
      for (uint32_t p : parts) bytes.insert(bytes.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
    }
    Add(tag, type, uint32_t(values.size()), bytes);
  }

  // The file, its pixel data as one strip.
  std::vector<uint8_t> Write(const std::vector<uint16_t>& samples) {
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    Long(273, 0);  // placeholder for the strip's offset, set below
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const size_t ifdSize = 2 + 12 * Entries.size() + 4;
    size_t extra = 8 + ifdSize;
    std::vector<uint8_t> values;
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    size_t valuesSize = 0;
    for (const TEntry& e : Entries)
      if (e.Value.size() > 4) valuesSize += (e.Value.size() + 1) & ~size_t{1};
    const uint32_t stripOffset = uint32_t(extra + valuesSize);
    put16(uint32_t(Entries.size()));
    for (TEntry& e : Entries) {
      if (e.Tag == 273) e.Value = {uint8_t(stripOffset), uint8_t(stripOffset >> 8), uint8_t(stripOffset >> 16), uint8_t(stripOffset >> 24)};
      put16(e.Tag);
      put16(e.Type);
      put32(e.Count);
      if (e.Value.size() <= 4) {
        std::vector<uint8_t> inline4 = e.Value;
        inline4.resize(4, 0);
        out.insert(out.end(), inline4.begin(), inline4.end());
      } else {
        put32(uint32_t(extra + values.size()));
        values.insert(values.end(), e.Value.begin(), e.Value.end());
        if (values.size() & 1) values.push_back(0);
      }
    }
    put32(0);
    out.insert(out.end(), values.begin(), values.end());
    for (uint16_t s : samples) out.insert(out.end(), {uint8_t(s), uint8_t(s >> 8)});
    return out;
  }

private:
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    std::vector<uint8_t> Value;
  };
  std::vector<TEntry> Entries;
};

// The DNG of the scene: a Bayer sensor's samples (RGGB), or the full colour at every pixel
// (LinearRaw), which needs no demosaicking and so shows what the sensor saw.
std::vector<uint8_t> MakeDng(bool mosaic) {
  const std::vector<float>& scene = Scene();
  const int channels = mosaic ? 1 : 3;
  std::vector<uint16_t> samples(size_t(kBenchWidth) * kBenchHeight * channels);
  for (int y = 0; y < kBenchHeight; ++y)
    for (int x = 0; x < kBenchWidth; ++x) {
      const float* rgb = &scene[(size_t(y) * kBenchWidth + x) * 3];
      uint16_t* out = &samples[(size_t(y) * kBenchWidth + x) * channels];
      if (mosaic) {
        const int c = (y & 1) + (x & 1);
        out[0] = Sample(rgb[c], c);
      } else {
        for (int c = 0; c < 3; ++c) out[c] = Sample(rgb[c], c);
      }
    }
  TDngWriter dng;
  dng.Long(254, 0);
  dng.Long(256, kBenchWidth);
  dng.Long(257, kBenchHeight);
  dng.Short(258, std::vector<uint16_t>(size_t(channels), 16));
  dng.Short(259, {1});
  dng.Short(262, {uint16_t(mosaic ? 32803 : 34892)});
  dng.Text(271, "Vantoria");
  dng.Text(272, "Bench Camera");
  dng.Short(274, {1});
  dng.Short(277, {uint16_t(channels)});
  dng.Long(278, kBenchHeight);
  dng.Long(279, uint32_t(samples.size() * 2));
  dng.Short(284, {1});
  if (mosaic) {
    dng.Short(33421, {2, 2});
    dng.Add(33422, 1, 4, {0, 1, 1, 2});
  }
  dng.Add(50706, 1, 4, {1, 4, 0, 0});
  dng.Text(50708, "Vantoria Bench Camera");
  dng.Long(50714, kBlack);
  dng.Long(50717, kWhite);
  // XYZ (D65) to linear sRGB: the camera's colours are sRGB's.
  dng.Rationals(50721, 10, {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560,
                            0.0556434, -0.2040259, 1.0572252});
  dng.Rationals(50728, 5, {kNeutral[0], kNeutral[1], kNeutral[2]});
  dng.Short(50778, {21});
  return dng.Write(samples);
}

const std::vector<uint8_t>& PhotoDng() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = MakeDng(true);
    WriteFile(WorkFile("photo.dng"), b);
    return b;
  }();
  return bytes;
}

template <class TWork>
double Seconds(TWork&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// dcraw_emu's whole run; 0 when it failed.
double DcrawSeconds(const std::string& options, const std::string& output) {
  const std::string command = "dcraw_emu " + options + " -Z - " + WorkFile("photo.dng") + " > " + output;
  int status = 0;
  const double seconds = Seconds([&] { status = std::system(command.c_str()); });
  return status == 0 ? seconds : 0;
}

// Seconds summed over the iterations of each pair, ours and the reference.
struct TPair {
  double Ours = 0;
  double Reference = 0;
};
std::map<std::string, TPair>& Pairs() {
  static std::map<std::string, TPair> pairs;
  return pairs;
}

void BM_Read(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoDng();
  TPair& pair = Pairs()["read"];
  for (auto _ : state) {
    const double ours = Seconds([&] {
      TImage image;
      TIOParams params;
      DecodeImage(bytes, "dng", image, params);
      benchmark::DoNotOptimize(image.Data().data());
    });
    const double reference = DcrawSeconds(kSettings, "/dev/null");
    if (reference <= 0) {
      state.SkipWithError("dcraw_emu failed");
      return;
    }
    pair.Ours += ours;
    pair.Reference += reference;
    state.SetIterationTime(ours);
  }
}

// The codec alone, without the file layer (type detection, Exiv2's metadata reading): where
// the time of a read goes.
void BM_ReadCodecOnly(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoDng();
  TPair& pair = Pairs()["codec"];
  for (auto _ : state) {
    const double ours = Seconds([&] {
      TByteSource source(bytes);
      TImage image;
      TIOParams params;
      FileTypeOf(TFileTypeId::Raw).Codec->Read(source, image, params);
      benchmark::DoNotOptimize(image.Data().data());
    });
    const double reference = DcrawSeconds(kSettings, "/dev/null");
    if (reference <= 0) {
      state.SkipWithError("dcraw_emu failed");
      return;
    }
    pair.Ours += ours;
    pair.Reference += reference;
    state.SetIterationTime(ours);
  }
}

// The demosaicking methods: time, and how close each comes to the full-colour scene.
struct TSweep {
  double Seconds = 0;
  double Psnr = 0;
};
std::map<int, TSweep>& Sweep() {
  static std::map<int, TSweep> sweep;
  return sweep;
}

TImage LoadPpm(const std::string& path) {
  TImage image;
  TIOParams params;
  LoadImageFile(path, image, params);
  return image;
}

// The full-colour DNG developed alike: the picture a perfect demosaicking would give.
const TImage& Truth() {
  static const TImage truth = [] {
    const std::string path = WorkFile("truth.dng");
    WriteFile(path, MakeDng(false));
    const std::string ppm = WorkFile("truth.ppm");
    if (std::system(("dcraw_emu -w -o 1 -Z - " + path + " > " + ppm).c_str()) != 0) return TImage();
    return LoadPpm(ppm);
  }();
  return truth;
}

double Psnr(const TImage& a, const TImage& b) {
  if (a.IsEmpty() || a.Width() != b.Width() || a.Height() != b.Height()) return 0;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* p = a.Row(y);
    const uint8_t* q = b.Row(y);
    for (size_t i = 0; i < size_t(a.Width()) * 3; ++i) sum += double(p[i] - q[i]) * double(p[i] - q[i]);
  }
  const double mse = sum / (double(a.Width()) * a.Height() * 3);
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

void BM_Demosaic(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  PhotoDng();
  const std::string options = "-w -o 1 -q " + std::to_string(quality);
  for (auto _ : state) {
    const double seconds = DcrawSeconds(options, "/dev/null");
    if (seconds <= 0) {
      state.SkipWithError("dcraw_emu failed");
      return;
    }
    state.SetIterationTime(seconds);
    Sweep()[quality].Seconds = seconds;
  }
  const std::string ppm = WorkFile("sweep.ppm");
  if (DcrawSeconds(options, ppm) > 0) Sweep()[quality].Psnr = Psnr(Truth(), LoadPpm(ppm));
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();
BENCHMARK(BM_ReadCodecOnly)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();
BENCHMARK(BM_Demosaic)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(11)->Arg(12)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nRatios on a 6000 x 4000 DNG, wall-clock, measured alternately in this run:\n");
  for (const auto& [name, what] : {std::pair<const char*, const char*>{"read", "read"},
                                    {"codec", "the codec alone"}}) {
    const TPair& pair = Pairs()[name];
    if (pair.Reference <= 0) continue;
    const double ratio = pair.Ours / pair.Reference;
    std::printf("  %-16s ours / dcraw_emu %s > /dev/null   %7.3f   (target <= 1.10)%s\n", what,
                kSettings, ratio, ratio <= 1.10 ? "" : "   ABOVE TARGET");
  }
  const auto ahd = Sweep().find(3);
  if (ahd != Sweep().end() && ahd->second.Seconds > 0) {
    std::printf("\nThe demosaicking, by dcraw_emu -w -o 1 -q N, against AHD (LibRaw's default); "
                "PSNR against the full-colour scene:\n");
    for (const int q : kDemosaics) {
      const auto it = Sweep().find(q);
      if (it == Sweep().end()) continue;
      std::printf("  -q %-2d %-6s %7.3f s   time %5.2f   PSNR %5.2f dB\n", q, kDemosaicNames[q],
                  it->second.Seconds, it->second.Seconds / ahd->second.Seconds, it->second.Psnr);
    }
  }
  return 0;
}
