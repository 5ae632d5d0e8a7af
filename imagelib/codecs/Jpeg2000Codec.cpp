#include "imagelib/codecs/Codecs.h"

// Not written yet: the file-type table answers "not supported yet" for these types.
const TCodec kJp2Codec{};
const TCodec kJ2kCodec{};
