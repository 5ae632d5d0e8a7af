// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small file helpers shared by every module: whole-file reads and atomic writes.

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Why a file could not be read, for callers that tell the user in their own words.
enum class TFileProblem { Other, NotFound, NoAccess, NotRegular, TooLarge };

// A file could not be read or written; the message names the file and the reason.
class TFileError : public std::runtime_error {
public:
  explicit TFileError(const std::string& message, TFileProblem problem = TFileProblem::Other)
      : std::runtime_error(message), Kind(problem) {}
  TFileProblem Problem() const { return Kind; }

private:
  TFileProblem Kind;
};

// The rule for every file the program reads (images, logos, profiles, settings, language
// files): a regular file of at most maxBytes. Checked before the file is opened, so a FIFO, a
// device such as /dev/zero or a folder is refused at once instead of blocking or flooding the
// reader. Throws TFileError.
void CheckReadableFile(const std::string& path, uint64_t maxBytes);

// Reads the whole file under the rule of CheckReadableFile. Throws TFileError when it cannot be
// opened or read, is not a regular file, or is larger than maxBytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);

// Writes bytes to path so that the old file survives any failure: a temporary file
// ".vantoria-NAME.XXXXXX" (NAME shortened where the whole would be too long a name) in the same
// folder is written, flushed to disk and then renamed over the target. The new file keeps the
// owner and group of the file it replaces where the process may give them, its permissions (a
// set-user-ID or set-group-ID bit only along with the owner and group it belongs to) and its
// extended attributes. When path is a symbolic link, the file it points to is replaced and the
// link stays a link. Other hard links to the old file keep the old content, since the rename
// gives the name a new file. Throws TFileError.
void AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes);

// Removes from folder, not from the folders below it, the temporaries AtomicWriteFile leaves when
// the program is killed before its rename: regular files named like them and last written at
// least minAge ago, so that the temporary another run is writing right now stays. Errors are
// ignored: a folder that cannot be read keeps its files.
void RemoveStaleTemporaries(const std::string& folder,
                            std::chrono::seconds minAge = std::chrono::minutes(10));

// The user's pictures and documents folders as the desktop names them (XDG_PICTURES_DIR and
// XDG_DOCUMENTS_DIR of the user-dirs.dirs file in the configuration folder, else ~/Pictures and
// ~/Documents), each ending in "/"; empty when the folder does not exist (a dialog then opens
// in its default folder, a profile names no target folder).
std::string PicturesFolder();
std::string DocumentsFolder();

// The folder of a path without the final "/" ("/a/b/c.jpg" gives "/a/b"); "." for a bare name,
// "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The file name without its folder ("/a/b/c.jpg" gives "c.jpg").
std::string FileNameOf(const std::string& path);

// The extension of the file name without the dot, in lower case; empty when there is none.
std::string LowerExtensionOf(const std::string& path);

// ASCII lower case; other bytes are left alone.
std::string AsciiLower(std::string s);
