#include "imagelib/codecs/Codecs.h"

// Not written yet: the file-type table answers "not supported yet" for these types.
const TCodec kIcoCodec{};
const TCodec kCurCodec{};
