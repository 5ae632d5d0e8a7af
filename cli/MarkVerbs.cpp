// mark and hidden: the watermark engine on single files.

#include "cli/Verbs.h"

std::vector<TVerb> MarkVerbs() { return {}; }
