// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// batch: the batch dialog's unattended run without a window, for scripts and job runners.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "common/FileUtil.h"
#include "batch/OutputNaming.h"
#include "cli/Json.h"
#include "cli/Verbs.h"
#include "engine/TextRaster.h"
#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "settings/Profile.h"

namespace {

struct TBatchArguments {
  std::string Profile;
  std::optional<TNameMode> Mode;
  std::string TargetDir;
  std::optional<int32_t> Convert;  // index into the output types
  std::string ConvertExtension;    // ".ppm": the extension asked for
  std::optional<std::pair<int32_t, int32_t>> Resize;
  int Jobs = 0;
  bool SkipExisting = false;
  bool Remark = false;
  TCollisionPolicy OnCollision = TCollisionPolicy::Refuse;
  int ShardIndex = 0;
  int ShardCount = 1;
  std::string Manifest;
  bool FromStdin = false;
  bool NulSeparated = false;
  std::vector<std::string> Files;
};

int32_t OutputTypeIndex(std::string ext) {
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  const auto types = OutputFileTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    const auto& extensions = types[i]->Extensions;
    if (std::find(extensions.begin(), extensions.end(), AsciiLower(ext)) != extensions.end())
      return static_cast<int32_t>(i);
    // ".pxm" is the list's name for the portable pixmaps.
    if (OutputExtension(static_cast<int32_t>(i)) == "." + AsciiLower(ext))
      return static_cast<int32_t>(i);
  }
  throw TUsageError("--convert: no output type has the extension \"" + ext + "\"");
}

// Either side may be 0 (it follows from the other by the aspect ratio), not both.
std::pair<int32_t, int32_t> ParseSize(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos)
    throw TUsageError("--resize takes WIDTHxHEIGHT, not \"" + text + "\"");
  const int32_t width = ParseIntArgument(text.substr(0, x), "--resize width", 0, 1000000);
  const int32_t height = ParseIntArgument(text.substr(x + 1), "--resize height", 0, 1000000);
  if (width == 0 && height == 0)
    throw TUsageError("--resize needs a width or a height, not \"" + text + "\"");
  return {width, height};
}

const TVerbTable& BatchTable() {
  static const TVerbTable table{
      "[FILES...|-|-0]",
      {
          {"profile", "FILE.prw", "the marks, their switches and the output options (required)"},
          {"overwrite", nullptr, "write each result over its source"},
          {"suffix", nullptr, "write each result beside its source, \"_w\" added (the default)"},
          {"to", "DIR", "write the results into DIR, made when missing"},
          {"convert", "EXT", "write every result in the type of EXT (png, jpg, ppm, ...)"},
          {"resize", "WxH", "resize to W x H pixels; 0 for one side keeps the aspect ratio"},
          {"jobs", "N", "work on N files at once (default: every core)"},
          {"if-exists", "overwrite|skip", "what to do with an output that exists"},
          {"remark", nullptr, "mark again a file that carries this run's record"},
          {"on-collision", "refuse|number",
           "two inputs writing one output: refuse the run (default) or number the names"},
          {"shard", "I/N", "take the I-th of N equal parts of the sorted list"},
          {"manifest", "FILE", "append one JSON line per file to FILE"},
          {"0", nullptr, "read NUL-separated file names from standard input"},
      }};
  return table;
}

TBatchArguments ParseBatchArguments(const TVerbOptions& options) {
  TBatchArguments parsed;
  int modes = 0;
  if (options.IsSet("overwrite")) parsed.Mode = TNameMode::Overwrite, ++modes;
  if (options.IsSet("suffix")) parsed.Mode = TNameMode::Suffix, ++modes;
  if (const auto dir = options.Value("to")) parsed.Mode = TNameMode::ToDir, parsed.TargetDir = *dir, ++modes;
  if (modes > 1) throw TUsageError("choose one of --overwrite, --suffix and --to");
  parsed.Profile = options.Value("profile").value_or("");
  if (const auto v = options.Value("convert")) {
    std::string ext = AsciiLower(*v);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    parsed.Convert = OutputTypeIndex(ext);
    // An extension of the type's own is kept; the list's name for a group of types is not.
    const auto& own = OutputFileTypes()[*parsed.Convert]->Extensions;
    if (std::find(own.begin(), own.end(), ext) != own.end()) parsed.ConvertExtension = "." + ext;
  }
  if (const auto v = options.Value("resize")) parsed.Resize = ParseSize(*v);
  if (const auto v = options.Value("jobs")) parsed.Jobs = ParseIntArgument(*v, "--jobs", 1, 256);
  if (const auto v = options.Value("if-exists")) {
    if (*v != "overwrite" && *v != "skip")
      throw TUsageError("--if-exists takes overwrite or skip, not \"" + *v + "\"");
    parsed.SkipExisting = *v == "skip";
  }
  parsed.Remark = options.IsSet("remark");
  if (const auto v = options.Value("on-collision")) {
    if (*v != "refuse" && *v != "number")
      throw TUsageError("--on-collision takes refuse or number, not \"" + *v + "\"");
    parsed.OnCollision = *v == "number" ? TCollisionPolicy::Number : TCollisionPolicy::Refuse;
  }
  if (const auto v = options.Value("shard")) {
    const size_t slash = v->find('/');
    if (slash == std::string::npos) throw TUsageError("--shard takes I/N, not \"" + *v + "\"");
    parsed.ShardCount = ParseIntArgument(v->substr(slash + 1), "--shard N", 1, 1000000);
    parsed.ShardIndex = ParseIntArgument(v->substr(0, slash), "--shard I", 0, parsed.ShardCount - 1);
  }
  parsed.Manifest = options.Value("manifest").value_or("");
  parsed.NulSeparated = options.IsSet("0");
  parsed.FromStdin = parsed.NulSeparated;
  for (const std::string& file : options.Positional()) {
    if (file == "-")
      parsed.FromStdin = true;
    else
      parsed.Files.push_back(file);
  }
  if (parsed.Profile.empty()) throw TUsageError("batch needs --profile FILE");
  if (parsed.FromStdin && !parsed.Files.empty())
    throw TUsageError("batch takes files or - (standard input), not both");
  if (!parsed.FromStdin && parsed.Files.empty()) throw TUsageError("batch needs files, or -");
  return parsed;
}

std::vector<std::string> ReadFileList(std::istream& in, char separator) {
  std::vector<std::string> files;
  std::string line;
  while (std::getline(in, line, separator)) {
    if (separator == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) files.push_back(line);
  }
  return files;
}

// The I-th of N equal parts of the sorted list, so every machine of a job array agrees on its
// share without talking to the others.
template <class T>
std::vector<T> ShardOf(const std::vector<T>& files, int index, int count) {
  const size_t begin = files.size() * index / count, end = files.size() * (index + 1) / count;
  return {files.begin() + begin, files.begin() + end};
}

// Colliding inputs are named before any work is done.
void RefuseCollisions(const TBatchPlan& plan) {
  if (!plan.HasCollisions()) return;
  for (const TPlanCollision& c : plan.Collisions) {
    std::string sources;
    for (const std::string& s : c.Sources) sources += (sources.empty() ? "" : ", ") + s;
    if (c.ReplacesInput)
      std::cerr << "vantoria-cli: collision: the result of " << sources << " would replace "
                << c.Output << ", another input of the run\n";
    else
      std::cerr << "vantoria-cli: collision: " << sources << " would all be written to "
                << c.Output << "\n";
  }
  throw TUsageError(std::to_string(plan.Collisions.size()) +
                    " output(s) would be written twice or over an input; nothing was done "
                    "(--on-collision number writes numbered names instead)",
                    false);
}

// The manifest: one JSON line per file, each appended whole with one write, so shards of one
// run may share the file. A line that cannot be written fails the run.
class TManifest {
public:
  explicit TManifest(const std::string& path) : Path(path) {
    if (path.empty()) return;
    Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (Fd < 0) throw std::runtime_error("cannot write the manifest " + path + ": " + std::strerror(errno));
  }
  ~TManifest() {
    if (Fd >= 0) ::close(Fd);
  }
  bool IsOpen() const { return Fd >= 0; }
  void Write(const std::string& line) {
    if (Fd < 0 || !Error.empty()) return;
    const std::string whole = line + "\n";
    const ssize_t put = ::write(Fd, whole.data(), whole.size());
    if (put != static_cast<ssize_t>(whole.size()))
      Error = put < 0 ? std::strerror(errno) : "the line was cut short";
  }
  // Empty when every line was written and the file closed cleanly.
  std::string Finish() {
    if (Fd >= 0 && ::fsync(Fd) != 0 && errno != EINVAL && Error.empty()) Error = std::strerror(errno);
    if (Fd >= 0 && ::close(Fd) != 0 && Error.empty()) Error = std::strerror(errno);
    Fd = -1;
    return Error.empty() ? std::string() : "cannot write the manifest " + Path + ": " + Error;
  }

private:
  std::string Path;
  int Fd = -1;
  std::string Error;
};

std::string Sha256Of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toStdString();
}

const char* StatusName(const TBatchFileResult& result) {
  switch (result.Status) {
    case TBatchStatus::Written:
      return result.Notes.empty() ? "written" : "written with notes";
    case TBatchStatus::Skipped:
      return "skipped";
    case TBatchStatus::Failed:
      return "failed";
  }
  return "failed";
}

// Progress on standard error: a bar that redraws itself on a terminal, plain lines otherwise.
class TProgress {
 public:
  explicit TProgress(size_t total) : Total(total), Terminal(isatty(STDERR_FILENO) != 0) {}

  void Line(const std::string& text) {
    if (Terminal && Drawn) std::cerr << "\r\033[K";
    std::cerr << text << "\n";
    if (Terminal && Drawn) Draw();
  }

  void Done(const std::string& source) {
    ++Count;
    if (!Terminal) {
      std::cerr << "[" << Count << "/" << Total << "] " << source << "\n";
      return;
    }
    Draw();
  }

  void Finish() {
    if (Terminal && Drawn) std::cerr << "\n";
  }

 private:
  void Draw() {
    constexpr size_t kWidth = 30;
    const size_t filled = Total == 0 ? kWidth : Count * kWidth / Total;
    std::cerr << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
              << Count << "/" << Total << std::flush;
    Drawn = true;
  }

  size_t Total;
  size_t Count = 0;
  bool Terminal;
  bool Drawn = false;
};

// Every file allocates and frees blocks of tens of megabytes (the decoded photo, the resampler's
// work image). By default glibc maps each afresh and returns it on free, so the kernel clears
// every page again for the next file. One heap that keeps freed memory lets the next file
// reuse those pages; worker threads would each get a heap of their own that maps large blocks
// anyway, so they share the main one (they allocate little apart from these blocks).
void KeepFreedMemory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The order the workers take the files in. One job takes them as planned. Several take the
// largest first: photos of a card differ in size (cameras, crops), and a large one left for
// the end keeps one worker busy while the others are idle; the file's size stands for its work.
std::vector<size_t> WorkOrder(const std::vector<TPlannedFile>& files, int jobs) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (jobs <= 1) return order;
  std::vector<uintmax_t> sizes(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    sizes[i] = std::filesystem::file_size(files[i].Source, error);
    if (error) sizes[i] = 0;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

int CmdBatch(const TVerbOptions& options) {
  TBatchArguments parsed = ParseBatchArguments(options);
  KeepFreedMemory();
  CheckProfileArgument(parsed.Profile);
  if (parsed.FromStdin) parsed.Files = ReadFileList(std::cin, parsed.NulSeparated ? '\0' : '\n');

  TBatchRun run;
  run.Settings = DefaultWatermarkSettings("", "");
  LoadProfile(parsed.Profile, run.Settings, "", run.Switches);
  for (const std::string& note : ClampProfileValues(run.Settings))
    std::cerr << "vantoria-cli: note: " << parsed.Profile << ": " << note << "\n";
  CheckRobustCode(parsed.Profile, run.Settings);
  if (parsed.Convert) {
    run.Settings.BatchKeepFormat = false;
    run.Settings.BatchNewFormat = *parsed.Convert;
  }
  if (parsed.Resize) {
    run.Settings.ResizeApply = true;
    run.Settings.ResizeWidth = parsed.Resize->first;
    run.Settings.ResizeHeight = parsed.Resize->second;
  }
  if (parsed.Mode == TNameMode::ToDir) run.Settings.TargetDir = parsed.TargetDir;
  run.Values = RunValuesFromSettings(run.Settings);
  run.Output = OutputOptionsFromSettings(run.Settings, parsed.Mode.value_or(TNameMode::Suffix));
  run.Output.Extension = parsed.ConvertExtension;
  run.SkipExisting = parsed.SkipExisting;
  run.Remark = parsed.Remark;

  // The whole list is planned, in one order, before it is shared out: every shard of a job
  // array then agrees on the collisions and on the numbered names.
  std::vector<std::string> sorted = parsed.Files;
  std::sort(sorted.begin(), sorted.end());
  const TBatchPlan plan = PlanBatch(sorted, run.Output, parsed.OnCollision);
  RefuseCollisions(plan);
  for (const std::string& duplicate : plan.Duplicates)
    std::cerr << "vantoria-cli: note: " << duplicate
              << " is the same file as an earlier input; it is marked once\n";
  const std::vector<TPlannedFile> files = ShardOf(plan.Files, parsed.ShardIndex, parsed.ShardCount);
  CreateTargetFolder(plan);
  std::set<std::string> folders;
  for (const TPlannedFile& file : files) folders.insert(FolderOf(file.Output));
  for (const std::string& folder : folders) RemoveStaleTemporaries(folder);

  TImage logo;
  if (run.Switches.Logo && !run.Settings.LogoFile.empty()) {
    TIOParams logoParams;
    try {
      LoadImageFile(run.Settings.LogoFile, logo, logoParams);
    } catch (const std::exception& e) {
      throw std::runtime_error("the logo " + run.Settings.LogoFile + " cannot be loaded: " +
                               e.what());
    }
  }
  run.Logo = &logo;
  SetMarkingRecord(run);
  std::optional<TFontSession> fonts;
  if (run.Switches.Text && !run.Settings.WaterText.empty()) {
    fonts.emplace();
    // Settles the font database on this thread before the workers draw.
    MeasureText(run.Settings.WaterText,
                {run.Settings.FontName, run.Settings.FontSize, run.Settings.FontColor, {}});
  }

  std::vector<std::string> sources;
  for (const TPlannedFile& file : files) sources.push_back(file.Source);
  const auto losing = TypesLosingHiddenText(run, sources);
  if (!losing.empty()) {
    std::string names;
    for (const auto& name : losing) names += (names.empty() ? "" : ", ") + name;
    std::cerr << "vantoria-cli: note: " << names
              << " files cannot keep the hidden text; those outputs will not carry it\n";
  }

  TManifest manifest(parsed.Manifest);

  const int jobs = std::max(
      1, std::min<int>(parsed.Jobs > 0
                           ? parsed.Jobs
                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
                       static_cast<int>(files.size())));
  std::mutex stampLock;
  if (jobs > 1) run.StampLock = &stampLock;

  std::mutex reportLock;
  TProgress progress(files.size());
  size_t written = 0, skipped = 0, failed = 0;
  const std::vector<size_t> order = WorkOrder(files, jobs);
  std::atomic<size_t> next{0};
  // The same-folder question has no one to answer it here: such a file is skipped, as the
  // dialog does on "No"; --overwrite says it on purpose.
  const TSameDirQuestion sameDir = nullptr;
  const auto worker = [&] {
    const TPixelBufferReuse reuse;
    for (size_t n = next++; n < order.size(); n = next++) {
      const TPlannedFile& file = files[order[n]];
      const std::string& source = file.Source;
      const TBatchFileResult result = ProcessBatchFile(file, run, sameDir);
      // Only the manifest shows the hash; reading every output back costs time otherwise.
      const std::string hash =
          !manifest.IsOpen() || result.Status == TBatchStatus::Failed || result.Output.empty()
              ? std::string()
              : Sha256Of(result.Output);
      std::lock_guard<std::mutex> lock(reportLock);
      switch (result.Status) {
        case TBatchStatus::Written:
          ++written;
          break;
        case TBatchStatus::Skipped:
          ++skipped;
          progress.Line("vantoria-cli: skipped: " + source + ": " + result.Reason);
          break;
        case TBatchStatus::Failed:
          ++failed;
          progress.Line("vantoria-cli: failed: " + source + ": " + result.Reason);
          break;
      }
      for (const auto& note : result.Notes)
        progress.Line("vantoria-cli: note: " + source + ": " + note);
      if (manifest.IsOpen()) {
        TJsonObject line;
        line.Add("input", source)
            .Add("output", result.Output)
            .Add("status", StatusName(result))
            .Add("reason", result.Reason)
            .Add("notes", result.Notes)
            .Add("sha256", hash);
        manifest.Write(line.Text());
      }
      progress.Done(source);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (auto& thread : threads) thread.join();
  progress.Finish();
  std::cerr << written << " written, " << skipped << " skipped, " << failed << " failed\n";
  if (const std::string error = manifest.Finish(); !error.empty()) {
    std::cerr << "vantoria-cli: " << error << "\n";
    return 1;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

std::vector<TVerb> BatchVerbs() {
  return {{"batch", "the batch dialog's unattended run over many files", BatchTable(), CmdBatch}};
}
