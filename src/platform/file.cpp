/*
 * Wraps POSIX descriptors: File owns one descriptor with positioned reads and writes, size,
 * truncation, data sync and byte-range locks, throwing Failure on error. Opens go through
 * OpenDescriptor, which retries interrupted and stale opens. ReplacementFile writes into a
 * pid-named temporary, then syncs, copies the old owner and permissions and renames it over the
 * target; RemoveStaleTemporaryFilesIn deletes temporaries whose writer is gone. Test hooks set
 * global counters consumed by OpenDescriptor, WriteAt, Truncate, Sync and RenameFile.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/failure.h"

namespace tvr::platform {

namespace {

// A temporary file is named "<target>" + kTemporaryMark + "<pid of its writer>".
constexpr char kTemporaryMark[] = ".tmp.";

// Opens still to fail, each with this errno, before real opens resume.
int g_open_faults = 0;
int g_open_fault_errno = 0;

// Write-like calls left until the injected failure; sticky keeps failing every call after it.
int g_fault_countdown = 0;
int g_fault_errno = 0;
bool g_fault_sticky = false;

// Counts one write towards the injected failure; returns the errno to fail with, or 0.
int TakeInjectedFault() {
  // Example: countdown 3 lets two calls pass and fails the third; when sticky, the countdown is
  // set back to 1, so each later call fails too.
  if (g_fault_countdown <= 0) return 0;
  if (--g_fault_countdown == 0) {
    if (g_fault_sticky) g_fault_countdown = 1;
    return g_fault_errno;
  }
  return 0;
}

// The process umask. Read from the kernel's status of the process where it tells it, so that
// the mask is never changed, not even for a moment; else set and set back.
mode_t ProcessUmask() {
  if (File status = File::OpenIfExists("/proc/self/status", File::Mode::kReadOnly);
      status.is_open()) {
    char text[4096];
    const std::string_view read(text, status.ReadAt(0, text, sizeof text));
    if (auto at = read.find("\nUmask:"); at != std::string_view::npos) {
      // Seven is the length of "\nUmask:"; the field is octal, and only the permission bits are
      // kept.
      at += 7;
      while (at < read.size() && (read[at] == '\t' || read[at] == ' ')) ++at;
      unsigned mask = 0;
      auto [end, error] = std::from_chars(read.data() + at, read.data() + read.size(), mask, 8);
      if (error == std::errc()) return static_cast<mode_t>(mask & 0777);
    }
  }
  // The mask is 077 only between these two calls.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

std::string DirectoryPart(const std::string& path) {
  // Example: a/b gives a, /x gives /, and x gives ".".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int OpenDescriptor(const std::string& path, int flags, unsigned permissions) {
  int stale = 0;
  for (;;) {
    int fd = -1;
    if (g_open_faults > 0) {
      --g_open_faults;
      errno = g_open_fault_errno;
    } else {
      fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
    }
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    // A file replaced by another machine of a shared file system can leave this one holding a
    // handle of the old file for its name; the open looks the name up again.
    if (errno == ESTALE && ++stale < kStaleOpenAttempts) continue;
    // Because stale is counted before the test, the name is opened at most kStaleOpenAttempts
    // times; any other error returns -1 with errno set.
    return -1;
  }
}

void InjectOpenFailureForTesting(int count, int error_number) {
  g_open_faults = count;
  g_open_fault_errno = error_number;
}

void InjectWriteFailureForTesting(int countdown, int error_number, bool sticky) {
  g_fault_countdown = countdown;
  g_fault_errno = error_number;
  g_fault_sticky = sticky;
}

bool WriteFailurePendingForTesting() { return g_fault_countdown > 0 && !g_fault_sticky; }

File::File(const std::string& path, Mode mode, unsigned permissions) : path_(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kReadOnly:
      flags |= O_RDONLY;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::kCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    // Permissions matter only for the two creating modes; kCreateEmpty also empties an existing
    // file.
    case Mode::kCreateEmpty:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  fd_ = OpenDescriptor(path, flags, permissions);
  if (fd_ < 0) ThrowErrno(errno, path);
}

File File::OpenIfExists(const std::string& path, Mode mode) {
  File f;
  // Any mode but kReadOnly opens read-write. Nothing is created, so permissions are 0 and a
  // missing file yields a closed File.
  int flags = O_CLOEXEC | (mode == Mode::kReadOnly ? O_RDONLY : O_RDWR);
  int fd = OpenDescriptor(path, flags, 0);
  if (fd < 0) {
    if (errno == ENOENT) return f;
    ThrowErrno(errno, path);
  }
  f.fd_ = fd;
  f.path_ = path;
  return f;
}

File File::AdoptDescriptor(int fd, std::string path) {
  File f;
  if (fd >= 0) {
    f.fd_ = fd;
    f.path_ = std::move(path);
  }
  return f;
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // The source is left closed so its destructor does not close the moved descriptor.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path_);
    }
    // End of file ends the loop, so the count returned can be less than size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  // An injected fault is taken once per call, before any byte is written.
  if (int injected = TakeInjectedFault()) ThrowErrno(injected, path_);
  std::size_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < size) {
    ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path_);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowErrno(errno, path_);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::Truncate(std::uint64_t size) {
  if (int injected = TakeInjectedFault()) ThrowErrno(injected, path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowErrno(errno, path_);
}

void File::Sync() {
  if (int injected = TakeInjectedFault()) ThrowErrno(injected, path_);
  if (::fdatasync(fd_) != 0) ThrowErrno(errno, path_);
}

void File::SetPermissions(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) ThrowErrno(errno, path_);
}

// The locks belong to the open file description rather than the process, so two File objects in
// one process can block each other. A length of 0 covers the file however far it grows.
bool File::SetLock(short type, std::uint64_t offset, std::uint64_t length, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  for (;;) {
    if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    // Only a non-waiting request reports a lock held elsewhere as false; anything else throws.
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    ThrowErrno(errno, path_);
  }
}

bool File::TryLockShared(std::uint64_t offset, std::uint64_t length) {
  return SetLock(F_RDLCK, offset, length, false);
}
bool File::TryLockExclusive(std::uint64_t offset, std::uint64_t length) {
  return SetLock(F_WRLCK, offset, length, false);
}
void File::LockShared(std::uint64_t offset, std::uint64_t length) {
  SetLock(F_RDLCK, offset, length, true);
}
void File::LockExclusive(std::uint64_t offset, std::uint64_t length) {
  SetLock(F_WRLCK, offset, length, true);
}
void File::Unlock(std::uint64_t offset, std::uint64_t length) {
  SetLock(F_UNLCK, offset, length, false);
}

std::string TemporaryNameFor(const std::string& path) {
  // Example: data.tbl written by pid 1234 gets data.tbl.tmp.1234, the shape
  // RemoveStaleTemporaryFilesIn parses.
  return path + kTemporaryMark + std::to_string(::getpid());
}

ReplacementFile::ReplacementFile(std::string path)
    : path_(std::move(path)),
      temp_path_(TemporaryNameFor(path_)),
      temp_(temp_path_, File::Mode::kCreateEmpty, 0600) {}

ReplacementFile::~ReplacementFile() {
  if (!committed_) {
    temp_.Close();
    ::unlink(temp_path_.c_str());
  }
}

void ReplacementFile::Commit(Durability durability) {
  // The data reaches the disk before the rename points the name at it, so a crash cannot leave the
  // name on a partly written file.
  temp_.Sync();
  // The new file keeps the owner, group and permissions of the one it replaces. The owner and
  // group first (changing them may clear set-id bits), as far as the process may: a change it
  // may not make leaves the file its own.
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) {
    if (::fchown(temp_.fd(), st.st_uid, st.st_gid) != 0) {
      // When the owner cannot be changed, the group alone is tried, and its failure is ignored.
      [[maybe_unused]] int ignored = ::fchown(temp_.fd(), static_cast<uid_t>(-1), st.st_gid);
    }
    temp_.SetPermissions(st.st_mode & 07777);
  } else {
    // A new target gets kNewFilePermissions less the umask, as an ordinary created file would.
    temp_.SetPermissions(kNewFilePermissions & ~ProcessUmask());
  }
  temp_.Close();
  RenameFile(temp_path_, path_);
  // Set only after the rename succeeds: a failed rename throws, and the destructor then removes
  // the temporary.
  committed_ = true;
  if (durability == Durability::kDurable) {
    // Some file systems cannot flush a directory; the file itself is in place by now.
    int dir = ::open(DirectoryPart(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
}

void ReplaceFileAtomically(const std::string& path, std::string_view content,
                           Durability durability) {
  // Readers of path see the whole old content or the whole new content, never a mix.
  ReplacementFile replacement(path);
  replacement.file().WriteAt(0, content.data(), content.size());
  replacement.Commit(durability);
}

int RemoveStaleTemporaryFiles(const std::string& path) {
  // Example: /d/t.tbl looks in /d for temporaries of t.tbl.
  const std::string name =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  return RemoveStaleTemporaryFilesIn(DirectoryPart(path),
                                     [&](std::string_view target) { return target == name; });
}

int RemoveStaleTemporaryFilesIn(const std::string& directory,
                                const std::function<bool(std::string_view target)>& target) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const std::size_t mark = name.rfind(kTemporaryMark);
    // rfind takes the last mark. A mark at the start leaves no target name, so such entries are
    // skipped.
    if (mark == std::string_view::npos || mark == 0) continue;
    const std::string_view digits = name.substr(mark + std::strlen(kTemporaryMark));
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The suffix must be wholly a positive decimal pid: t.tbl.tmp.12x and t.tbl.tmp.0 are left
    // alone.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        pid <= 0) {
      continue;
    }
    if (!target(name.substr(0, mark))) continue;
    // EPERM means the process exists under another user; only a missing process lets the file go.
    if (::kill(pid, 0) == 0 || errno == EPERM) continue;  // that process still runs
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void RenameFile(const std::string& from, const std::string& to) {
  if (int injected = TakeInjectedFault()) ThrowErrno(injected, to);
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno, to);
}

std::string ReadWholeFile(const std::string& path) {
  // Read through the descriptor, so that a handle gone stale between the open and the read
  // (the file replaced from another machine of a shared file system) opens the name again.
  for (int stale = 1;; ++stale) {
    File f = File::OpenIfExists(path, File::Mode::kReadOnly);
    if (!f.is_open()) return {};
    struct stat st;
    std::string content;
    ssize_t n = -1;
    if (::fstat(f.fd(), &st) == 0) {
      content.resize(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      while (done < content.size()) {
        n = ::pread(f.fd(), content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A zero read means the file shrank since fstat, and the content is cut to what was read.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // Example: an empty file returns "" even though n is still -1; a read error on a non-empty
      // file falls through to the retry check.
      if (n >= 0 || content.empty()) {
        content.resize(done);
        return content;
      }
    }
    // errno here comes from the failed fstat or pread. Only ESTALE opens the name again, and only
    // up to kStaleOpenAttempts times.
    if (errno != ESTALE || stale >= kStaleOpenAttempts) ThrowErrno(errno, path);
  }
}

}  // namespace tvr::platform
