// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Sha256.h"

// The standard's test vectors, and the same digest whatever the pieces it is fed in.
TEST(Sha256, KnownDigestsInAnyPieces) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) {
    TSha256 whole;
    whole.Add(text);
    EXPECT_EQ(whole.HexDigest(), digest) << text.size();
    TSha256 pieces;
    for (size_t at = 0; at < text.size(); at += 63) pieces.Add(std::string_view(text).substr(at, 63));
    EXPECT_EQ(pieces.HexDigest(), digest) << text.size();
  }
}
