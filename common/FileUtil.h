#pragma once
// Small file helpers shared by every module: whole-file reads and atomic writes.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A file could not be read or written; the message names the file and the reason.
class TFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file. Throws TFileError when it cannot be opened or read, or when it
// is larger than maxBytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);

// Writes bytes to path so that the old file survives any failure: a temporary file in the
// same folder is written, flushed to disk and then renamed over the target. The new file
// keeps the permissions of the file it replaces. Throws TFileError.
void AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes);

// The file name without its folder ("/a/b/c.jpg" gives "c.jpg").
std::string FileNameOf(const std::string& path);

// The extension of the file name without the dot, in lower case; empty when there is none.
std::string LowerExtensionOf(const std::string& path);

// ASCII lower case; other bytes are left alone.
std::string AsciiLower(std::string s);
