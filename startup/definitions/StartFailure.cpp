/*
 * Keeps one process-wide record, built on first use, which the public methods reach through
 * TheChannel and touch only under its mutex. Report fills the empty slot until MarkStarted closes
 * it, and Reset restores the initial state.
 */
#include "startup/definitions/StartFailure.h"

#include <exception>
#include <mutex>

namespace skiff {
namespace {

struct Channel {
  std::mutex mutex;
  std::optional<StartFailureReport> first;
  bool started = false;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

std::string CurrentExceptionText() {
  try {
    // Rethrows the exception being handled to learn its type. Outside a catch block there is none,
    // and this statement would call std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

}  // namespace

bool StartFailure::Report(std::string step, std::string cause) {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  // Tested under the same lock as the write below, so of two threads reporting together exactly
  // one gets true.
  if (channel.started || channel.first) return false;
  channel.first = StartFailureReport{std::move(step), std::move(cause)};
  return true;
}

bool StartFailure::ReportCurrentException(std::string step) { return Report(std::move(step), CurrentExceptionText()); }

std::optional<StartFailureReport> StartFailure::First() {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  return channel.first;
}

void StartFailure::MarkStarted() {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  channel.started = true;
}

bool StartFailure::Started() {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  return channel.started;
}

void StartFailure::Reset() {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  channel.first.reset();
  channel.started = false;
}

}  // namespace skiff
