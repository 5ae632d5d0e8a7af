// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batch/BatchPlan.h"

#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "common/FileUtil.h"

namespace fs = std::filesystem;

namespace {

// What names one file on disk: its device and inode when it exists, else its normalised
// absolute path (with the existing part of the folder resolved, so "a/../b/x" and a link to
// "b" agree).
std::string IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error).lexically_normal();
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
  return (error ? absolute : folder / absolute.filename()).string();
}

std::string TargetFolderOf(const TOutputOptions& options) {
  std::string dir = options.TargetDir.empty() ? std::string("./") : options.TargetDir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string NumberedPath(const std::string& path, int n) {
  return InsertSuffix(path, "-" + std::to_string(n));
}

TBatchPlan PlanBatch(const std::vector<std::string>& inputs, const TOutputOptions& options,
                     TCollisionPolicy policy) {
  TBatchPlan plan;
  if (options.Mode == TNameMode::ToDir) {
    const std::string dir = TargetFolderOf(options);
    std::error_code error;
    if (!fs::exists(dir, error)) plan.FolderToCreate = dir;
  }

  // Each input once, by identity.
  std::vector<TPlannedFile> files;
  std::map<std::string, size_t> inputIndex;  // identity -> index into files
  for (const std::string& source : inputs) {
    if (!inputIndex.emplace(IdentityOf(source), files.size()).second) {
      plan.Duplicates.push_back(source);
      continue;
    }
    bool sameFolder = false;
    const std::string output = *OutputPath(source, options, [&](const std::string&) {
      sameFolder = true;
      return true;
    });
    files.push_back({source, output, sameFolder});
  }

  // Which inputs write which output; a result that lands on another input counts as a
  // collision with that input, which is read first only if it comes first.
  std::map<std::string, std::vector<size_t>> writers;
  std::vector<std::string> outputIds(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    outputIds[i] = IdentityOf(files[i].Output);
    writers[outputIds[i]].push_back(i);
  }

  std::set<size_t> refused;
  std::set<std::string> taken;  // identities of every planned output and every input
  for (const auto& [identity, index] : inputIndex) taken.insert(identity);
  for (const auto& [identity, indexes] : writers) {
    const auto other = inputIndex.find(identity);
    const bool replacesInput =
        other != inputIndex.end() && (indexes.size() > 1 || indexes[0] != other->second);
    if (indexes.size() == 1 && !replacesInput) continue;
    if (policy == TCollisionPolicy::Refuse) {
      TPlanCollision collision{files[indexes[0]].Output, {}, replacesInput};
      for (size_t i : indexes) {
        collision.Sources.push_back(files[i].Source);
        refused.insert(i);
      }
      plan.Collisions.push_back(std::move(collision));
      continue;
    }
    // The writer that is the output's own source keeps the name; so does the first writer
    // when the output is no input of the run. Every other one is numbered past every name the
    // run takes, whatever the folder holds: the same list always gets the same names, so a
    // run again (or resumed with --if-exists skip) finds its own outputs instead of numbering
    // past them.
    const size_t keeper =
        other != inputIndex.end() && std::find(indexes.begin(), indexes.end(), other->second) !=
                                         indexes.end()
            ? other->second
            : (replacesInput ? files.size() : indexes[0]);
    for (size_t i : indexes) {
      if (i == keeper) continue;
      for (int n = 2;; ++n) {
        const std::string candidate = NumberedPath(files[i].Output, n);
        const std::string id = IdentityOf(candidate);
        if (taken.count(id) || writers.count(id)) continue;
        files[i].Output = candidate;
        taken.insert(id);
        break;
      }
    }
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (!refused.count(i)) plan.Files.push_back(files[i]);
  return plan;
}

void CreateTargetFolder(const TBatchPlan& plan) {
  if (plan.FolderToCreate.empty()) return;
  std::error_code error;
  fs::create_directories(plan.FolderToCreate, error);
  if (error)
    throw TFileError("cannot create the target folder " + plan.FolderToCreate + ": " +
                     error.message());
}
