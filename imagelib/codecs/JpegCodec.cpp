#include <algorithm>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/codecs/Codecs.h"

namespace {

bool DetectJpeg(std::span<const uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

void ReadJpeg(TByteSource&, TImage&, TIOParams&) { throw TImageError("Jpeg reader missing"); }

void WriteJpeg(const TImage&, const TIOParams&, TByteSink&) {
  throw TImageError("Jpeg writer missing");
}

}  // namespace

const TCodec kJpegCodec{DetectJpeg, ReadJpeg, WriteJpeg};
