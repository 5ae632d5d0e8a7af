// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A batch run planned before it works: each input once, where its result goes, and every
// problem that can be seen before the first file is touched. The dialog and vantoria-cli both
// plan with it and then walk the plan's files.
//
// Problems:
// - the same file given twice (by two paths, or a path and a link to it) is one input;
// - two inputs whose results would land on one path (DCIM/100CANON/IMG_0001.JPG and
//   DCIM/101CANON/IMG_0001.JPG into one folder, or y.jpg and y.tif converted to PNG);
// - a result that would replace another input of the run before that input is read;
// - a target folder that does not exist yet (made, with its parents, before the work).
// Colliding inputs are either left out and named (the caller refuses the run or asks), or
// written under numbered names ("IMG_0001-2.JPG").

#include <string>
#include <vector>

#include "batch/OutputNaming.h"

enum class TCollisionPolicy {
  Refuse,  // colliding inputs are not planned; the plan names them
  Number,  // every input after the first of a collision gets "-2", "-3", ... before its extension
};

struct TPlannedFile {
  std::string Source;  // as given
  std::string Output;  // where its result goes
  // The target folder is the source's own folder: in the dialog the user is asked before the
  // source is replaced; without anyone to ask the file is skipped.
  bool SameFolder = false;
};

// Inputs that would all write Output; none of them is planned under the refusing policy.
struct TPlanCollision {
  std::string Output;
  std::vector<std::string> Sources;
  bool ReplacesInput = false;  // Output is one of the run's other inputs
};

struct TBatchPlan {
  std::vector<TPlannedFile> Files;         // in the order given, each input once
  std::vector<std::string> Duplicates;     // inputs left out as the same file as an earlier one
  std::vector<TPlanCollision> Collisions;  // left out under the refusing policy
  std::string FolderToCreate;              // the target folder when it does not exist yet

  bool HasCollisions() const { return !Collisions.empty(); }
};

TBatchPlan PlanBatch(const std::vector<std::string>& inputs, const TOutputOptions& options,
                     TCollisionPolicy policy);

// Makes the plan's missing target folder with its parents, as "mkdir -p" would. Throws
// TFileError naming the folder when it cannot.
void CreateTargetFolder(const TBatchPlan& plan);

// "name-2.ext" for n = 2: the number goes before the extension.
std::string NumberedPath(const std::string& path, int n);
