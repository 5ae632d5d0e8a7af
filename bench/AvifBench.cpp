// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// AVIF on a 24-megapixel photo, against libavif's own tools in the same run: our read against
// avifdec, our write against avifenc at the same speed, quantizers, chroma layout and threads,
// our write against our JPEG write, and the encoder speeds and chroma layouts that the writer's
// choices rest on.
// Each pair runs alternately, iteration by iteration, so a machine busy with something else
// slows both sides alike. The machine is shared, so besides the wall-clock time each side's CPU
// time is taken too (all threads; the tool's from wait4), which a busy machine disturbs less.
// The tools' times include their start and their file reading and writing. avifenc reads a Y4M
// of the very YUV planes our writer hands the encoder, so it is spared the conversion from RGB
// that our write includes; avifdec converts to RGB as our read does and writes an uncompressed
// PNG (and, as a second reference, a Y4M: the decoding alone).
// Usage: avif_bench [Google Benchmark flags]. Needs avifenc and avifdec (libavif-bin).

#include <benchmark/benchmark.h>

#include <avif/avif.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPhoto.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr int kQuality = 80;
// The writer's settings (imagelib/codecs/AvifCodec.cpp): speed and the quantizer of quality 80.
constexpr int kSpeed = 9;
constexpr int kQuantizer = 13;

int Threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The photo as avifenc's input: the YUV planes libavif makes of it as our writer has it do
// (full range, BT.601), in a Y4M file, written once per layout.
const std::string& PhotoY4m(avifPixelFormat format) {
  static std::map<int, std::string> paths;
  std::string& path = paths[format];
  if (!path.empty()) return path;
  avifImage* yuv = avifImageCreate(kBenchWidth, kBenchHeight, 8, format);
  yuv->yuvRange = AVIF_RANGE_FULL;
  yuv->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, yuv);
  rgb.format = AVIF_RGB_FORMAT_BGR;
  rgb.pixels = const_cast<uint8_t*>(BenchPhoto().Row(0));
  rgb.rowBytes = static_cast<uint32_t>(BenchPhoto().Stride());
  if (avifImageRGBToYUV(yuv, &rgb) != AVIF_RESULT_OK) std::abort();
  const bool full = format == AVIF_PIXEL_FORMAT_YUV444;
  path = WorkFile(full ? "photo-444.y4m" : "photo-420.y4m");
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << kBenchWidth << " H" << kBenchHeight << " F25:1 Ip A0:0 "
      << (full ? "C444" : "C420jpeg XYSCSS=420JPEG") << " XCOLORRANGE=FULL\nFRAME\n";
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 || full ? kBenchWidth : (kBenchWidth + 1) / 2;
    const int h = plane == 0 || full ? kBenchHeight : (kBenchHeight + 1) / 2;
    for (int y = 0; y < h; ++y)
      out.write(reinterpret_cast<const char*>(yuv->yuvPlanes[plane] + size_t(y) * yuv->yuvRowBytes[plane]), w);
  }
  avifImageDestroy(yuv);
  return path;
}

TIOParams AtQuality(int quality) {
  TIOParams params;
  params.JpegQuality = quality;
  return params;
}

// The photo as our writer writes it, in memory and as a file for avifdec.
const std::vector<uint8_t>& PhotoAvif() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = EncodeImage(TFileTypeId::Avif, BenchPhoto(), AtQuality(kQuality));
    WriteFile(WorkFile("photo.avif"), b);
    return b;
  }();
  return bytes;
}

struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};

double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class TWork>
TTimes Measure(TWork&& work) {
  const double cpu = CpuNow();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuNow() - cpu};
}

// Runs a command through the shell, its output thrown away; its times, or a wall time of 0
// when it failed.
TTimes RunTool(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command + " >/dev/null 2>&1").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {};
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Seconds summed over the iterations of each pair, ours and the reference.
struct TPair {
  TTimes Ours;
  TTimes Reference;
};
std::map<std::string, TPair>& Pairs() {
  static std::map<std::string, TPair> pairs;
  return pairs;
}

// Per iteration: ours, then the reference; the benchmark's time is ours.
template <class TOurs, class TReference>
void RunPair(benchmark::State& state, const std::string& name, TOurs&& ours,
             TReference&& reference) {
  TPair& pair = Pairs()[name];
  for (auto _ : state) {
    const TTimes our = Measure(ours);
    const TTimes theirs = reference();
    if (theirs.Wall <= 0) {
      state.SkipWithError(("the reference failed: " + name).c_str());
      return;
    }
    pair.Ours.Wall += our.Wall;
    pair.Ours.Cpu += our.Cpu;
    pair.Reference.Wall += theirs.Wall;
    pair.Reference.Cpu += theirs.Cpu;
    state.SetIterationTime(our.Wall);
  }
}

std::string Jobs() { return " -j " + std::to_string(Threads()); }

void BM_Read(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoAvif();
  const std::string command = "avifdec" + Jobs() + " --png-compress 0 " + WorkFile("photo.avif") +
                              " " + WorkFile("avifdec.png");
  RunPair(
      state, "read",
      [&] {
        TImage image;
        TIOParams params;
        DecodeImage(bytes, "avif", image, params);
        benchmark::DoNotOptimize(image.Data().data());
      },
      [&] { return RunTool(command); });
}

// avifdec to Y4M: the decoding alone, without the conversion to RGB our read includes.
void BM_ReadAgainstDecodingAlone(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoAvif();
  const std::string command = "avifdec" + Jobs() + " " + WorkFile("photo.avif") + " " +
                              WorkFile("avifdec.y4m");
  RunPair(
      state, "read y4m",
      [&] {
        TImage image;
        TIOParams params;
        DecodeImage(bytes, "avif", image, params);
        benchmark::DoNotOptimize(image.Data().data());
      },
      [&] { return RunTool(command); });
}

std::string EncodeOptions(int speed, int quantizer) {
  return Jobs() + " -s " + std::to_string(speed) + " --min " + std::to_string(quantizer) +
         " --max " + std::to_string(quantizer);
}

void BM_Write(benchmark::State& state) {
  const TIOParams params = AtQuality(kQuality);
  const std::string command = "avifenc" + EncodeOptions(kSpeed, kQuantizer) + " " +
                              PhotoY4m(AVIF_PIXEL_FORMAT_YUV420) + " " + WorkFile("avifenc.avif");
  RunPair(
      state, "write",
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Avif, BenchPhoto(), params)); },
      [&] { return RunTool(command); });
}

// The cost of AVIF against the JPEG a batch would otherwise write, at the same quality.
void BM_WriteAgainstJpeg(benchmark::State& state) {
  const TIOParams params = AtQuality(kQuality);
  RunPair(
      state, "jpeg",
      [&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Avif, BenchPhoto(), params)); },
      [&] { return Measure([&] { benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), params)); }); });
}

// The writer's choices, by avifenc (the same libavif and libaom as ours): time, size and PSNR
// (of avifdec's decoding, against the photo).
struct TSweep {
  TTimes Times;
  size_t Bytes = 0;
  double Psnr = 0;
};
std::map<std::string, TSweep>& Sweep() {
  static std::map<std::string, TSweep> sweep;
  return sweep;
}

double PsnrAgainstPhoto(const std::string& avif) {
  const std::string png = WorkFile("sweep.png");
  if (RunTool("avifdec " + avif + " " + png).Wall <= 0) return 0;
  TImage decoded;
  TIOParams params;
  LoadImageFile(png, decoded, params);
  double sum = 0;
  const std::vector<uint8_t>& a = BenchPhoto().Data();
  const std::vector<uint8_t>& b = decoded.Data();
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / std::max(sum, 1.0));
}

void SweepTool(benchmark::State& state, const std::string& options, avifPixelFormat format,
               const std::string& name) {
  const std::string out = WorkFile("sweep.avif");
  const std::string command = "avifenc" + options + " " + PhotoY4m(format) + " " + out;
  for (auto _ : state) {
    const TTimes times = RunTool(command);
    if (times.Wall <= 0) {
      state.SkipWithError(("avifenc failed: " + options).c_str());
      return;
    }
    state.SetIterationTime(times.Wall);
    Sweep()[name] = {times, static_cast<size_t>(std::filesystem::file_size(out)),
                     PsnrAgainstPhoto(out)};
  }
}

void BM_AvifencSpeed(benchmark::State& state) {
  const int speed = static_cast<int>(state.range(0));
  SweepTool(state, EncodeOptions(speed, kQuantizer), AVIF_PIXEL_FORMAT_YUV420,
            "speed " + std::to_string(speed));
}

// At the top qualities, 4:2:0 against 4:4:4 (quantizer of quality 90, 95 and 100).
void BM_AvifencChroma(benchmark::State& state) {
  const int quantizer = static_cast<int>(state.range(0));
  const bool full = state.range(1) != 0;
  SweepTool(state, EncodeOptions(kSpeed, quantizer),
            full ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420,
            "chroma q" + std::string(quantizer < 10 ? "0" : "") + std::to_string(quantizer) +
                (full ? " 444" : " 420"));
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadAgainstDecodingAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_WriteAgainstJpeg)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_AvifencSpeed)->DenseRange(6, 10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_AvifencChroma)
    ->ArgsProduct({{6, 3, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void PrintPair(const std::string& name, const std::string& what, double target) {
  const auto it = Pairs().find(name);
  if (it == Pairs().end() || it->second.Reference.Wall <= 0) {
    std::printf("  %-52s not measured\n", what.c_str());
    return;
  }
  const double wall = it->second.Ours.Wall / it->second.Reference.Wall;
  const double cpu = it->second.Ours.Cpu / it->second.Reference.Cpu;
  std::printf("  %-52s wall %6.3f   cpu %6.3f", what.c_str(), wall, cpu);
  if (target > 0)
    std::printf("   (target <= %.2f)%s", target, std::min(wall, cpu) <= target ? "" : "   ABOVE TARGET");
  std::printf("\n");
}

void PrintSweep(const char* prefix, const std::string& base) {
  const auto b = Sweep().find(base);
  if (b == Sweep().end()) return;
  for (const auto& [name, s] : Sweep())
    if (name.rfind(prefix, 0) == 0)
      std::printf("  %-14s wall %7.2f s  cpu %7.2f s   cpu %5.2f   size %5.3f  (%9zu bytes, PSNR %5.2f dB)\n",
                  name.c_str(), s.Times.Wall, s.Times.Cpu, s.Times.Cpu / b->second.Times.Cpu,
                  double(s.Bytes) / double(b->second.Bytes), s.Bytes, s.Psnr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const std::string q = std::to_string(kQuality);
  const std::string settings = EncodeOptions(kSpeed, kQuantizer) + " (4:2:0)";
  std::printf("\nRatios on a 6000 x 4000 photo, measured alternately in this run (%d threads):\n",
              Threads());
  PrintPair("read", "read q" + q + ": ours / avifdec" + Jobs(), 1.10);
  PrintPair("read y4m", "read q" + q + ": ours / avifdec" + Jobs() + " to Y4M (no RGB)", 0);
  PrintPair("write", "write q" + q + ": ours / avifenc" + settings, 1.10);
  PrintPair("jpeg", "AVIF q" + q + " write / our JPEG q" + q + " write", 0);
  std::printf("\nFiles: JPEG q%s %zu bytes, AVIF q%s %zu bytes\n", q.c_str(),
              EncodeImage(TFileTypeId::Jpeg, BenchPhoto(), AtQuality(kQuality)).size(), q.c_str(),
              PhotoAvif().size());
  std::printf("\nThe writer's choices, by avifenc, against speed 8 and 4:2:0:\n");
  PrintSweep("speed", "speed 8");
  PrintSweep("chroma q00", "chroma q00 420");
  PrintSweep("chroma q03", "chroma q03 420");
  PrintSweep("chroma q06", "chroma q06 420");
  return 0;
}
