// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The language loader on hostile bytes: nothing may crash, every entry must be found by its
// own key (the first of equal keys), and no text may exceed 255 characters.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/TextCodec.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

namespace {

size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("vantoria-fuzz-language-" + std::to_string(::getpid()) + ".lng")).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  const TBabylon babylon(path);

  std::string previousKey;
  for (const std::string& entry : babylon.Entries()) {
    const size_t eq = entry.find('=');
    const std::string key = entry.substr(0, eq);
    if (FoldTextCase(key) == previousKey) continue;
    previousKey = FoldTextCase(key);
    if (babylon.FindEntry("", key) != entry.substr(eq + 1)) std::abort();
    const size_t close = key.find(']');
    if (key.starts_with("[") && close != std::string::npos && key.ends_with("_X")) {
      const std::string text = babylon.TranslateKey(key.substr(1, close - 1),
                                                    key.substr(close + 1, key.size() - close - 3), "d");
      if (CharCount(text) > 255) std::abort();
    }
  }
  for (const TMessage& message : MessageCatalogue())
    if (CharCount(FormatMessage(babylon, message.Id, {int64_t{1}, std::string("x")})) > 300) std::abort();
  return 0;
}
