#include <algorithm>

#include "imagelib/ByteStream.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/codecs/Codecs.h"

namespace {

bool DetectTiff(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  return (head[0] == 0x49 && head[1] == 0x49 && head[2] == 42 && head[3] == 0) ||
         (head[0] == 0x4D && head[1] == 0x4D && head[2] == 0 && head[3] == 42);
}

void ReadTiff(TByteSource&, TImage&, TIOParams&) { throw TImageError("Tiff reader missing"); }

void WriteTiff(const TImage&, const TIOParams&, TByteSink&) {
  throw TImageError("Tiff writer missing");
}

}  // namespace

const TCodec kTiffCodec{DetectTiff, ReadTiff, WriteTiff};
