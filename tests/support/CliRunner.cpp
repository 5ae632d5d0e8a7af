// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/CliRunner.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/TestUtil.h"

// Runs the program named by VANTORIA_CLI with the same arguments and environment.
TCliResult RunCli(const std::string& args, const std::string& environment) {
  return RunProgram(VANTORIA_CLI, args, environment);
}

TCliResult RunProgram(const std::string& program, const std::string& args,
                      const std::string& environment) {
  TTempDir dir;
  const std::string errFile = dir.File("stderr.txt");
  // Standard error goes to a file, so the pipe carries standard output alone; args are not quoted
  // here.
  const std::string command = (environment.empty() ? "" : environment + " ") +
                              ShellQuote(program) + " " + args + " 2>" + ShellQuote(errFile);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  TCliResult result;
  char buffer[4096];
  // Appends exactly the bytes each fread returned, until it returns 0 at the end of output.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Out.append(buffer, got);
  const int status = pclose(pipe);
  // pclose gives a wait status; a run ended by a signal has no exit code and reports -1.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose, when the shell has finished writing the file.
  const std::vector<uint8_t> err = ReadBytes(errFile);
  result.Err.assign(err.begin(), err.end());
  return result;
}
