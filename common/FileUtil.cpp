#include "common/FileUtil.h"

#include "common/Memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

void AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string name = FileNameOf(path);
  std::string tmpl = FolderOf(path) + "/." + name + ".XXXXXX";
  TFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.Get() < 0) throw TFileError(name + ": cannot create file: " + ErrnoText(errno));
  const std::string tmpPath = tmpl;

  auto fail = [&](const std::string& what, int err) {
    ::unlink(tmpPath.c_str());
    throw TFileError(name + ": " + what + ": " + ErrnoText(err));
  };

  // mkstemp creates the file private; give it the mode the target has, or the usual one.
  struct stat st {};
  mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd.Get(), mode) != 0) fail("cannot set permissions", errno);

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("cannot write file", errno);
    }
    done += static_cast<size_t>(put);
  }
  if (::fsync(fd.Get()) != 0) fail("cannot write file", errno);
  if (::close(fd.Release()) != 0) fail("cannot write file", errno);
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) fail("cannot replace file", errno);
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
