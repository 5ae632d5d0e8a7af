// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/LazyLibrary.h"

#include <dlfcn.h>

#include "imagelib/Image.h"

void* TLazyLibrary::Symbol(const char* name) {
  std::call_once(Opening, [this] {
    // Local: the library's names do not take part in resolving anyone else's.
    Handle = dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
      const char* reason = dlerror();
      OpenError = reason ? reason : "";
    }
  });
  const auto need = [this] { return std::string(Format) + " files need " + Soname; };
  if (!Handle) throw TImageError(need() + ", which could not be loaded: " + OpenError);
  void* function = dlsym(Handle, name);
  if (!function) throw TImageError(need() + " with the function " + name + ", which it lacks");
  return function;
}
