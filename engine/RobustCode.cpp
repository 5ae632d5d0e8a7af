// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/RobustCode.h"

#include <bit>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/RobustMark.h"

namespace {

// Index 36 is the space that pads a short code to 8 characters.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.";
// Six bits hold any index of the 39-character alphabet; the decoder refuses indices 39 to 63.
constexpr int kCharBits = 6;
constexpr int kStates = 1 << (kRobustConstraint - 1);
constexpr std::array<uint32_t, 3> kGenerators = {0557, 0663, 0711};

using TInfoBits = std::array<uint8_t, kRobustInfoBits>;

// CRC-24 of OpenPGP (polynomial 864CFB, start B704CE), over the bits most significant first.
uint32_t Crc24(std::span<const uint8_t> bits) {
  // Bit by bit: the register's top bit XOR the incoming bit decides whether the polynomial is
  // folded in after the shift. Only bit 0 of each entry counts.
  uint32_t crc = 0xB704CE;
  for (uint8_t bit : bits) {
    const bool top = ((crc >> 23) & 1) != (bit & 1);
    crc = (crc << 1) & 0xFFFFFF;
    if (top) crc ^= 0x864CFB;
  }
  return crc;
}

// The three coded bits leaving the encoder when `input` enters with `state` (the 8 previous
// inputs, the latest in the top bit).
uint32_t Outputs(uint32_t state, uint32_t input) {
  // The input sits above the state, forming a kRobustConstraint-bit register; the parity of
  // generator j over that register gives output bit j.
  const uint32_t reg = (input << (kRobustConstraint - 1)) | state;
  uint32_t out = 0;
  for (size_t j = 0; j < kGenerators.size(); ++j)
    out |= static_cast<uint32_t>(std::popcount(reg & kGenerators[j]) & 1) << j;
  return out;
}

uint32_t NextState(uint32_t state, uint32_t input) {
  // Shifting right drops the oldest input and keeps the new one as the state's top bit.
  return ((input << (kRobustConstraint - 1)) | state) >> 1;
}

}  // namespace

std::optional<std::string> NormalRobustCode(const std::string& code) {
  // Lower-case ASCII letters are raised, and any other character outside the alphabet refuses the
  // whole code. Trailing spaces are dropped because encoding pads with them again, so "ab-1 "
  // becomes "AB-1" and a code of only spaces gives none.
  if (code.empty() || code.size() > kRobustCodeMaxLength) return std::nullopt;
  std::string normal;
  for (char c : code) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (kAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    normal += upper;
  }
  while (!normal.empty() && normal.back() == ' ') normal.pop_back();
  if (normal.empty()) return std::nullopt;
  return normal;
}

TRobustCodeword EncodeRobustCode(const std::string& normalCode) {
  TInfoBits info{};
  std::string padded = normalCode;
  // Pads to full length with spaces. Each character gives six bits, most significant first, and
  // the CRC of those payload bits follows.
  padded.resize(kRobustCodeMaxLength, ' ');
  for (int i = 0; i < kRobustCodeMaxLength; ++i) {
    const size_t index = kAlphabet.find(padded[i]);
    const uint32_t value = index == std::string_view::npos ? 36 : static_cast<uint32_t>(index);
    for (int b = 0; b < kCharBits; ++b)
      info[i * kCharBits + b] = static_cast<uint8_t>((value >> (kCharBits - 1 - b)) & 1);
  }
  const uint32_t crc = Crc24(std::span(info).first(kRobustPayloadBits));
  for (int b = 0; b < kRobustCrcBits; ++b)
    info[kRobustPayloadBits + b] = static_cast<uint8_t>((crc >> (kRobustCrcBits - 1 - b)) & 1);

  TRobustCodeword coded{};
  uint32_t state = 0;
  for (int t = 0; t < kRobustCodedBits / 3; ++t) {
    // After the information bits the encoder is fed zeros; the decoder's trace back from state 0
    // relies on this tail.
    const uint32_t input = t < kRobustInfoBits ? info[t] : 0;
    const uint32_t out = Outputs(state, input);
    for (int j = 0; j < 3; ++j) coded[3 * t + j] = static_cast<uint8_t>((out >> j) & 1);
    state = NextState(state, input);
  }
  return coded;
}

std::optional<std::string> DecodeRobustCode(std::span<const double> soft) {
  if (soft.size() != kRobustCodedBits) return std::nullopt;
  constexpr int kSteps = kRobustCodedBits / 3;
  constexpr double kUnreached = -std::numeric_limits<double>::infinity();
  std::vector<double> metric(kStates, kUnreached), next(kStates);
  // Only state 0 starts reached, as the encoder starts there.
  metric[0] = 0;
  // The surviving input bit into each state at each step; the previous state follows from it.
  std::vector<std::array<uint8_t, kStates>> came(kSteps);
  std::vector<std::array<uint16_t, kStates>> from(kSteps);
  for (int t = 0; t < kSteps; ++t) {
    std::fill(next.begin(), next.end(), kUnreached);
    // In the tail only input 0 is tried, because the encoder was fed only zeros there.
    const int inputs = t < kRobustInfoBits ? 2 : 1;
    for (uint32_t s = 0; s < kStates; ++s) {
      if (metric[s] == kUnreached) continue;
      for (int input = 0; input < inputs; ++input) {
        const uint32_t out = Outputs(s, static_cast<uint32_t>(input));
        double m = metric[s];
        // Adds the soft value for an expected 0 bit and subtracts it for a 1, and the highest
        // total survives, so positive values favour 0. Soft values (2, −1, 0.5) against output
        // bits 0, 1, 0 add 2 + 1 + 0.5 = 3.5.
        for (int j = 0; j < 3; ++j) m += (out >> j) & 1 ? -soft[3 * t + j] : soft[3 * t + j];
        const uint32_t ns = NextState(s, static_cast<uint32_t>(input));
        if (m > next[ns]) {
          next[ns] = m;
          came[t][ns] = static_cast<uint8_t>(input);
          from[t][ns] = static_cast<uint16_t>(s);
        }
      }
    }
    metric.swap(next);
  }
  // The path must end in state 0, where the tail leaves the encoder; if no path reaches it, there
  // is no code.
  if (metric[0] == kUnreached) return std::nullopt;
  TInfoBits info{};
  uint32_t state = 0;
  for (int t = kSteps - 1; t >= 0; --t) {
    if (t < kRobustInfoBits) info[t] = came[t][state];
    state = from[t][state];
  }

  uint32_t crc = 0;
  for (int b = 0; b < kRobustCrcBits; ++b) crc = (crc << 1) | info[kRobustPayloadBits + b];
  // A CRC mismatch rejects the read, as does any six-bit value beyond the alphabet below.
  if (crc != Crc24(std::span(info).first(kRobustPayloadBits))) return std::nullopt;
  std::string code;
  for (int i = 0; i < kRobustCodeMaxLength; ++i) {
    uint32_t value = 0;
    for (int b = 0; b < kCharBits; ++b) value = (value << 1) | info[i * kCharBits + b];
    if (value >= kAlphabet.size()) return std::nullopt;
    code += kAlphabet[value];
  }
  // Eight spaces are no code.
  return NormalRobustCode(code);
}
