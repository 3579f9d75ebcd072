// DownLoadUtil: a component that downloads one file with progress, in one of two ways.
//
// HttpDownLoadFile is resumable: each attempt runs on a worker thread of its own, appends to a
// ".temp" part beside the target with a byte range from the part's length, and renames the part
// into place when the announced length is reached. A failed attempt starts the next one from
// its own thread (10 attempts at most). Each new worker first joins the one before it, so the
// component only ever joins its latest worker, and a retry never joins the thread it runs on.
// The four transfer fields are atomics; IsFinish is stored after the rename, with release order.
// The transfer fields are reset when a job starts, not between its attempts, so the progress
// never falls back to 0 while the next attempt resumes.
//
// A known size (the caller's, or the length the server announces) is the job's cap: an answer
// announcing another length, or a body running past it, is cut and refused at once, without
// further attempts, and the part is deleted (it cannot be trusted as a prefix). A refused job
// and a job whose attempts ran out end through downloadFail with the reason, once, on the main
// thread; the component then destroys itself like a finished one, so the next Get starts over.
//
// DownLoadFile goes through the engine's web request (how the packaged data folder is read),
// advanced by this component's per-frame hook, within WebRequestMgr's time-outs; a connection
// error is tried again up to kMaxAttempts times in all, then the job fails like an HTTP one.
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

#include "engine/Callback.h"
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
  // Called once, with the reason, when the job is refused or its attempts ran out.
  Callback<std::string> downloadFail;

  // What the server answers about the length of url: the announced length, or the reason
  // there is none (not 2xx, no answer, time-out); a 2xx without a length gives 0 and no error.
  struct ContentLengthAnswer {
    std::int64_t length = 0;
    std::string error;
  };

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
  static ContentLengthAnswer ProbeContentLength(const std::string& url);

  // Milliseconds allowed for the response and for each read, for every client made from now
  // on (any thread); TimeOutWait and ReadWriteTimeOut until set. Tests use short ones.
  static void SetTimeouts(long responseTimeoutMs, long readTimeoutMs);
  static void ResetTimeouts();

  // The transfer fields, as the main thread reads them.
  float sendProgress() const { return _sendProgress.load(); }
  std::int64_t curSize() const { return _curSize.load(); }
  std::int64_t totalSize() const { return _totalSize.load(); }
  bool IsFinish() const { return IsFinish_.load(std::memory_order_acquire); }
  // The job was refused or ran out of attempts.
  bool IsFailed() const { return failed_.load(std::memory_order_acquire); }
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
  // Ends the job without further attempts; downloadFail gets the message.
  void GiveUp(const Job& job, std::string message);
  // The job's attempts ran out (workerMutex_ held).
  void OutOfAttempts(const std::string& url);
  void StartAttempt(std::string url, std::string savepath, std::int64_t size, bool retry);
  void ResetFields();
  void StopWorker();
  void AdvanceEngineDownload();

  std::atomic<float> _sendProgress{0.0f};
  std::atomic<std::int64_t> _curSize{0};
  std::atomic<std::int64_t> _totalSize{0};
  std::atomic<bool> IsFinish_{false};
  std::atomic<int> tryIndex_{0};
  std::atomic<bool> failed_{false};
  std::string failure_;  // guarded by workerMutex_ until failed_ is seen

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
  bool endCalled_ = false;  // downloadEnd or downloadFail
};

}  // namespace skiff
