#include "imagelib/codecs/Codecs.h"

const TCodec kRawCodec{};
