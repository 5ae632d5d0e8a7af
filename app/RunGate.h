// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TRunGate: the busy flag and the 200 ms retry timer of a pipeline (the main window's and the
// batch dialog's preview). A run asked for while one is at work is not queued: it switches the
// timer on, and however many requests arrive, the timer starts exactly one further run once the
// gate is free, with the settings of that moment.

#include <QObject>
#include <QTimer>

#include <functional>

class TRunGate {
public:
  // run starts a run again when the timer fires; blocked tells of other work that holds runs
  // back too (a file being loaded beside the window).
  TRunGate(QObject* owner, std::function<void()> run, std::function<bool()> blocked = {});

  // Clears the flag when the run ends, normally or by an error.
  class THold {
  public:
    explicit THold(bool& flag) : Flag(flag) { Flag = true; }
    ~THold() { Flag = false; }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

  private:
    bool& Flag;
  };

  // Whether a run may start now. When not, the timer is on and the window's pending events are
  // handled (the point where a run in progress lets the user go on working); the caller returns.
  bool MayRun();
  // Sets the flag for the life of the hold.
  [[nodiscard]] THold Hold() { return THold(Busy_); }

  bool Busy() const { return Busy_; }
  QTimer& Timer() { return Retry; }
  void Reset();

private:
  void TimerFired();

  std::function<void()> Run;
  std::function<bool()> Blocked;
  QTimer Retry;
  bool Busy_ = false;
};
