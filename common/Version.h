#pragma once
// The program's name and version, in one place for everything that states them.

inline constexpr const char* kProgramName = "Vantoria";
inline constexpr const char* kProgramVersion = "1.31";
