// Another program appending one row to a table by the steps of docs/locking.md, "Appending a
// row", and by nothing else: it knows the file format and the lock bytes, not this program's
// engine, and keeps no tags.
//
//   peer_append_tool <table.dbf> <hold_ms> [<column>=<value> ...]
//
// Takes the append lock, writes the row flagged deleted and the new record count, prints
// "appending <n>" and then holds the append lock for <hold_ms> before it writes the row's real
// flag byte and lets the lock go. Values are stored as given, left-aligned and blank-padded
// (a date as yyyymmdd, a logical as T or F).
#define _GNU_SOURCE 1
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr off_t kAppendLockByte = 1'000'000'000;

bool Lock(int fd, off_t at) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLKW, &lock) == 0;
}

bool ReadAt(int fd, void* out, std::size_t size, off_t at) {
  return ::pread(fd, out, size, at) == static_cast<ssize_t>(size);
}
bool WriteAt(int fd, const void* in, std::size_t size, off_t at) {
  return ::pwrite(fd, in, size, at) == static_cast<ssize_t>(size);
}

int Fail(const char* what) {
  std::fprintf(stderr, "peer_append_tool: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: peer_append_tool <table.dbf> <hold_ms> [column=value ...]");
  const int fd = ::open(argv[1], O_RDWR);
  if (fd < 0) return Fail("cannot open the table");
  unsigned char header[32];
  if (!ReadAt(fd, header, sizeof header, 0)) return Fail("no header");
  const std::uint16_t header_length = static_cast<std::uint16_t>(header[8] | header[9] << 8);
  const std::uint16_t record_length = static_cast<std::uint16_t>(header[10] | header[11] << 8);

  // The row: every column blank, then the values given.
  std::string record(record_length, ' ');
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return Fail("a value is not column=value");
    std::uint32_t offset = 1;
    bool found = false;
    for (off_t at = 32; at + 32 <= header_length; at += 32) {
      unsigned char field[32];
      if (!ReadAt(fd, field, sizeof field, at) || field[0] == 0x0D) break;
      const std::string name(reinterpret_cast<const char*>(field),
                             ::strnlen(reinterpret_cast<const char*>(field), 11));
      if (::strcasecmp(name.c_str(), arg.substr(0, eq).c_str()) == 0) {
        const std::string value = arg.substr(eq + 1).substr(0, field[16]);
        record.replace(offset, value.size(), value);
        found = true;
        break;
      }
      offset += field[16];
    }
    if (!found) return Fail("no such column");
  }

  // 1. The append lock; the record count n.
  if (!Lock(fd, kAppendLockByte)) return Fail("cannot take the append lock");
  unsigned char count_bytes[4];
  if (!ReadAt(fd, count_bytes, 4, 4)) return Fail("no record count");
  const std::uint32_t n = static_cast<std::uint32_t>(count_bytes[0] | count_bytes[1] << 8 |
                                                     count_bytes[2] << 16 | count_bytes[3] << 24);
  const std::uint32_t recno = n + 1;
  // 4. The record lock of n + 1; the row flagged deleted, with the end-of-file byte.
  if (!Lock(fd, kAppendLockByte + recno)) return Fail("cannot lock the new record");
  const off_t row_at = header_length + static_cast<off_t>(n) * record_length;
  std::string bytes = record;
  bytes[0] = '*';
  bytes += '\x1A';
  if (!WriteAt(fd, bytes.data(), bytes.size(), row_at)) return Fail("cannot write the row");
  // 5. The count n + 1.
  const unsigned char counted[4] = {
      static_cast<unsigned char>(recno), static_cast<unsigned char>(recno >> 8),
      static_cast<unsigned char>(recno >> 16), static_cast<unsigned char>(recno >> 24)};
  if (!WriteAt(fd, counted, 4, 4)) return Fail("cannot write the count");
  std::printf("appending %u\n", recno);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  // 6. The row's real flag; the locks go with the file.
  if (!WriteAt(fd, " ", 1, row_at)) return Fail("cannot write the flag");
  ::close(fd);
  return 0;
}
