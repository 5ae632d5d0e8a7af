// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// vantoria-cli: the program's rules without a window, for scripts and tests.

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Verbs.h"
#include "common/Version.h"

int ParseIntArgument(const std::string& text, const char* what, int low, int high) {
  size_t used = 0;
  int value = 0;
  try {
    // std::stoi throws when text starts with no number or overflows int; used then falls back to
    // zero so the check below refuses it.
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The empty test is needed: stoi throws on empty text, and used, reset to zero, would then equal
  // its size. Trailing text is refused: "12x" parses 12 with used 2 of 3.
  if (text.empty() || used != text.size() || value < low || value > high)
    throw TUsageError(std::string(what) + " must be a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

const std::vector<std::string>& ExpectFiles(const TVerbOptions& options, size_t count,
                                            const char* what) {
  if (options.Positional().size() != count) throw TUsageError(what);
  return options.Positional();
}

namespace {

std::vector<TVerb> AllVerbs() {
  std::vector<TVerb> verbs;
  // The group order sets the order of the help text and, should two verbs share a name, which one
  // the loop in main runs.
  for (auto group : {ImageVerbs, MarkVerbs, ProfileVerbs, BatchVerbs})
    for (auto& verb : group()) verbs.push_back(std::move(verb));
  return verbs;
}

std::string UsageText(const std::vector<TVerb>& verbs) {
  std::string text = "usage: vantoria-cli VERB ARGUMENTS\n";
  for (const auto& verb : verbs) text += VerbHelp(verb.Name, verb.Help, verb.Table);
  text += "  --help, -h\n      print this help; VERB --help prints one verb's\n"
          "  --version, -V\n      print the version\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<TVerb> verbs = AllVerbs();
  const std::string usage = UsageText(verbs);
  if (argc < 2) {
    std::cerr << usage;
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << usage;
    return 0;
  }
  if (name == "--version" || name == "-V") {
    std::cout << "vantoria-cli " << kProgramVersion << "\n";
    return 0;
  }
  for (const auto& verb : verbs) {
    if (verb.Name != name) continue;
    // Looks for a help request before parsing, so a verb's help prints even beside arguments that
    // would fail; after "--" the rest are files, not options.
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--") == 0) break;
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        std::cout << "usage: vantoria-cli VERB ARGUMENTS\n"
                  << VerbHelp(verb.Name, verb.Help, verb.Table);
        return 0;
      }
    }
    try {
      const TVerbOptions options(verb.Table, std::vector<std::string>(argv + 2, argv + argc));
      return verb.Run(options);
    } catch (const TUsageError& e) {
      // Usage errors give status 2, with the whole usage text only when ShowUsage is set.
      std::cerr << "vantoria-cli: " << e.what() << "\n" << (e.ShowUsage ? usage : std::string());
      return 2;
    } catch (const std::exception& e) {
      // Any other failure, such as a TFileError, gives status 1.
      std::cerr << "vantoria-cli: " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "vantoria-cli: unknown verb \"" << name << "\"\n" << usage;
  return 2;
}
