// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Modules of our own: shared libraries the programs open when a feature is first used, so the
// libraries behind that feature stay out of the program's start. Each is found beside the
// program's prefix and, in the build tree, through the run path; its entry's name carries the
// number of its interface, so a module of another build that disagrees with it is not taken.

#include <string>
#include <vector>

// Where a program at programPath looks for the module file, in order: its prefix's library
// folder (prefix/bin/vantoria, prefix/lib/<triplet>/vantoria/file), then the name alone, which
// the programs and tests of the build tree find through their run path.
std::vector<std::string> ModuleCandidates(const std::string& programPath, const std::string& file);

// The address of entry in the first of this program's candidates for file that has it; nullptr
// when none has, with the first reason in why. The module stays loaded.
void* OpenModuleEntry(const std::string& file, const char* entry, std::string& why);
