// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// WebP on a 24-megapixel photo, against libwebp's own tools in the same run: our read against
// dwebp, our writes against cwebp at the same settings, our lossy write against our JPEG write,
// and the encoder's methods and lossless levels that the writer's choices rest on.
// Each pair runs alternately, iteration by iteration, so a machine busy with something else
// slows both sides alike. The tools' times are the ones they print themselves (-v): dwebp's
// decoding, cwebp's reading of the picture (which includes libwebp's conversion of the pixels)
// plus its encoding; their reading and writing of files stays out.
// Usage: webp_bench [Google Benchmark flags]. Needs /usr/bin/cwebp and /usr/bin/dwebp (webp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchPhoto.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr int kQuality = 80;
// The writer's settings (imagelib/codecs/WebpCodec.cpp), as cwebp spells them.
constexpr const char* kLossyOptions = "-q 80 -m 1";
constexpr const char* kLosslessOptions = "-lossless -z 1 -exact";

// The photo as the tools' input, written once.
const std::string& PhotoPpm() {
  static const std::string path = [] {
    const std::string p = WorkFile("photo.ppm");
    SaveImageFile(p, BenchPhoto(), TIOParams());
    return p;
  }();
  return path;
}

TIOParams AtQuality(int quality) {
  TIOParams params;
  params.JpegQuality = quality;
  return params;
}

// The photo as our writer writes it, in memory and as a file for dwebp.
const std::vector<uint8_t>& PhotoWebp(int quality) {
  static std::map<int, std::vector<uint8_t>> files;
  std::vector<uint8_t>& bytes = files[quality];
  if (bytes.empty()) {
    bytes = EncodeImage(TFileTypeId::Webp, BenchPhoto(), AtQuality(quality));
    std::ofstream(WorkFile("photo-" + std::to_string(quality) + ".webp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return bytes;
}

// What a tool run with -v prints; empty when it failed.
std::string ToolOutput(const std::string& command) {
  FILE* pipe = popen((command + " -v 2>&1").c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return pclose(pipe) == 0 ? output : std::string();
}

// The sum of the numbers after each label ("Time to encode picture: 0.812s"); 0 when a label
// is missing.
double NumbersAfter(const std::string& output, const std::vector<std::string>& labels) {
  double sum = 0;
  for (const std::string& label : labels) {
    const size_t at = output.find(label);
    if (at == std::string::npos) return 0;
    sum += std::atof(output.c_str() + at + label.size());
  }
  return sum;
}

double ToolSeconds(const std::string& command, const std::vector<std::string>& labels) {
  return NumbersAfter(ToolOutput(command), labels);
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

template <class TWork>
double Seconds(TWork&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Per iteration: ours, then the reference; the benchmark's time is ours.
template <class TOurs, class TReference>
void RunPair(benchmark::State& state, const std::string& name, TOurs&& ours,
             TReference&& reference) {
  TPair& pair = Pairs()[name];
  for (auto _ : state) {
    const double ourSeconds = Seconds(ours);
    const double referenceSeconds = reference();
    if (referenceSeconds <= 0) {
      state.SkipWithError(("the reference failed: " + name).c_str());
      return;
    }
    pair.Ours += ourSeconds;
    pair.Reference += referenceSeconds;
    state.SetIterationTime(ourSeconds);
  }
}

void BM_Read(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& bytes = PhotoWebp(quality);
  const std::string file = WorkFile("photo-" + std::to_string(quality) + ".webp");
  RunPair(
      state, "read " + std::to_string(quality),
      [&] {
        TImage image;
        TIOParams params;
        DecodeImage(bytes, "webp", image, params);
        benchmark::DoNotOptimize(image.Data().data());
      },
      // We decode with libwebp's second thread for the filtering, as dwebp -mt does.
      [&] {
        return ToolSeconds("/usr/bin/dwebp -mt -ppm " + file + " -o /dev/null",
                           {"Time to decode picture:"});
      });
}

void BM_Write(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const TIOParams params = AtQuality(quality);
  const std::string command = std::string("/usr/bin/cwebp ") +
                              (quality == 100 ? kLosslessOptions : kLossyOptions) + " " +
                              PhotoPpm() + " -o " + WorkFile("cwebp.webp");
  RunPair(
      state, "write " + std::to_string(quality),
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Webp, BenchPhoto(), params)); },
      [&] { return ToolSeconds(command, {"Time to read input:", "Time to encode picture:"}); });
}

// The cost of WebP against the JPEG a batch would otherwise write, at the same quality.
void BM_WriteAgainstJpeg(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const TIOParams params = AtQuality(quality);
  const TIOParams jpeg = AtQuality(kQuality);
  RunPair(
      state, "jpeg " + std::to_string(quality),
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Webp, BenchPhoto(), params)); },
      [&] { return Seconds([&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), jpeg)); }); });
}

// The writer's choices: lossy at each method, lossless at each level, by cwebp (the same
// libwebp as ours): time, size and, since methods reach different qualities at one -q, PSNR.
struct TSweep {
  double Seconds = 0;
  size_t Bytes = 0;
  double Psnr = 0;
};
std::map<std::string, TSweep>& Sweep() {
  static std::map<std::string, TSweep> sweep;
  return sweep;
}

void SweepTool(benchmark::State& state, const std::string& options, const std::string& name) {
  const std::string out = WorkFile("sweep.webp");
  for (auto _ : state) {
    const std::string output =
        ToolOutput("/usr/bin/cwebp -print_psnr " + options + " " + PhotoPpm() + " -o " + out);
    const double seconds = NumbersAfter(output, {"Time to read input:", "Time to encode picture:"});
    if (seconds <= 0) {
      state.SkipWithError(("cwebp failed: " + options).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    Sweep()[name] = {seconds, static_cast<size_t>(std::filesystem::file_size(out)),
                     NumbersAfter(output, {"Total:"})};
  }
}

void BM_CwebpMethod(benchmark::State& state) {
  const std::string method = std::to_string(state.range(0));
  SweepTool(state, "-q 80 -m " + method, "lossy m" + method);
}

void BM_CwebpLosslessLevel(benchmark::State& state) {
  const std::string level = std::to_string(state.range(0));
  SweepTool(state, "-lossless -exact -z " + level, "lossless z" + level);
}

BENCHMARK(BM_Read)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Write)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WriteAgainstJpeg)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CwebpMethod)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CwebpLosslessLevel)->Arg(0)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintPair(const std::string& name, const std::string& what, double target) {
  const auto it = Pairs().find(name);
  if (it == Pairs().end() || it->second.Reference <= 0) {
    std::printf("  %-46s not measured\n", what.c_str());
    return;
  }
  const double ratio = it->second.Ours / it->second.Reference;
  std::printf("  %-46s %7.3f", what.c_str(), ratio);
  if (target > 0) std::printf("   (target <= %.2f)%s", target, ratio <= target ? "" : "   ABOVE TARGET");
  std::printf("\n");
}

void PrintSweep(const char* prefix, const std::string& base) {
  const auto b = Sweep().find(base);
  if (b == Sweep().end()) return;
  for (const auto& [name, s] : Sweep())
    if (name.rfind(prefix, 0) == 0)
      std::printf("  %-12s %7.3f s   time %5.2f   size %5.3f  (%9zu bytes, PSNR %5.2f dB)\n",
                  name.c_str(), s.Seconds, s.Seconds / b->second.Seconds,
                  double(s.Bytes) / double(b->second.Bytes), s.Bytes, s.Psnr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const std::string q = std::to_string(kQuality);
  std::printf("\nRatios on a 6000 x 4000 photo, wall-clock, measured alternately in this run:\n");
  PrintPair("read " + q, "read q" + q + ": ours / dwebp -mt", 1.10);
  PrintPair("read 100", "read lossless: ours / dwebp -mt", 1.10);
  PrintPair("write " + q, "write q" + q + ": ours / cwebp " + kLossyOptions, 1.10);
  PrintPair("write 100", std::string("write q100: ours / cwebp ") + kLosslessOptions, 1.10);
  PrintPair("jpeg " + q, "WebP q" + q + " write / our JPEG q" + q + " write", 0);
  PrintPair("jpeg 100", "WebP q100 (lossless) write / our JPEG q" + q + " write", 0);
  std::printf("\nFiles: JPEG q%s %zu bytes, WebP q%s %zu bytes, WebP lossless %zu bytes\n",
              q.c_str(), EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), AtQuality(kQuality)).size(),
              q.c_str(), PhotoWebp(kQuality).size(), PhotoWebp(100).size());
  std::printf("\nThe writer's choices, by cwebp, against libwebp's defaults (method 4, level 6):\n");
  PrintSweep("lossy", "lossy m4");
  PrintSweep("lossless", "lossless z6");
  return 0;
}
