/*
 * Runs the program once through platform::Process, waits in slices, then sets the result fields
 * from how it ended; a run that is still going outranks a signal, which outranks an exit status.
 */
#include "plus/run_command.h"

#include <string>

#include "platform/failure.h"
#include "platform/process.h"
#include "settings/activity_log.h"

namespace tvr::plus {

void RunCommand::Run() {
  Output.clear();
  // Starting from failure means the early return on a start error already reports Failed, and a
  // reused object keeps nothing from its last run.
  Failed = true;
  FailureReason.clear();
  StillRunning = false;

  platform::ProcessOptions options;
  options.working_directory = WorkingDirectory;
  options.capture_output = CaptureOutput;
  options.held_descriptor = HeldDescriptor;
  platform::Process program(CommandLine, options);
  if (program.pipe_error() != 0) {
    settings::LogActivity("CreatePipe failed. Error: " + std::to_string(program.pipe_error()));
  }
  if (!program.started()) {
    FailureReason =
        "could not be started (" + FailureFromErrno(program.start_error()).description() + ")";
    return;
  }

  // Between slices there are no pending events to process: this program has no window.
  for (int slice = 0; slice < wait_.count; ++slice) {
    // Stops waiting at the first slice in which Wait returns true.
    if (program.Wait(wait_.length)) break;
  }

  if (program.output_captured()) Output = program.output();
  Failed = program.exit_code() != 0;
  StillRunning = program.running();
  if (StillRunning) {
    const auto waited = wait_.length * wait_.count;
    // With the default wait, 51 × 500 ms = 25500 ms gives "25" + "." + "5", so "25.5 seconds",
    // showing tenths only.
    FailureReason = "was still running after " + std::to_string(waited.count() / 1000) + "." +
                    std::to_string(waited.count() % 1000 / 100) + " seconds";
  } else if (program.end_signal() != 0) {
    FailureReason = "was ended by signal " + std::to_string(program.end_signal());
  } else if (Failed) {
    FailureReason = "ended with exit status " + std::to_string(program.exit_code());
  }
}

}  // namespace tvr::plus
