// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "common/TextCodec.h"

TEST(TextCodec, Windows1252AndUtf8RoundTrip) {
  struct TCase {
    std::string Utf8;
    std::string Stored;  // what EncodeTextBytes gives
  } cases[] = {
      {"abc", "abc"},
      {"Grüße", "Gr\xFC\xDF" "e"},
      {"€ – „x“ ™", "\x80 \x96 \x84x\x93 \x99"},
      {"Ελλάδα", "Ελλάδα"},              // no Windows-1252 bytes: stays UTF-8
      {"Müller 東京", "Müller 東京"},     // one character too many for the code page
      {"Ã¤ and Ã©", "Ã¤ and Ã©"},       // its code-page bytes would read back as "ä and é"
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeTextBytes(c.Utf8), c.Stored) << c.Utf8;
    EXPECT_EQ(DecodeTextBytes(c.Stored), c.Utf8) << c.Utf8;
  }
}

TEST(TextCodec, DecodeTakesWellFormedUtf8AsUtf8AndTheRestAsWindows1252) {
  EXPECT_EQ(DecodeTextBytes("M\xC3\xBCller"), "Müller");   // UTF-8 stays
  EXPECT_EQ(DecodeTextBytes("M\xFCller"), "Müller");        // Windows-1252
  EXPECT_EQ(DecodeTextBytes("\xC3\x28"), "Ã(");           // broken UTF-8 is Windows-1252
  EXPECT_EQ(DecodeTextBytes("\x81\x8D"), "\xC2\x81\xC2\x8D");  // undefined bytes as controls
  EXPECT_EQ(Utf8ToWindows1252("a東b"), "a?b");
}

TEST(TextCodec, Utf16RoundTripsOutsideTheBasicPlane) {
  const std::string text = "Zoë 😀 東";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));       // overlong
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
}

TEST(TextCodec, CaseFoldingCoversTheLettersOfWindows1252) {
  struct TCase {
    std::string A, B;
    bool Same;
  } cases[] = {
      {"Global", "gLOBAL", true},
      {"ÄÖÜ Straße", "äöü STRAßE", true},
      {"ŠŒŽŸ", "šœžÿ", true},
      {"×", "÷", false},                // the multiplication sign is no letter
      {"Size ", "Size", false},
      {"", "", true},
      {"Font", "Fonts", false},
      {"\xC4x", "\xE4x", false},        // bytes that are no UTF-8 compare as they are
      {"ΑΒΓ", "αβγ", false},            // beyond the code page: no folding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameTextNoCase(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(FoldTextCase(c.A) == FoldTextCase(c.B), c.Same) << c.A << " / " << c.B;
  }
}
