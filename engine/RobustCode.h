// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The robust mark's channel coding: a code of up to 8 characters as 48 bits, a CRC-24 over
// them, and a rate-1/3 convolutional code of constraint length 9 (the generators 557, 663, 711
// octal) terminated by 8 zero bits, decoded by soft-decision Viterbi. The CRC makes a wrong
// decoding practically never pass as a code.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr int kRobustPayloadBits = 48;
inline constexpr int kRobustCrcBits = 24;
inline constexpr int kRobustConstraint = 9;
inline constexpr int kRobustInfoBits = kRobustPayloadBits + kRobustCrcBits;
inline constexpr int kRobustCodedBits = 3 * (kRobustInfoBits + kRobustConstraint - 1);

using TRobustCodeword = std::array<uint8_t, kRobustCodedBits>;  // one 0 or 1 each

// The coded bits of a code in normal form (see NormalRobustCode).
TRobustCodeword EncodeRobustCode(const std::string& normalCode);

// Soft values, one per coded bit: positive for a 0, negative for a 1, larger for surer.
// Returns the code in normal form when the best path's CRC holds and every character is in
// the alphabet; nothing otherwise.
std::optional<std::string> DecodeRobustCode(std::span<const double> soft);
