// The reindex: runs the cart program of the system directory, which rebuilds the index tags of
// the cart tables beside it.
#ifndef TVR_PLUS_CART_REINDEX_H_
#define TVR_PLUS_CART_REINDEX_H_

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace tvr::plus {

// The lock file of the system directory that one reindex at a time holds while the cart
// program runs (an exclusive lock on its first byte). It holds one line, written under the
// lock: "started <time>" while a run goes on, "finished <time>" once it has ended (the time in
// seconds since 1970, UTC).
inline constexpr std::string_view kReindexLockFile = "reindex.lock";

// A reindex that finished less than this long ago is not run again.
inline constexpr std::chrono::seconds kReindexInterval{60};

// What ReindexCartDatabases did.
struct ReindexOutcome {
  // This request ran the cart program.
  bool ran = false;
  // Why the run failed, in words ("the cart program ended with exit status 1", ...); "" when
  // it succeeded or did not run.
  std::string failure;
  // When the cart program did not run: when the reindex that made it unnecessary ended.
  std::time_t last_finished = 0;
};

// Runs admin_dir + "cart.exe" in `admin_dir` (the system directory; a missing trailing "/" is
// supplied) and waits for it as RunCommand does (run_command.h). Opens no table. Never throws
// for the program's sake: a program that cannot be started, ends with an exit status other
// than 0, is ended by a signal, or still runs after the wait is reported in `failure`.
//
// One reindex at a time, at most one a minute: the request that takes the lock on
// kReindexLockFile (created when missing) runs the cart program, unless the lock file says the
// last run finished less than kReindexInterval ago; then nothing runs and `last_finished` says
// when. A request that finds the lock taken waits until the run ends, and then finds it just
// finished. So a flood of reindex requests runs the cart program at most once a minute.
//
// The cart program keeps the lock for as long as it runs (it inherits the lock file's
// descriptor): a program still running after the wait holds it after this request has ended,
// and the request that next gets the lock counts that run as finished then. When the lock file
// cannot be created or opened, the cart program runs without it. Throws Failure only when
// waiting for the lock or writing the lock file fails.
ReindexOutcome ReindexCartDatabases(std::string_view admin_dir);

}  // namespace tvr::plus

#endif  // TVR_PLUS_CART_REINDEX_H_
