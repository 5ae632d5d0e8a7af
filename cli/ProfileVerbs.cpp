// profile: what a profile file gives.

#include "cli/Verbs.h"

std::vector<TVerb> ProfileVerbs() { return {}; }
