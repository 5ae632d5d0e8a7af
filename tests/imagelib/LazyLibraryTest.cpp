// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imagelib/Image.h"

namespace {

std::string ErrorOf(TLazyLibrary& library, const char* name) {
  try {
    library.Symbol(name);
  } catch (const TImageError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// A missing library or function is an error that names the type and the library, every time it
// is asked for, never a crash at start or at the first call.
TEST(LazyLibraryTest, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
  TLazyLibrary missing("AVIF", "libvantoria-not-installed.so.7");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string error = ErrorOf(missing, "avifDecoderCreate");
    EXPECT_NE(error.find("AVIF files need libvantoria-not-installed.so.7"), std::string::npos)
        << error;
  }
  TLazyLibrary libc("TEST", "libc.so.6");
  const std::string error = ErrorOf(libc, "vantoria_no_such_function");
  EXPECT_NE(error.find("vantoria_no_such_function"), std::string::npos) << error;
  EXPECT_NE(error.find("libc.so.6"), std::string::npos) << error;
}

// Found once, a function is the library's own.
TEST(LazyLibraryTest, AFunctionIsTheLibrarysOwn) {
  TLazyLibrary libc("TEST", "libc.so.6");
  using TStrlen = size_t (*)(const char*);
  const auto length = reinterpret_cast<TStrlen>(libc.Symbol("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("Vantoria"), 8u);
}
