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

namespace {

// The folders the program's own libraries are looked for in (its run path among them), as the
// dynamic loader has them. A name alone is looked up along the run path of whoever calls dlopen;
// where that is not the program (a sanitizer's runtime catches the call), these still find it.
std::vector<std::string> ProgramSearchFolders() {
  std::vector<std::string> folders;
  void* program = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size;
  if (program && dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        if (info->dls_serpath[i].dls_name && *info->dls_serpath[i].dls_name)
          folders.emplace_back(info->dls_serpath[i].dls_name);
  }
  if (program) dlclose(program);
  return folders;
}

}  // namespace

void* OpenModuleEntry(const std::string& file, const char* entry, std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  why.clear();
  std::vector<std::string> candidates = ModuleCandidates(error ? "" : program.string(), file);
  for (const std::string& folder : ProgramSearchFolders())
    candidates.push_back((std::filesystem::path(folder) / file).string());
  for (const std::string& candidate : candidates) {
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
