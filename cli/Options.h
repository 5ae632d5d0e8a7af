// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One table of options per verb: QCommandLineParser parses a verb's arguments from it, and the
// tool's help is made from the same table, so the two never disagree.

#include <QCommandLineParser>

#include <optional>
#include <string>
#include <vector>

struct TOptionRow {
  const char* Name;       // "to" for --to; a single character is also a short option ("0": -0)
  const char* ValueName;  // "DIR" for an option that takes a value; nullptr for a switch
  const char* Help;
};

struct TVerbTable {
  std::string Positional;  // the arguments that are not options: "IN OUT", "[FILES...|-]"
  std::vector<TOptionRow> Options;
};

class TVerbOptions {
public:
  // Parses args by the table. Throws TUsageError for an unknown option, a missing value, or an
  // option given twice.
  TVerbOptions(const TVerbTable& table, const std::vector<std::string>& args);

  bool IsSet(const char* name) const;
  std::optional<std::string> Value(const char* name) const;
  const std::vector<std::string>& Positional() const { return Files; }

private:
  QCommandLineParser Parser;
  std::vector<std::string> Files;
};

// The verb's line and its options, for the tool's help.
std::string VerbHelp(const std::string& name, const std::string& help, const TVerbTable& table);
