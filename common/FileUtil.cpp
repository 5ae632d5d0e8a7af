// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/FileUtil.h"

#include "common/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int err) {
  return std::strerror(err);
}

class TFd {
public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  int Release() {
    int fd = Fd;
    Fd = -1;
    return fd;
  }

private:
  int Fd;
};


// Marks the temporaries of AtomicWriteFile, so that a killed run's leftovers can be told from the
// user's own hidden files.
constexpr std::string_view kTempPrefix = ".vantoria-";
constexpr std::string_view kTempSuffix = ".XXXXXX";
// The kernel's own bound on the links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

// The file a chain of symbolic links at path ends at, so that the rename replaces that file and
// the links stay; path itself when it is no link or does not exist yet.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(current.c_str(), target, sizeof target);
    if (size < 0 || size == static_cast<ssize_t>(sizeof target))
      throw TFileError(FileNameOf(path) + ": cannot create file: " +
                       ErrnoText(size < 0 ? errno : ENAMETOOLONG));
    std::string next(target, static_cast<size_t>(size));
    current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
  }
  throw TFileError(FileNameOf(path) + ": cannot create file: " + ErrnoText(ELOOP));
}

// The template for the temporary beside name: the prefix, as much of name as the folder's limit
// on a name leaves room for, and mkostemp's six letters.
std::string TemporaryTemplate(const std::string& folder, const std::string& name) {
  // Some file systems count a name's limit in characters and report more than NAME_MAX bytes;
  // NAME_MAX bytes are never more characters than that.
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > NAME_MAX) nameMax = NAME_MAX;
  const long room = nameMax - static_cast<long>(kTempPrefix.size() + kTempSuffix.size());
  size_t keep = std::min(name.size(), static_cast<size_t>(std::max(room, 0L)));
  // Never half a UTF-8 character: a file manager showing a leftover could not show its name.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return folder + "/" + std::string(kTempPrefix) + name.substr(0, keep) + std::string(kTempSuffix);
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTempPrefix)) return false;
  const size_t dot = name.find_last_of('.');
  if (dot < kTempPrefix.size() || name.size() - dot != kTempSuffix.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Gives the temporary the owner and group of the file it replaces as far as the process may:
// only root may give a file away, and a user replacing his own file keeps his ownership anyway.
void CopyOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  // A member of the file's group may still give it that group; otherwise it stays the writer's.
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// Copies the extended attributes of the old file (ACLs, security labels, the user's own tags) to
// the temporary. Read by path: a security label can be read without read permission on the file.
// One that cannot be read or set here is passed over, as is a file system without attributes.
void CopyAttributes(const std::string& from, int toFd) {
  std::vector<char> names;
  // The list may grow between asking its size and reading it.
  for (int attempt = 0;; ++attempt) {
    const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE || attempt == 3) return;
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const std::string attribute(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
    at += attribute.size() + 1;
    const ssize_t size = ::lgetxattr(from.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = ::lgetxattr(from.c_str(), attribute.c_str(), value.data(), value.size());
    if (got < 0) continue;
    ::fsetxattr(toFd, attribute.c_str(), value.data(), static_cast<size_t>(got), 0);
  }
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TFileError OpenError(const std::string& path, int err) {
  const TFileProblem problem = err == ENOENT || err == ENOTDIR ? TFileProblem::NotFound
                               : err == EACCES || err == EPERM  ? TFileProblem::NoAccess
                                                                : TFileProblem::Other;
  return TFileError(FileNameOf(path) + ": cannot open file: " + ErrnoText(err), problem);
}

// The size and kind a stat gave, under the rule for files the program reads.
void CheckStat(const std::string& path, const struct stat& st, uint64_t maxBytes) {
  if (S_ISDIR(st.st_mode))
    throw TFileError(FileNameOf(path) + ": is a folder, not a file", TFileProblem::NotRegular);
  if (!S_ISREG(st.st_mode))
    throw TFileError(FileNameOf(path) + ": is not a regular file (a device, pipe or socket)",
                     TFileProblem::NotRegular);
  if (static_cast<uint64_t>(st.st_size) > maxBytes)
    throw TFileError(FileNameOf(path) + ": file is too large", TFileProblem::TooLarge);
}

}  // namespace

void CheckReadableFile(const std::string& path, uint64_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw OpenError(path, errno);
  CheckStat(path, st, maxBytes);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  CheckReadableFile(path, maxBytes);
  // Without blocking: should a FIFO have taken the file's place since the check, opening it
  // returns at once and the second check refuses it.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) throw OpenError(path, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0)
    throw TFileError(FileNameOf(path) + ": cannot read file: " + ErrnoText(errno));
  CheckStat(path, st, maxBytes);

  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  AdviseHugePages(bytes.data(), bytes.capacity());
  uint8_t chunk[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw TFileError(FileNameOf(path) + ": cannot read file: " + ErrnoText(errno));
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<size_t>(got) > maxBytes)
      throw TFileError(FileNameOf(path) + ": file is too large", TFileProblem::TooLarge);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

namespace {

// A folder of the XDG user directories: the line KEY="$HOME/Name" or KEY="/path" of
// user-dirs.dirs, else fallback below the home folder.
std::string UserFolder(const std::string& key, const char* fallback) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string configFolder =
      config && *config == '/' ? std::string(config) : std::string(home) + "/.config";
  std::string folder;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(configFolder + "/user-dirs.dirs", 64 * 1024);
    std::string line;
    for (size_t i = 0; i <= bytes.size(); ++i) {
      if (i < bytes.size() && bytes[i] != '\n') {
        line += static_cast<char>(bytes[i]);
        continue;
      }
      const size_t start = line.find_first_not_of(" \t");
      if (start != std::string::npos && line.compare(start, key.size() + 1, key + "=") == 0) {
        std::string value = line.substr(start + key.size() + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
          value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        // "$HOME/" alone means the desktop has no such folder.
        if (value.rfind("$HOME/", 0) == 0 && value.size() > 6) folder = home + value.substr(5);
        else if (value.rfind("${HOME}/", 0) == 0 && value.size() > 8) folder = home + value.substr(7);
        else if (!value.empty() && value.front() == '/') folder = value;
      }
      line.clear();
    }
  } catch (const std::exception&) {
    // No file, or one we may not read: the usual name below home.
  }
  if (folder.empty()) folder = std::string(home) + "/" + fallback;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/";
}

}  // namespace

std::string PicturesFolder() { return UserFolder("XDG_PICTURES_DIR", "Pictures"); }

std::string DocumentsFolder() { return UserFolder("XDG_DOCUMENTS_DIR", "Documents"); }

void AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string name = FileNameOf(path);
  const std::string target = FollowLinks(path);
  std::string tmpl = TemporaryTemplate(FolderOf(target), FileNameOf(target));
  TFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.Get() < 0) throw TFileError(name + ": cannot create file: " + ErrnoText(errno));
  const std::string tmpPath = tmpl;

  auto fail = [&](const std::string& what, int err) {
    ::unlink(tmpPath.c_str());
    throw TFileError(name + ": " + what + ": " + ErrnoText(err));
  };

  // The content goes in while the temporary is still private to the process, and before the
  // owner, set-ID bits and attributes: a write drops a file capability, and set-ID bits unless
  // the writer is root.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("cannot write file", errno);
    }
    done += static_cast<size_t>(put);
  }

  // mkstemp creates the file private; give it what the target has, or the usual mode.
  struct stat old {};
  mode_t mode = 0666 & ~CurrentUmask();
  if (::stat(target.c_str(), &old) == 0) {
    // The owner first: a change of owner drops the set-ID bits and a file capability.
    CopyOwner(fd.Get(), old);
    CopyAttributes(target, fd.Get());
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0) fail("cannot set permissions", errno);
    // A set-ID bit on a file that did not keep its owner and group would lend the writer's own
    // rights to whoever runs it.
    mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode &= ~(S_ISUID | S_ISGID);
    if (now.st_gid != old.st_gid) mode &= ~S_ISGID;
  }
  if (::fchmod(fd.Get(), mode) != 0) fail("cannot set permissions", errno);

  if (::fsync(fd.Get()) != 0) fail("cannot write file", errno);
  if (::close(fd.Release()) != 0) fail("cannot write file", errno);
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) fail("cannot replace file", errno);
}

void RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds minAge) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const time_t newest = std::time(nullptr) - static_cast<time_t>(minAge.count());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_mtime > newest) continue;
    ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtensionOf(const std::string& path) {
  std::string name = FileNameOf(path);
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  return AsciiLower(name.substr(dot + 1));
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
