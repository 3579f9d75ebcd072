// WebRequestMgr: awaitable one-shot requests for the hot update, the update screens and Lua.
//
// Each operation is a task on the engine's web request: it resumes once per frame on the main
// thread and reports through callbacks, each of which may be null. Success means status 200
// exactly. GetFile does not look at the outcome at all (its end callback always runs); the
// engine request only puts a body at the target when the transfer succeeded. PostJson repeats
// a failed post, waiting between tries (real time, doubling from 1 s up to 30 s), so an
// unreachable server is not hammered in a tight loop.
//
// Every request carries the limits of one process-wide setting (Limits): a connect and a read
// time-out, so a silent server ends the request instead of holding it for ever, and a largest
// body for what is kept in memory (text, bytes, textures, post answers), so a server cannot
// grow the client's memory past it. A request over its limit fails, and the reason is logged.
// The Fetch forms are for the hot-update flow: the same requests, answering with why they
// failed instead of calling back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Task.h"
#include "engine/texture/Texture.h"

namespace skiff::engine {
class WebRequest;
}

namespace skiff {

class WebRequestMgr {
 public:
  static constexpr double kFirstRetryPauseSeconds = 1.0;
  static constexpr double kLongestRetryPauseSeconds = 30.0;

  struct Limits {
    long connectTimeoutMs = 30'000;
    long readTimeoutMs = 30'000;                    // longest silence of the server
    std::uint64_t maxMemoryBodyBytes = 8ull << 20;  // text, bytes, textures, post answers
  };
  // The limits of every request sent from now on (main thread). Tests use short ones.
  static void SetLimits(const Limits& limits);
  static const Limits& limits();

  // The outcome of a Fetch: ok for status 200; otherwise error says why, naming the address.
  struct Answer {
    bool ok = false;
    long status = 0;  // of the final response; 0 when none arrived
    std::string text;
    std::string error;
  };

  static engine::Task<> GetFile(std::string source, std::string target, Callback<float> notify, Callback<> endCall);
  static engine::Task<> GetText(std::string url, Callback<std::string> actionResult, Callback<> actionFail);
  static engine::Task<> GetBytes(std::string url, Callback<std::vector<std::uint8_t>> actionResult,
                                 Callback<> actionFail);
  static engine::Task<> GetTexture(std::string url, Callback<std::shared_ptr<engine::Texture>> callback,
                                   Callback<> actionFail);
  static engine::Task<> PostJson(std::string url, std::string data, Callback<std::string> actionResult);

  // GET of text, one frame later, within the limits.
  static engine::Task<Answer> FetchText(std::string url);
  // GET into target, one frame later, within the time-outs and at most maxBytes long (0: no
  // bound); target is only there when the answer is ok.
  static engine::Task<Answer> FetchFile(std::string source, std::string target, std::uint64_t maxBytes);

  // The pause before the given repetition (1-based) of a failed post.
  static double RetryPause(int repetition);
};

}  // namespace skiff
