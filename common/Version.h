// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's name and version, in one place for everything that states them.

// The build reads the version from the line below for the package, so it stays a plain literal;
// texts that state it are put together from the macro.
#define VANTORIA_VERSION "1.31"

inline constexpr const char* kProgramName = "Vantoria";
inline constexpr const char* kProgramVersion = VANTORIA_VERSION;
