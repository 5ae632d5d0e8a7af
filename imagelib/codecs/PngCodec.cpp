#include <algorithm>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/codecs/Codecs.h"

namespace {

bool DetectPng(std::span<const uint8_t> head) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return head.size() >= 8 && std::equal(sig, sig + 8, head.begin());
}

void ReadPng(TByteSource&, TImage&, TIOParams&) { throw TImageError("Png reader missing"); }

void WritePng(const TImage&, const TIOParams&, TByteSink&) {
  throw TImageError("Png writer missing");
}

}  // namespace

const TCodec kPngCodec{DetectPng, ReadPng, WritePng};
