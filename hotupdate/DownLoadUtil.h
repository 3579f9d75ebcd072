// DownLoadUtil: a component that downloads one file with progress, in one of two ways.
//
// HttpDownLoadFile is resumable: each attempt runs on a worker thread of its own, appends to a
// ".temp" part beside the target with a byte range from the part's length, and renames the part
// into place when the announced length is reached. A failed attempt starts the next one from
// its own thread (10 attempts at most). Each new worker first joins the one before it, so the
// component only ever joins its latest worker, and a retry never joins the thread it runs on.
// The four transfer fields are atomics; IsFinish is stored after the rename, with release order.
//
// DownLoadFile goes through the engine's web request (how the packaged data folder is read),
// advanced by this component's per-frame hook.
//
// Per frame the progress callbacks are called with the stored values; once IsFinish is seen,
// downloadEnd is called and the component destroys itself. Destroying it (or quitting) aborts
// the worker's request and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Callback.h"
#include "engine/Component.h"

namespace skiff::engine {
class HttpClient;
class SceneObject;
class WebRequest;
}  // namespace skiff::engine

namespace skiff {

class DownLoadUtil : public engine::Component {
public:
    static constexpr int bytebuff = 1024;
    static constexpr int ReadWriteTimeOut = 2000;
    static constexpr int TimeOutWait = 5000;
    static constexpr int kMaxAttempts = 10;

    Callback<float> reciveData;
    Callback<std::int64_t, std::int64_t> reciveDataSize;
    Callback<> downloadEnd;

    DownLoadUtil();
    ~DownLoadUtil() override;

    // The object's DownLoadUtil, added when absent; sets the given progress callback and
    // downloadEnd (a progress callback of the other kind stays as it was).
    static DownLoadUtil* Get(engine::SceneObject* sceneObject, Callback<float> progressCall, Callback<> FinishCall);
    static DownLoadUtil* Get(engine::SceneObject* sceneObject, Callback<std::int64_t, std::int64_t> progressCall,
                             Callback<> FinishCall);

    // Resumable download to savepath on a worker; size is the expected length or 0.
    void HttpDownLoadFile(std::string url, std::string savepath, std::int64_t size);
    // Download through the engine's web request, advanced once per frame.
    void DownLoadFile(std::string url, std::string savepath);
    // The length the server announces for url, or 0 on any failure.
    static std::int64_t GetFileContentLength(const std::string& url);

    // The transfer fields, as the main thread reads them.
    float sendProgress() const { return _sendProgress.load(); }
    std::int64_t curSize() const { return _curSize.load(); }
    std::int64_t totalSize() const { return _totalSize.load(); }
    bool IsFinish() const { return IsFinish_.load(std::memory_order_acquire); }
    int tryIndex() const { return tryIndex_.load(); }

    // "<folder of savepath>/<file name without extension>.temp"
    static std::string TempPathOf(const std::string& savepath);

    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    struct Job {
        std::string url;
        std::string savepath;
        std::int64_t size = 0;
        std::uint64_t generation = 0;
    };
    void Transfer(Job job, std::shared_ptr<engine::HttpClient> client);
    // Ends the transfer with a failure: log, and start the next attempt unless stopped.
    void Fail(const Job& job);
    void ResetFields();
    void StopWorker();
    void AdvanceEngineDownload();

    std::atomic<float> _sendProgress{0.0f};
    std::atomic<std::int64_t> _curSize{0};
    std::atomic<std::int64_t> _totalSize{0};
    std::atomic<bool> IsFinish_{false};
    std::atomic<int> tryIndex_{0};

    std::mutex workerMutex_;
    std::thread downLoadThread;                   // the latest attempt's worker
    std::shared_ptr<engine::HttpClient> client_;  // the latest attempt's client, for aborts
    bool startedThread_ = false;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;

    // The engine-request download, a small state machine driven by Update.
    enum class EngineJob { None, SendNextFrame, InFlight };
    EngineJob engineJob_ = EngineJob::None;
    std::string engineUrl_;
    std::string engineSavepath_;
    std::shared_ptr<engine::WebRequest> request_;
    bool endCalled_ = false;
};

}  // namespace skiff
