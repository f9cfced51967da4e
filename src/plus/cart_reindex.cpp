#include "plus/cart_reindex.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "plus/run_command.h"

namespace tvr::plus {
namespace {

constexpr std::string_view kStarted = "started ";
constexpr std::string_view kFinished = "finished ";

std::string WithSlash(std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The command line that starts `program` in directory `dir`, joined with one "/"; quoted when
// the path holds a blank, so the whole path is the program.
std::string ProgramCommandLine(std::string_view dir, std::string_view program) {
  std::string path = WithSlash(dir) + std::string(program);
  if (path.find(' ') != std::string::npos && path.find('"') == std::string::npos) {
    return "\"" + path + "\"";
  }
  return path;
}

// Runs the cart program; `held` is the lock file's descriptor the program keeps while it runs
// (-1: none).
RunCommand RunCartProgram(std::string_view admin_dir, int held) {
  RunCommand cart;
  cart.CommandLine = ProgramCommandLine(admin_dir, "cart.exe");
  cart.WorkingDirectory = std::string(admin_dir);
  cart.CaptureOutput = false;
  cart.HeldDescriptor = held;
  cart.Run();
  return cart;
}

std::string FailureOf(const RunCommand& run) {
  return run.Failed ? "the cart program " + run.FailureReason : "";
}

// The line of the lock file: what it says ("started " or "finished ") and its time; an empty
// or unreadable line reads as nothing recorded.
struct Record {
  std::string_view state;
  std::time_t time = 0;
};

Record ReadRecord(const platform::File& lock) {
  char buffer[64] = {};
  const std::size_t got = lock.ReadAt(0, buffer, sizeof buffer - 1);
  const std::string_view line(buffer, got);
  for (std::string_view state : {kStarted, kFinished}) {
    if (!line.starts_with(state)) continue;
    std::time_t time = 0;
    std::size_t digits = 0;
    for (char c : line.substr(state.size())) {
      if (c < '0' || c > '9' || ++digits > 18) break;
      time = time * 10 + (c - '0');
    }
    if (digits > 0) return {state, time};
  }
  return {};
}

void WriteRecord(platform::File& lock, std::string_view state, std::time_t time) {
  const std::string line = std::string(state) + std::to_string(time) + "\n";
  lock.WriteAt(0, line.data(), line.size());
  lock.Truncate(line.size());
}

}  // namespace

ReindexOutcome ReindexCartDatabases(std::string_view admin_dir) {
  ReindexOutcome outcome;
  platform::File lock;
  try {
    lock = platform::File(WithSlash(admin_dir) + std::string(kReindexLockFile),
                          platform::File::Mode::kCreate);
  } catch (const Failure&) {
    // Without the lock file the reindex runs unguarded rather than not at all.
    outcome.ran = true;
    outcome.failure = FailureOf(RunCartProgram(admin_dir, -1));
    return outcome;
  }
  // Another request's run holds the lock: wait for it to end; its rebuild is then recent.
  if (!lock.TryLockExclusive(0, 1)) lock.LockExclusive(0, 1);

  const std::time_t now = std::time(nullptr);
  Record last = ReadRecord(lock);
  if (last.state == kStarted) {
    // The run that wrote this has ended (the lock is free), after its request stopped waiting.
    WriteRecord(lock, kFinished, now);
    last = {kFinished, now};
  }
  if (last.state == kFinished && last.time <= now && now - last.time < kReindexInterval.count()) {
    outcome.last_finished = last.time;
    return outcome;
  }

  WriteRecord(lock, kStarted, std::time(nullptr));
  outcome.ran = true;
  const RunCommand run = RunCartProgram(admin_dir, lock.fd());
  outcome.failure = FailureOf(run);
  // A program still running keeps the lock and the "started" line; the next request that gets
  // the lock counts it as finished.
  if (!run.StillRunning) WriteRecord(lock, kFinished, std::time(nullptr));
  return outcome;
}

}  // namespace tvr::plus
