// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/HiddenText.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "common/TextCodec.h"

namespace {

// Four zero bytes plus the 32-bit length, so the data starts at stream byte 8, which is carrier
// byte 64.
constexpr int kHeaderBytes = 8;

// The low bits of the carrier, read from a 24-bit image or, for a two-colour image, from
// what converting it would give (255 for white, 0 for black).
class TCarrierBits {
public:
  explicit TCarrierBits(const TImage& image) : Image(image) {}

  // Three carrier bytes per pixel in either format, since a two-colour image is counted as if
  // converted.
  uint64_t Size() const { return 3ull * Image.Width() * Image.Height(); }

  // Stream byte i, which must lie wholly within the carrier.
  uint8_t StreamByte(uint64_t i) const {
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) byte = static_cast<uint8_t>(byte | (LowBit(8 * i + k) << k));
    return byte;
  }

private:
  unsigned LowBit(uint64_t j) const {
    if (Image.PixelFormat() == TPixelFormat::Rgb24) return Image.Data()[j] & 1u;
    const uint64_t pixel = j / 3;
    const int x = static_cast<int>(pixel % Image.Width());
    const int y = static_cast<int>(pixel / Image.Width());
    // Once converted, a two-colour pixel has three equal bytes of 255 or 0, whose low bit is the
    // pixel's bit; bits run from the most significant within each row byte.
    return (Image.Row(y)[x >> 3] >> (7 - (x & 7))) & 1u;
  }

  // Only a reference is kept, so the image must outlive the carrier.
  const TImage& Image;
};

// The header's length when the header is valid.
std::optional<int32_t> HeaderLength(const TCarrierBits& carrier) {
  // A header needs 64 carrier bytes, which takes 22 pixels.
  if (carrier.Size() < 8 * kHeaderBytes) return std::nullopt;
  uint8_t header[kHeaderBytes];
  for (int i = 0; i < kHeaderBytes; ++i) header[i] = carrier.StreamByte(i);
  if (header[0] | header[1] | header[2] | header[3]) return std::nullopt;
  // The length is little-endian; one with the top bit set comes out negative here, and the callers
  // treat that as no data.
  const auto length = static_cast<int32_t>(header[4] | (header[5] << 8) | (header[6] << 16) |
                                           (static_cast<uint32_t>(header[7]) << 24));
  // The bound is the number of carrier bytes, not what the stream could hold, so a valid length
  // can still run past the carrier.
  if (static_cast<int64_t>(length) >= static_cast<int64_t>(carrier.Size())) return std::nullopt;
  return length;
}

}  // namespace

int32_t WriteHiddenData(TImage& image, std::span<const uint8_t> data) {
  if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw TImageError("the text to hide is too long");
  // Writing goes into the raw colour bytes, so a two-colour image is converted first.
  image.ConvertTo24Bit();
  const auto length = static_cast<uint32_t>(data.size());
  const uint8_t header[kHeaderBytes] = {0, 0, 0, 0,
                                        static_cast<uint8_t>(length),
                                        static_cast<uint8_t>(length >> 8),
                                        static_cast<uint8_t>(length >> 16),
                                        static_cast<uint8_t>(length >> 24)};
  std::vector<uint8_t>& carrier = image.Data();
  // Writing stops where the carrier ends: a carrier of 64 bytes takes only the header, whatever
  // the data's size.
  const uint64_t bits = std::min<uint64_t>(8ull * (data.size() + kHeaderBytes), carrier.size());
  for (uint64_t j = 0; j < bits; ++j) {
    const uint64_t i = j >> 3;
    const uint8_t byte = i < kHeaderBytes ? header[i] : data[i - kHeaderBytes];
    uint8_t& v = carrier[j];
    // To set the low bit, an even byte rises by one, to 255 at most. To clear it, an odd byte
    // rises by one (7 becomes 8), except 255, which falls to 254.
    if ((byte >> (j & 7)) & 1) {
      if (!(v & 1)) ++v;
    } else if (v & 1) {
      v = v == 255 ? 254 : static_cast<uint8_t>(v + 1);
    }
  }
  return static_cast<int32_t>(length);
}

int32_t ReadHiddenData(const TImage& image, std::span<uint8_t> buffer) {
  const TCarrierBits carrier(image);
  const std::optional<int32_t> length = HeaderLength(carrier);
  if (!length) return 0;
  // This cannot underflow, because a valid header means at least 64 carrier bytes.
  const uint64_t present = carrier.Size() / 8 - kHeaderBytes;
  const uint64_t count =
      std::min<uint64_t>({buffer.size(), present, static_cast<uint64_t>(std::max(*length, 0))});
  for (uint64_t i = 0; i < count; ++i) buffer[i] = carrier.StreamByte(kHeaderBytes + i);
  return *length;
}

int32_t WriteHiddenText(TImage& image, const std::string& text) {
  const std::string bytes = EncodeTextBytes(text);
  return WriteHiddenData(
      image, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Eight carrier bytes for each byte of the header and the text.
int64_t CarrierBytesOf(const std::string& text) {
  // Five bytes of text need (8 + 5) × 8 = 104 carrier bytes.
  return (kHeaderBytes + static_cast<int64_t>(EncodeTextBytes(text).size())) * 8;
}

}  // namespace

TRect HiddenTextRows(const TImage& image, const std::string& text) {
  if (image.IsEmpty()) return {};
  const int64_t rowBytes = 3 * static_cast<int64_t>(image.Width());
  // Rounds up to whole rows: a width of 10 gives 30 bytes a row, so 104 bytes touch 4 rows.
  const int64_t rows = std::min<int64_t>(image.Height(), (CarrierBytesOf(text) + rowBytes - 1) / rowBytes);
  return {0, 0, image.Width(), static_cast<int32_t>(rows)};
}

bool HiddenTextFits(const TImage& image, const std::string& text) {
  return !image.IsEmpty() &&
         CarrierBytesOf(text) <= 3 * static_cast<int64_t>(image.Width()) * image.Height();
}

std::string ReadHiddenText(const TImage& image) {
  // This first call, with no buffer, only reads the length.
  const int32_t length = ReadHiddenData(image, {});
  if (length <= 0) return {};
  // A header may announce more than the carrier holds; only what is there is allocated.
  const uint64_t present = 3ull * image.Width() * image.Height() / 8 - kHeaderBytes;
  std::string bytes(std::min<uint64_t>(static_cast<uint64_t>(length), present), '\0');
  ReadHiddenData(image, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  return DecodeTextBytes(bytes);
}
