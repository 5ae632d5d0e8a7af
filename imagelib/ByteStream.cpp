// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace {
[[noreturn]] void ThrowEnd() { throw TEndOfDataError(); }
}  // namespace

// Position may equal Size(), which leaves the cursor at the end with Remaining() 0; only a
// position beyond the end throws.
void TByteSource::Seek(size_t position) {
  if (position > Bytes.size()) ThrowEnd();
  Pos = position;
}

void TByteSource::Skip(size_t count) {
  // Testing against Remaining() rather than Pos + count cannot overflow, even for a huge count.
  if (count > Remaining()) ThrowEnd();
  Pos += count;
}

void TByteSource::Read(void* out, size_t count) {
  if (count > Remaining()) ThrowEnd();
  // The memcpy is skipped for zero bytes, so out may be null when count is 0.
  if (count) std::memcpy(out, Bytes.data() + Pos, count);
  Pos += count;
}

size_t TByteSource::ReadSome(void* out, size_t count) {
  // ReadSome never throws: at the end it copies nothing and returns 0.
  count = std::min(count, Remaining());
  if (count) std::memcpy(out, Bytes.data() + Pos, count);
  Pos += count;
  return count;
}

std::span<const uint8_t> TByteSource::Take(size_t count) {
  if (count > Remaining()) ThrowEnd();
  // The span points into the caller's bytes and stays valid only while they do.
  auto part = Bytes.subspan(Pos, count);
  Pos += count;
  return part;
}

uint8_t TByteSource::U8() {
  if (Remaining() < 1) ThrowEnd();
  return Bytes[Pos++];
}

uint16_t TByteSource::U16LE() {
  auto b = Take(2);
  // Example: bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint16_t TByteSource::U16BE() {
  auto b = Take(2);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TByteSource::U32LE() {
  auto b = Take(4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t TByteSource::U32BE() {
  auto b = Take(4);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void TByteSink::Write(const void* data, size_t count) {
  if (count == 0) return;
  // Growing by resize zero-fills any gap left by a Seek past the end: with size 10, Seek(20) and a
  // 4-byte write give size 24, with bytes 10 to 19 zero.
  if (Pos + count > Buffer.size()) Buffer.resize(Pos + count);
  std::memcpy(Buffer.data() + Pos, data, count);
  Pos += count;
}

void TByteSink::Seek(size_t position) { Pos = position; }

size_t TByteSink::Read(void* out, size_t count) {
  // Seek may leave Pos past the end, so this check keeps Buffer.size() - Pos from wrapping below
  // zero.
  if (Pos >= Buffer.size()) return 0;
  count = std::min(count, Buffer.size() - Pos);
  std::memcpy(out, Buffer.data() + Pos, count);
  Pos += count;
  return count;
}
