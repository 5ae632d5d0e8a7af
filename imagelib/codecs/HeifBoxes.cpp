#include "imagelib/codecs/HeifBoxes.h"
