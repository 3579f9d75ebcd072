// The fatal start error channel.
//
// The start chains (the boot component's first frame and StartLaunch, the game root's start
// chain, the Lua host's start, and the readers they depend on) report here when the start
// cannot go on, naming the step and the cause (the file or script when one is known). A host
// watches it: the desktop client ends a headless run with the first report instead of idling
// until its time limit. Nothing here ends the process; a reporting layer goes on as it did (its
// chain ends, the unhandled-exception log still gets the exception).
//
// Only the first report is kept: what fails after it is usually a consequence of it. Once the
// start is over (MarkStarted, after StartUp.Main has returned) reports are ignored: from then
// on a failure belongs to the running game. Guarded by a mutex, so any thread may report.
#pragma once

#include <optional>
#include <string>

namespace skiff {

struct StartFailureReport {
  std::string step;   // what was being started ("StartLaunch", "Lua host", ...)
  std::string cause;  // why it cannot go on, naming the file or script
  std::string Text() const { return step + ": " + cause; }
};

class StartFailure {
 public:
  // False when it was not kept (a report came first, or the start is over).
  static bool Report(std::string step, std::string cause);
  // Inside a catch block: reports the exception being handled.
  static bool ReportCurrentException(std::string step);

  static std::optional<StartFailureReport> First();
  static void MarkStarted();
  static bool Started();
  // Forgets the report and opens the channel again (a new start in the same process).
  static void Reset();
};

}  // namespace skiff
