#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace tvr::platform {

namespace {

// Closes the descriptor (and so drops its lock) on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void ThrowNotALog(const std::string& path, std::string_view what) {
  throw Failure(err::kPathFileAccess, "Path/File access error: " + path + " is " +
                                          std::string(what) +
                                          ", not a log file of this program's own");
}

// Opens `path` without following a link at its end and without waiting for the other end of a
// FIFO, and refuses anything but a regular file with a single name. Returns -1 for a missing
// file when `missing_ok`.
int OpenLog(const std::string& path, int flags, bool missing_ok) {
  Descriptor file{::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         static_cast<mode_t>(kNewFilePermissions))};
  if (file.fd < 0) {
    const int error = errno;
    if (error == ENOENT && missing_ok) return -1;
    if (error == ELOOP) ThrowNotALog(path, "a symbolic link");
    if (error == ENXIO) ThrowNotALog(path, "a FIFO or a device");
    if (error == EISDIR) ThrowNotALog(path, "a directory");
    ThrowErrno(error, path);
  }
  struct stat about = {};
  if (::fstat(file.fd, &about) != 0) ThrowErrno(errno, path);
  if (S_ISDIR(about.st_mode)) ThrowNotALog(path, "a directory");
  if (!S_ISREG(about.st_mode)) ThrowNotALog(path, "a FIFO or a device");
  if (about.st_nlink != 1) ThrowNotALog(path, "a second name (hard link) of another file");
  // Reads and writes of a regular file never wait anyway; the flag only kept the open from
  // waiting.
  if (::fcntl(file.fd, F_SETFL, flags & O_APPEND) != 0) ThrowErrno(errno, path);
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

}  // namespace

void AppendToFile(const std::string& path, std::string_view text) {
  Descriptor file{OpenLog(path, O_WRONLY | O_APPEND | O_CREAT, false)};
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  while (::fcntl(file.fd, F_OFD_SETLKW, &whole) != 0) {
    if (errno != EINTR) ThrowErrno(errno);
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

File OpenLogForReading(const std::string& path) {
  return File::AdoptDescriptor(OpenLog(path, O_RDONLY, true), path);
}

}  // namespace tvr::platform
