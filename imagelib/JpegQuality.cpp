#include "imagelib/JpegQuality.h"

int EstimateJpegQuality(const uint16_t*, const uint16_t*) { return 80; }
