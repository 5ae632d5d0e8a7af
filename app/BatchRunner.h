// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TBatchRunner: one run of the batch dialog. It owns the planned files still to do, the run's
// state (idle, unattended, confirmed file by file), what became of each file, and the long work
// on a file (loading, writing), which runs beside the window through QtConcurrent while the
// window goes on handling input. The dialog shows, asks and previews; the steps of each file
// are the batch module's, the same the command line takes.

#include <QObject>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

enum class TRunState { Idle, Unattended, Confirmed };

// What became of a run's files, by name, for the closing box.
struct TBatchTally {
  int Written = 0;
  std::vector<std::string> Failed;        // "name (reason)": not saved
  std::vector<std::string> Unreadable;    // could not be read, so never marked
  std::vector<std::string> MarkedBefore;  // left alone: marked with these settings already
  std::vector<std::string> WithoutLogo;   // saved, but without their logo
  bool AllSaved() const { return Failed.empty() && Unreadable.empty(); }
};

class TBatchRunner : public QObject {
  Q_OBJECT
public:
  explicit TBatchRunner(QObject* parent = nullptr);

  // A run of the planned files begins, in the given state, with the answers asked before it:
  // whether files go back into their own folder, whether marked files are marked again.
  void Begin(std::vector<TPlannedFile> files, TRunState state, bool sameFolder, bool remark);
  // The run is over (finished, stopped, or its dialog closed): work that comes back after
  // this finds the run gone and does nothing more.
  void End();

  TRunState State() const { return State_; }
  bool Running() const { return State_ != TRunState::Idle; }
  bool Confirmed() const { return State_ == TRunState::Confirmed; }
  // A file is being loaded or written beside the window.
  bool Working() const { return Working_; }
  // Changes with each Begin and End: a caller that saw it before waiting compares it after.
  int Serial() const { return Serial_; }

  void RequestStop() { StopRequested_ = true; }
  bool StopRequested() const { return StopRequested_; }

  // Takes the next file off the queue; false when none is left.
  bool TakeNext();
  const TPlannedFile& Current() const { return Current_; }
  int FileNumber() const { return FileNumber_; }
  int FileCount() const { return FileCount_; }

  // The first step for the current file, beside the window, with the run's settings of this
  // moment and the answers given before the run: Loaded with its pixels when it is to be
  // marked; otherwise it is counted (unreadable, marked before) and reason says why.
  enum class TLoad { Loaded, Unreadable, LeftAlone };
  TLoad LoadCurrent(TBatchRun run, TImage& image, TIOParams& params, std::string& reason);
  // The last step for the current file, beside the window: the stamped image is resized,
  // given the hidden text and written; counted as written (noting a logo left out) or failed.
  void WriteCurrent(TImage image, const TIOParams& params, TBatchRun run, bool logoLeftOut);

  const TBatchTally& Tally() const { return Tally_; }

signals:
  // A file is being loaded or written beside the window, which now handles input.
  void WorkWaiting();

private:
  // Runs work on Qt's thread pool and handles the window's events until it is done; rethrows
  // what the work threw.
  void Await(const std::function<void()>& work);

  TRunState State_ = TRunState::Idle;
  std::deque<TPlannedFile> Queue;
  TPlannedFile Current_;
  int FileNumber_ = 0;
  int FileCount_ = 0;
  int Serial_ = 0;
  bool Working_ = false;
  bool StopRequested_ = false;
  bool SameFolder_ = false;
  bool Remark_ = false;
  TBatchTally Tally_;
};
