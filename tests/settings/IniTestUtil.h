// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small helpers of the settings tests: whole files as strings and their modification times.

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <iterator>
#include <string>

inline void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the file's modification time an hour back, so that a rewrite shows.
inline void AgeFile(const std::string& path) {
  struct timeval times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimes(path.c_str(), times);
}

inline long ModificationTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<long>(st.st_mtime);
}
