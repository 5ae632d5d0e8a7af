#include "imagelib/codecs/Codecs.h"

const TCodec kHeicCodec{};
