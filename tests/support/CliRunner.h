// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Runs the command-line tool as a script would: arguments through the shell, standard output
// and standard error kept apart, the exit status as the shell sees it.

#include <string>

struct TCliResult {
  int Status = -1;  // the exit status; -1 when the tool did not exit normally
  std::string Out;
  std::string Err;
};

// args are passed to the shell as they stand (quote paths with ShellQuote); environment, when
// given, goes in front of the command ("HOME=/home/u", "env -u XDG_RUNTIME_DIR").
TCliResult RunCli(const std::string& args, const std::string& environment = "");

// The same for another program of ours, by its path.
TCliResult RunProgram(const std::string& program, const std::string& args,
                      const std::string& environment = "");
