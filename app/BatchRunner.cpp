// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BatchRunner.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "common/FileUtil.h"

// Begin resets every per-run member, Tally_ included, so nothing from a previous run is carried
// into the next.
TBatchRunner::TBatchRunner(QObject* parent) : QObject(parent) {}

void TBatchRunner::Begin(std::vector<TPlannedFile> files, TRunState state, bool sameFolder,
                         bool remark) {
  // Serial_ goes up on each Begin and End, so a caller that recorded it before waiting can tell
  // afterwards that the run was replaced or closed.
  ++Serial_;
  State_ = state;
  Queue.assign(files.begin(), files.end());
  Current_ = {};
  FileNumber_ = 0;
  // FileCount_ keeps the total while Queue shrinks; FileNumber_ starts at 0 and TakeNext raises it
  // before each file, so with three files the numbers shown are 1, 2, 3.
  FileCount_ = static_cast<int>(files.size());
  StopRequested_ = false;
  SameFolder_ = sameFolder;
  Remark_ = remark;
  Tally_ = {};
}

void TBatchRunner::End() {
  // Tally_ is left as it is, so the closing box can still read it after End.
  ++Serial_;
  State_ = TRunState::Idle;
  // With the queue emptied, any later TakeNext returns false.
  Queue.clear();
}

bool TBatchRunner::TakeNext() {
  if (Queue.empty()) return false;
  Current_ = std::move(Queue.front());
  Queue.pop_front();
  ++FileNumber_;
  return true;
}

TBatchRunner::TLoad TBatchRunner::LoadCurrent(TBatchRun run, TImage& image, TIOParams& params,
                                              std::string& reason) {
  run.Remark = Remark_;
  // Await runs an event loop, so the window's handlers can run while the worker works. The worker
  // therefore reads these copies instead of members those handlers could change.
  const TPlannedFile file = Current_;
  const bool sameFolder = SameFolder_;
  TBatchFileResult result;
  bool load = false;
  try {
    Await([&] {
      // The same-folder question is answered with the answer given before the run, for whichever
      // folder is asked about.
      load = LoadBatchSource(file, run, [sameFolder](const std::string&) { return sameFolder; },
                             image, params, result);
    });
  } catch (...) {
    // A thrown error is written into result, so the checks below count it instead of letting it
    // leave the method.
    FailBatchFile(std::current_exception(), file, result);
  }
  if (load) return TLoad::Loaded;
  reason = result.Reason;
  const std::string name = FileNameOf(file.Source);
  // Only a Failed status counts as unreadable. Among the other outcomes, only the kAlreadyMarked
  // reason is listed in MarkedBefore.
  if (result.Status == TBatchStatus::Failed) {
    Tally_.Unreadable.push_back(name);
    return TLoad::Unreadable;
  }
  if (result.Reason == kAlreadyMarked) Tally_.MarkedBefore.push_back(name);
  return TLoad::LeftAlone;
}

void TBatchRunner::WriteCurrent(TImage image, const TIOParams& params, TBatchRun run,
                                bool logoLeftOut) {
  run.Remark = Remark_;
  const TPlannedFile file = Current_;
  TBatchFileResult result;
  try {
    Await([&] { WriteBatchResult(file, image, params, run, result); });
  } catch (...) {
    FailBatchFile(std::current_exception(), file, result);
  }
  const std::string name = FileNameOf(file.Source);
  // Any status but Written counts as failed, listed as, for example, "a.jpg (reason)".
  if (result.Status != TBatchStatus::Written) {
    Tally_.Failed.push_back(name + " (" + result.Reason + ")");
    return;
  }
  ++Tally_.Written;
  if (logoLeftOut) Tally_.WithoutLogo.push_back(name);
}

void TBatchRunner::Await(const std::function<void()>& work) {
  Working_ = true;
  std::exception_ptr failure;
  QEventLoop loop;
  QFutureWatcher<void> watcher;
  // The watcher is connected before the future is set, and isFinished is checked before exec.
  // Without the check, work that ends before exec would leave the loop waiting for a signal that
  // already came.
  QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  // Exceptions cannot cross to this thread by themselves, so the worker stores the failure and it
  // is rethrown here once the worker has finished.
  watcher.setFuture(QtConcurrent::run([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  emit WorkWaiting();
  if (!watcher.isFinished()) loop.exec();
  // This makes sure the worker is done before failure and the captured locals go out of scope.
  watcher.waitForFinished();
  Working_ = false;
  if (failure) std::rethrow_exception(failure);
}
