// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// SHA-256 (FIPS 180-4) for the few places that need a digest without a crypto library: the
// record of the settings a marking run used, and the hash of a written output.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TSha256 {
public:
  TSha256();
  void Add(std::span<const uint8_t> bytes);
  void Add(std::string_view text);
  // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string HexDigest();

private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> State;
  std::array<uint8_t, 64> Pending{};
  size_t PendingBytes = 0;
  uint64_t TotalBytes = 0;
};

// The digest of bytes in one call.
std::string Sha256Hex(std::span<const uint8_t> bytes);
