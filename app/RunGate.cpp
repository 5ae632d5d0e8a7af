// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RunGate.h"

#include <QCoreApplication>

TRunGate::TRunGate(QObject* owner, std::function<void()> run, std::function<bool()> blocked)
    : Run(std::move(run)), Blocked(std::move(blocked)) {
  Retry.setInterval(200);
  // Owner is the context: the connection ends when owner is destroyed.
  QObject::connect(&Retry, &QTimer::timeout, owner, [this] { TimerFired(); });
}

bool TRunGate::MayRun() {
  if (!Busy_ && !(Blocked && Blocked())) return true;
  // Restarting a running timer keeps one timer, however many requests are refused.
  Retry.start();
  QCoreApplication::processEvents();
  return false;
}

void TRunGate::TimerFired() {
  // Still busy or blocked: the timer stays on and tries again.
  if (Busy_ || (Blocked && Blocked())) return;
  Retry.stop();
  Run();
}

void TRunGate::Reset() {
  Retry.stop();
  Busy_ = false;
}
