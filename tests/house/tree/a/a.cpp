// a links nothing, yet reaches into b.
#include "b/b.h"
