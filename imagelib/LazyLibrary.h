// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A shared library opened on first use. libavif brings every AV1 codec Debian has with it (some
// thirty libraries), libjxl brings Highway and Brotli, libde265 is large; linked to the programs,
// the dynamic loader would map and relocate all of them at every start, for photos that are
// mostly JPEG.
// Opened here, they cost nothing until a file of their type is read or written.
//
// A codec includes its library's C headers, then defines each function it calls as
// VANTORIA_LAZY(library, function), so its calls read as the library documents them:
//   #define avifDecoderCreate VANTORIA_LAZY(kAvifLibrary, avifDecoderCreate)
// The function's type comes from the header's declaration; its address is looked up once per
// place of call.

#include <mutex>
#include <string>
#include <string_view>

class TLazyLibrary {
public:
  // format names the type in the error ("AVIF"); soname is the library's file name with the
  // version the headers belong to ("libavif.so.15").
  constexpr TLazyLibrary(std::string_view format, const char* soname) : Format(format), Soname(soname) {}
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  // The address of the library's function name. Throws TImageError naming the format and the
  // library when the library is not installed or lacks the function.
  void* Symbol(const char* name);

private:
  std::string_view Format;
  const char* Soname;
  std::once_flag Opening;
  void* Handle = nullptr;
  std::string OpenError;
};

#define VANTORIA_LAZY(library, name)                                                     \
  ([]() {                                                                                \
    static const auto function = reinterpret_cast<decltype(&::name)>((library).Symbol(#name)); \
    return function;                                                                     \
  }())
