// WebRequestMgr: awaitable one-shot requests for the hot update, the update screens and Lua.
//
// Each operation is a task on the engine's web request: it resumes once per frame on the main
// thread and reports through callbacks, each of which may be null. Success means status 200
// exactly. GetFile does not look at the outcome at all (its end callback always runs); the
// engine request only puts a body at the target when the transfer succeeded. PostJson repeats
// a failed post, waiting between tries (real time, doubling from 1 s up to 30 s), so an
// unreachable server is not hammered in a tight loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Callback.h"
#include "engine/Task.h"
#include "engine/texture/Texture.h"

namespace skiff {

class WebRequestMgr {
public:
    static constexpr double kFirstRetryPauseSeconds = 1.0;
    static constexpr double kLongestRetryPauseSeconds = 30.0;

    static engine::Task<> GetFile(std::string source, std::string target, Callback<float> notify, Callback<> endCall);
    static engine::Task<> GetText(std::string url, Callback<std::string> actionResult, Callback<> actionFail);
    static engine::Task<> GetBytes(std::string url, Callback<std::vector<std::uint8_t>> actionResult,
                                   Callback<> actionFail);
    static engine::Task<> GetTexture(std::string url, Callback<std::shared_ptr<engine::Texture>> callback,
                                     Callback<> actionFail);
    static engine::Task<> PostJson(std::string url, std::string data, Callback<std::string> actionResult);

    // The pause before the given repetition (1-based) of a failed post.
    static double RetryPause(int repetition);
};

}  // namespace skiff
