// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Byte sources and sinks the codecs read from and write to. A codec never sees a path: the
// file layer reads a file into a source and writes a sink's bytes to a file atomically, so the
// same codec serves files, memory round trips and fuzzers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/Image.h"

// Running past the end of a byte source. Codecs turn it into "the <format> file is
// truncated", so the message names the format.
class TEndOfDataError : public TImageError {
public:
  TEndOfDataError() : TImageError("unexpected end of data") {}
};

// Runs read(), turning a run past the end of the bytes into "the <format> file is truncated".
template <class TRead>
void ReadNamingTruncation(std::string_view format, TRead&& read) {
  try {
    read();
  } catch (const TEndOfDataError&) {
    throw TImageError("the " + std::string(format) + " file is truncated");
  }
}

// A read cursor over bytes held elsewhere. Every read is bounds-checked; running past the end
// throws TEndOfDataError.
class TByteSource {
public:
  explicit TByteSource(std::span<const uint8_t> bytes) : Bytes(bytes) {}

  size_t Size() const { return Bytes.size(); }
  size_t Position() const { return Pos; }
  size_t Remaining() const { return Bytes.size() - Pos; }
  std::span<const uint8_t> All() const { return Bytes; }

  void Seek(size_t position);
  void Skip(size_t count);
  // Copies count bytes, or throws when fewer are left.
  void Read(void* out, size_t count);
  // Copies up to count bytes; returns how many.
  size_t ReadSome(void* out, size_t count);
  // The next count bytes in place, or throws when fewer are left.
  std::span<const uint8_t> Take(size_t count);

  uint8_t U8();
  uint16_t U16LE();
  uint16_t U16BE();
  uint32_t U32LE();
  uint32_t U32BE();

private:
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
};

// A growable buffer with a write position, as random-access writers (TIFF) need it.
class TByteSink {
public:
  void Write(const void* data, size_t count);
  void Seek(size_t position);  // may move past the end; the gap is zero-filled on write
  size_t Position() const { return Pos; }
  size_t Size() const { return Buffer.size(); }
  // Copies up to count bytes from the current position; returns how many.
  size_t Read(void* out, size_t count);

  const std::vector<uint8_t>& Bytes() const { return Buffer; }
  std::vector<uint8_t>& Bytes() { return Buffer; }
  std::vector<uint8_t> TakeBytes() { return std::move(Buffer); }

private:
  std::vector<uint8_t> Buffer;
  size_t Pos = 0;
};
