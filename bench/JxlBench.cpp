// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// JPEG XL on a 24-megapixel photo, against libjxl's own tools in the same run: our read against
// djxl, our writes against cjxl at the same distance, effort and threads, our writes against our
// JPEG write, and the efforts that the writer's choices rest on.
// Each pair runs alternately, iteration by iteration, so a machine busy with something else
// slows both sides alike. The tools' times come from the speed they print themselves (megapixels
// a second of decoding or encoding); their reading and writing of files stays out.
// Usage: jxl_bench [Google Benchmark flags]. Needs /usr/bin/cjxl and /usr/bin/djxl (libjxl-tools).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/BenchPhoto.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr int kQuality = 80;
// The writer's settings (imagelib/codecs/JxlCodec.cpp), as cjxl spells them: quality 80 is
// distance 1.9.
constexpr const char* kLossyOptions = "-d 1.9 -e 3";
constexpr const char* kLosslessOptions = "-d 0 -e 1";

std::string Threads() { return std::to_string(std::max(1u, std::thread::hardware_concurrency())); }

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

// The photo as our writer writes it, in memory and as a file for djxl.
const std::vector<uint8_t>& PhotoJxl(int quality) {
  static std::map<int, std::vector<uint8_t>> files;
  std::vector<uint8_t>& bytes = files[quality];
  if (bytes.empty()) {
    bytes = EncodeImage(TFileTypeId::Jxl, BenchPhoto(), AtQuality(quality));
    std::ofstream(WorkFile("photo-" + std::to_string(quality) + ".jxl"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return bytes;
}

// What a tool prints; empty when it failed.
std::string ToolOutput(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return pclose(pipe) == 0 ? output : std::string();
}

// The tools print "6000 x 4000, 12.34 MP/s [...]" for the work proper (cjxl prints the speed
// of reading its input before it): its seconds; 0 when the tool failed.
double ToolSeconds(const std::string& command) {
  const std::string output = ToolOutput(command);
  const std::string label = std::to_string(kBenchWidth) + " x " + std::to_string(kBenchHeight) + ", ";
  const size_t at = output.find(label);
  if (at == std::string::npos) return 0;
  const double speed = std::atof(output.c_str() + at + label.size());
  return speed > 0 ? double(kBenchWidth) * kBenchHeight / 1e6 / speed : 0;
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
  const std::vector<uint8_t>& bytes = PhotoJxl(quality);
  const std::string file = WorkFile("photo-" + std::to_string(quality) + ".jxl");
  RunPair(
      state, "read " + std::to_string(quality),
      [&] {
        TImage image;
        TIOParams params;
        DecodeImage(bytes, "jxl", image, params);
        benchmark::DoNotOptimize(image.Data().data());
      },
      // To 8-bit samples, as ours: djxl writes a PPM after its timing.
      [&] {
        return ToolSeconds("/usr/bin/djxl " + file + " " + WorkFile("djxl.ppm") +
                           " --num_threads=" + Threads());
      });
}

void BM_Write(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const TIOParams params = AtQuality(quality);
  const std::string command = "/usr/bin/cjxl " + PhotoPpm() + " " + WorkFile("cjxl.jxl") + " " +
                              (quality == 100 ? kLosslessOptions : kLossyOptions) +
                              " --num_threads=" + Threads();
  RunPair(
      state, "write " + std::to_string(quality),
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jxl, BenchPhoto(), params)); },
      [&] { return ToolSeconds(command); });
}

// The cost of JPEG XL against the JPEG a batch would otherwise write, at quality 80.
void BM_WriteAgainstJpeg(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const TIOParams params = AtQuality(quality);
  const TIOParams jpeg = AtQuality(kQuality);
  RunPair(
      state, "jpeg " + std::to_string(quality),
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jxl, BenchPhoto(), params)); },
      [&] { return Seconds([&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), jpeg)); }); });
}

// The writer's choices: lossy at distance 1.9 and lossless, at each effort, by cjxl (the same
// libjxl as ours): time and size. At one distance libjxl aims at one visual quality.
struct TSweep {
  double Seconds = 0;
  size_t Bytes = 0;
};
std::map<std::string, TSweep>& Sweep() {
  static std::map<std::string, TSweep> sweep;
  return sweep;
}

void SweepTool(benchmark::State& state, const std::string& options, const std::string& name) {
  const std::string out = WorkFile("sweep.jxl");
  for (auto _ : state) {
    const double seconds = ToolSeconds("/usr/bin/cjxl " + PhotoPpm() + " " + out + " " + options +
                                       " --num_threads=" + Threads());
    if (seconds <= 0) {
      state.SkipWithError(("cjxl failed: " + options).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    Sweep()[name] = {seconds, static_cast<size_t>(std::filesystem::file_size(out))};
  }
}

void BM_CjxlLossyEffort(benchmark::State& state) {
  const std::string effort = std::to_string(state.range(0));
  SweepTool(state, "-d 1.9 -e " + effort, "lossy e" + effort);
}

void BM_CjxlLosslessEffort(benchmark::State& state) {
  const std::string effort = std::to_string(state.range(0));
  SweepTool(state, "-d 0 -e " + effort, "lossless e" + effort);
}

BENCHMARK(BM_Read)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Write)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_WriteAgainstJpeg)->Arg(kQuality)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_CjxlLossyEffort)->DenseRange(1, 7)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CjxlLosslessEffort)->DenseRange(1, 3)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintPair(const std::string& name, const std::string& what, double target) {
  const auto it = Pairs().find(name);
  if (it == Pairs().end() || it->second.Reference <= 0) {
    std::printf("  %-50s not measured\n", what.c_str());
    return;
  }
  const double ratio = it->second.Ours / it->second.Reference;
  std::printf("  %-50s %7.3f", what.c_str(), ratio);
  if (target > 0) std::printf("   (target <= %.2f)%s", target, ratio <= target ? "" : "   ABOVE TARGET");
  std::printf("\n");
}

void PrintSweep(const char* prefix, const std::string& base) {
  const auto b = Sweep().find(base);
  if (b == Sweep().end()) return;
  for (const auto& [name, s] : Sweep())
    if (name.rfind(prefix, 0) == 0)
      std::printf("  %-12s %8.3f s   time %6.3f   size %5.3f  (%9zu bytes)\n", name.c_str(),
                  s.Seconds, s.Seconds / b->second.Seconds, double(s.Bytes) / double(b->second.Bytes),
                  s.Bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const std::string q = std::to_string(kQuality);
  const std::string threads = " --num_threads=" + Threads();
  std::printf("\nRatios on a 6000 x 4000 photo, wall-clock, measured alternately in this run:\n");
  PrintPair("read " + q, "read q" + q + ": ours / djxl" + threads, 1.10);
  PrintPair("read 100", "read lossless: ours / djxl" + threads, 1.10);
  PrintPair("write " + q, "write q" + q + ": ours / cjxl " + kLossyOptions + threads, 1.10);
  PrintPair("write 100", std::string("write q100: ours / cjxl ") + kLosslessOptions + threads, 1.10);
  PrintPair("jpeg " + q, "JPEG XL q" + q + " write / our JPEG q" + q + " write", 0);
  PrintPair("jpeg 100", "JPEG XL q100 (lossless) write / our JPEG q" + q + " write", 0);
  std::printf("\nFiles: JPEG q%s %zu bytes, JPEG XL q%s %zu bytes, JPEG XL lossless %zu bytes\n",
              q.c_str(), EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), AtQuality(kQuality)).size(),
              q.c_str(), PhotoJxl(kQuality).size(), PhotoJxl(100).size());
  std::printf("\nThe writer's choices, by cjxl, against libjxl's default effort 7:\n");
  PrintSweep("lossy", "lossy e7");
  PrintSweep("lossless", "lossless e7");
  return 0;
}
