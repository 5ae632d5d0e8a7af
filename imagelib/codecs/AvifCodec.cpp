#include "imagelib/codecs/Codecs.h"

const TCodec kAvifCodec{};
