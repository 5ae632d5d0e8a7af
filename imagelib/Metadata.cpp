#include "imagelib/Metadata.h"

int ReadMetadata(std::span<const uint8_t>, TIOParams&) { return 1; }

void WriteMetadata(std::vector<uint8_t>&, TFileTypeId, const TIOParams&, int, int) {}
