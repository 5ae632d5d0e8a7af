// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

std::vector<std::string> ModuleCandidates(const std::string& programPath, const std::string& file) {
  std::vector<std::string> candidates;
  if (!programPath.empty())
    candidates.push_back(
        (std::filesystem::path(programPath).parent_path().parent_path() / VANTORIA_MODULE_DIR / file)
            .string());
  candidates.push_back(file);
  return candidates;
}

void* OpenModuleEntry(const std::string& file, const char* entry, std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  why.clear();
  for (const std::string& candidate : ModuleCandidates(error ? "" : program.string(), file)) {
    // Local: the module's names do not take part in resolving anyone else's.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      if (why.empty()) {
        const char* reason = dlerror();
        why = reason ? reason : candidate + " cannot be opened";
      }
      continue;
    }
    if (void* found = dlsym(module, entry)) return found;
    why = candidate + " has no " + entry;
    dlclose(module);
  }
  return nullptr;
}
