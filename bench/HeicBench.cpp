// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// HEIC on a 24-megapixel photo, against libheif's heif-convert in the same run: our read of a
// single HEVC picture and of a grid of 512 x 512 tiles as phones write it. Each pair runs
// alternately, iteration by iteration, so a machine busy with something else slows both alike.
//
// heif-convert has no switch that decodes without writing a file, so it is measured twice:
// writing Y4M into /dev/null, which costs next to nothing beyond decoding (libheif hands the
// planes out as they are, without turning them into RGB: a little less work than ours), and
// writing PNG into /dev/null, which adds libheif's RGB conversion and a PNG encoding (more work
// than ours). The first is the fair baseline and the target; the second is shown for scale.
// Both include starting the process and reading the file (a few milliseconds).
// Usage: heic_bench [Google Benchmark flags]. Needs heif-enc and heif-convert (libheif-examples).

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
#include "imagelib/codecs/HeifBoxes.h"

namespace {

constexpr int kTile = 512;
constexpr const char* kEncodeOptions = "-q 85";

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MustRun(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The photo as heif-enc writes it: one HEVC picture.
const std::string& SingleFile() {
  static const std::string path = [] {
    const std::string png = WorkFile("photo.png");
    SaveImageFile(png, BenchPhoto(), TIOParams());
    const std::string out = WorkFile("single.heic");
    MustRun(std::string("heif-enc ") + kEncodeOptions + " " + png + " -o " + out + " >/dev/null");
    return out;
  }();
  return path;
}

// --- a grid file put together from tiles heif-enc coded, as a phone lays them out ---

void Put(Bytes& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes Box(const std::string& type, const Bytes& payload) {
  Bytes out;
  Put(out, payload.size() + 8, 4);
  Put(out, type);
  Put(out, payload);
  return out;
}

Bytes FullBox(const std::string& type, int version, const Bytes& payload, uint32_t flags = 0) {
  Bytes body;
  Put(body, (uint32_t(version) << 24) | flags, 4);
  Put(body, payload);
  return Box(type, body);
}

const std::string& GridFile() {
  static const std::string path = [] {
    const int columns = (kBenchWidth + kTile - 1) / kTile, rows = (kBenchHeight + kTile - 1) / kTile;
    // The tiles as pictures of their own (the last row and column padded with the edge), all
    // coded by one heif-enc run into one file.
    std::string command = std::string("heif-enc ") + kEncodeOptions;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        TImage tile(kTile, kTile);
        for (int y = 0; y < kTile; ++y)
          for (int x = 0; x < kTile; ++x) {
            const int sx = std::min(c * kTile + x, kBenchWidth - 1), sy = std::min(r * kTile + y, kBenchHeight - 1);
            std::copy_n(BenchPhoto().Row(sy) + 3 * sx, 3, tile.Row(y) + 3 * x);
          }
        const std::string name = WorkFile("tile" + std::to_string(r * columns + c) + ".png");
        SaveImageFile(name, tile, TIOParams());
        command += " " + name;
      }
    const std::string tiles = WorkFile("tiles.heic");
    MustRun(command + " -o " + tiles + " >/dev/null");
    const Bytes tileFile = ReadFile(tiles);
    const heif::THeifFile heif(tileFile);

    // Tiles 1..n, the grid n + 1; one hvcC and ispe shared by all tiles when they are the same.
    Bytes iinf, ipco, ipma, iloc, iref, mdat;
    const size_t count = size_t(rows) * columns;
    Put(iinf, count + 1, 2);
    Put(ipma, count + 1, 4);
    iloc.push_back(0x44);
    iloc.push_back(0x00);
    Put(iloc, count + 1, 2);
    std::vector<Bytes> datas;
    size_t tileIndex = 0;
    int properties = 0;
    for (const heif::TItem& item : heif.Items()) {
      if (item.Type != heif::FourCc("hvc1") || tileIndex == count) continue;
      const uint32_t id = static_cast<uint32_t>(++tileIndex);
      Bytes infe;
      Put(infe, id, 2);
      Put(infe, 0, 2);
      Put(infe, std::string("hvc1"));
      infe.push_back(0);
      Put(iinf, FullBox("infe", 2, infe));
      Put(ipma, id, 2);
      ipma.push_back(2);
      for (uint32_t type : {heif::FourCc("hvcC"), heif::FourCc("ispe")}) {
        const heif::TProperty* property = heif.PropertyOf(item, type);
        Put(ipco, Box(heif::FourCcText(type), Bytes(property->Payload.begin(), property->Payload.end())));
        Put(ipma, ++properties, 2);
      }
      datas.push_back(heif.ItemData(item, 1u << 30));
    }
    if (tileIndex != count) {
      std::fprintf(stderr, "heif-enc did not write %zu tiles\n", count);
      std::exit(1);
    }
    const uint32_t gridId = static_cast<uint32_t>(count + 1);
    Bytes infe;
    Put(infe, gridId, 2);
    Put(infe, 0, 2);
    Put(infe, std::string("grid"));
    infe.push_back(0);
    Put(iinf, FullBox("infe", 2, infe));
    Bytes ispe;
    Put(ispe, kBenchWidth, 4);
    Put(ispe, kBenchHeight, 4);
    Put(ipco, FullBox("ispe", 0, ispe));
    Put(ipma, gridId, 2);
    ipma.push_back(1);
    Put(ipma, ++properties, 2);
    Bytes dimg;
    Put(dimg, gridId, 2);
    Put(dimg, count, 2);
    for (uint32_t id = 1; id <= count; ++id) Put(dimg, id, 2);
    iref = FullBox("iref", 0, Box("dimg", dimg));
    const Bytes gridData{0, 0, uint8_t(rows - 1), uint8_t(columns - 1), uint8_t(kBenchWidth >> 8), uint8_t(kBenchWidth),
                         uint8_t(kBenchHeight >> 8), uint8_t(kBenchHeight)};

    Bytes ftyp;
    Put(ftyp, std::string("heic"));
    Put(ftyp, 0, 4);
    Put(ftyp, std::string("mif1heic"));
    ftyp = Box("ftyp", ftyp);
    auto meta = [&](uint64_t mdatData) {
      Bytes locations = iloc;
      uint64_t at = mdatData;
      for (size_t i = 0; i < count; ++i) {
        Put(locations, i + 1, 2);
        Put(locations, 0, 2);
        Put(locations, 0, 2);
        Put(locations, 1, 2);
        Put(locations, at, 4);
        Put(locations, datas[i].size(), 4);
        at += datas[i].size();
      }
      Put(locations, gridId, 2);
      Put(locations, 1, 2);  // in idat
      Put(locations, 0, 2);
      Put(locations, 1, 2);
      Put(locations, 0, 4);
      Put(locations, gridData.size(), 4);
      Bytes hdlr;
      Put(hdlr, 0, 4);
      Put(hdlr, std::string("pict"));
      Put(hdlr, Bytes(13, 0));
      Bytes pitm;
      Put(pitm, gridId, 2);
      Bytes body;
      Put(body, FullBox("hdlr", 0, hdlr));
      Put(body, FullBox("pitm", 0, pitm));
      Put(body, FullBox("iinf", 0, iinf));
      Put(body, FullBox("iloc", 1, locations));
      Put(body, iref);
      Bytes iprp = Box("ipco", ipco);
      Put(iprp, FullBox("ipma", 0, ipma, 1));  // 16-bit property indices
      Put(body, Box("iprp", iprp));
      Put(body, Box("idat", gridData));
      return FullBox("meta", 0, body);
    };
    const size_t metaSize = meta(0).size();
    Bytes file = ftyp;
    Put(file, meta(ftyp.size() + metaSize + 8));
    for (const Bytes& data : datas) Put(mdat, data);
    Put(file, Box("mdat", mdat));
    const std::string out = WorkFile("grid.heic");
    WriteFile(out, file);
    return out;
  }();
  return path;
}

// Where heif-convert writes: named for the format it picks by suffix, going nowhere.
std::string NullOutput(const std::string& suffix) {
  const std::string link = WorkFile("null." + suffix);
  if (!std::filesystem::exists(std::filesystem::symlink_status(link)))
    std::filesystem::create_symlink("/dev/null", link);
  return link;
}

template <class TWork>
double Seconds(TWork&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ToolSeconds(const std::string& command) {
  int status = 0;
  const double seconds = Seconds([&] { status = std::system((command + " >/dev/null 2>&1").c_str()); });
  return status == 0 ? seconds : 0;
}

struct TTriple {
  double Ours = 0;
  double Y4m = 0;
  double Png = 0;
};
std::map<std::string, TTriple>& Results() {
  static std::map<std::string, TTriple> results;
  return results;
}

void ReadAgainstHeifConvert(benchmark::State& state, const std::string& name, const std::string& path) {
  const Bytes bytes = ReadFile(path);
  TTriple& triple = Results()[name];
  const std::string y4m = "heif-convert --quiet " + path + " " + NullOutput("y4m");
  const std::string png = "heif-convert --quiet " + path + " " + NullOutput("png");
  for (auto _ : state) {
    const double ours = Seconds([&] {
      TImage image;
      TIOParams params;
      DecodeImage(bytes, "heic", image, params);
      benchmark::DoNotOptimize(image.Data().data());
    });
    const double y4mSeconds = ToolSeconds(y4m);
    const double pngSeconds = ToolSeconds(png);
    if (y4mSeconds <= 0 || pngSeconds <= 0) {
      state.SkipWithError("heif-convert failed");
      return;
    }
    triple.Ours += ours;
    triple.Y4m += y4mSeconds;
    triple.Png += pngSeconds;
    state.SetIterationTime(ours);
  }
}

void BM_ReadSingle(benchmark::State& state) { ReadAgainstHeifConvert(state, "single", SingleFile()); }
void BM_ReadGrid(benchmark::State& state) { ReadAgainstHeifConvert(state, "grid", GridFile()); }

BENCHMARK(BM_ReadSingle)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadGrid)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void PrintRatios(const std::string& name, const std::string& what) {
  const auto it = Results().find(name);
  if (it == Results().end() || it->second.Y4m <= 0) {
    std::printf("  %-34s not measured\n", what.c_str());
    return;
  }
  const TTriple& t = it->second;
  const double ratio = t.Ours / t.Y4m;
  std::printf("  %-34s ours / heif-convert to Y4M %6.3f   (target <= 1.10)%s\n", what.c_str(), ratio,
              ratio <= 1.10 ? "" : "   ABOVE TARGET");
  std::printf("  %-34s ours / heif-convert to PNG %6.3f\n", "", t.Ours / t.Png);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The files are made before the clock runs.
  SingleFile();
  GridFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nRead ratios on a 6000 x 4000 photo (heif-enc %s), wall-clock, measured alternately:\n",
              kEncodeOptions);
  PrintRatios("single", "single HEVC picture");
  PrintRatios("grid", "grid of 12 x 8 tiles of 512 x 512");
  std::printf("\nFiles: single %ju bytes, grid %ju bytes\n",
              static_cast<uintmax_t>(std::filesystem::file_size(SingleFile())),
              static_cast<uintmax_t>(std::filesystem::file_size(GridFile())));
  return 0;
}
