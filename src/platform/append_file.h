// The log files: text files of the program's own, appended to by many processes at once and
// read back by the log viewer.
//
// A log is a regular file with a single name. A name that is a symbolic link, a second name
// (hard link) of another file, a FIFO, a device or a directory is never a log: writing there
// would change a file that is not a log (the settings file, a table, a system file), reading it
// would show one, and a FIFO would hold the request until someone opened its other end. Such a
// name fails with 75 "Path/File access error" saying what it is; nothing is written or read.
#ifndef TVR_PLATFORM_APPEND_FILE_H_
#define TVR_PLATFORM_APPEND_FILE_H_

#include <string>
#include <string_view>

#include "platform/file.h"

namespace tvr::platform {

// Appends `text` at the end of the log at `path` (created when missing, with
// kNewFilePermissions less the umask, platform/file.h): the file is opened
// with O_APPEND and `text` is written while holding an exclusive lock on the whole file, so
// texts appended by concurrent processes never interleave. Throws Failure on error (75 for a
// name that is not a log, see above); a failed append may leave part of `text` at the end of
// the file.
void AppendToFile(const std::string& path, std::string_view text);

// Opens the log at `path` for reading; a closed File (is_open() false) when it does not exist.
// Throws Failure 75 for a name that is not a log (see above), and like File on other errors.
File OpenLogForReading(const std::string& path);

}  // namespace tvr::platform

#endif  // TVR_PLATFORM_APPEND_FILE_H_
