// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// a links nothing, yet reaches into b.
#include "b/b.h"
