// How an attempt ends decides what the next one sees: the part file stays on every failure
// (the next attempt resumes from its length), except where it cannot be a prefix of the
// resource: it has grown past the announced length, the server refused its range (416), or
// the server answered a range with the whole body (200), in which case the part is emptied
// and the body written from byte 0 in the same attempt.
#include "hotupdate/transfer/DownLoadUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/web/HttpClient.h"
#include "engine/web/WebRequest.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "util/RuntimeDebug.h"

namespace skiff {

namespace fs = std::filesystem;
using engine::HttpClient;
using engine::HttpOutcome;
using engine::HttpResponse;

namespace {

// RuntimeDebug feeds the in-game console, a main-thread object: workers hand it their lines.
void LogErrorFromWorker(std::string message) {
  engine::MainThread::Post([message = std::move(message)] { RuntimeDebug::LogError(message); });
}

std::atomic<long> gResponseTimeoutMs{DownLoadUtil::TimeOutWait};
std::atomic<long> gReadTimeoutMs{DownLoadUtil::ReadWriteTimeOut};

std::unique_ptr<HttpClient> MakeClient() {
  auto client = std::make_unique<HttpClient>();
  client->SetResponseTimeoutMs(gResponseTimeoutMs.load());
  client->SetReadTimeoutMs(gReadTimeoutMs.load());
  client->SetBlockSize(DownLoadUtil::bytebuff);
  return client;
}

DownLoadUtil::ContentLengthAnswer Probe(HttpClient& client, const std::string& url) {
  const HttpResponse head = client.GetHeaders(url);
  if (!head.ok()) return {0, url + ": " + (head.error.empty() ? engine::ToString(head.outcome) : head.error)};
  return {head.contentLength > 0 ? head.contentLength : 0, ""};
}

// Moves the finished part into place; false (and logged) when the part is missing.
bool ReName(const std::string& tempPath, const std::string& savepath) {
  std::error_code ec;
  if (!fs::exists(tempPath, ec)) {
    LogErrorFromWorker(tempPath + "不存在");
    return false;
  }
  fs::remove(savepath, ec);
  fs::rename(tempPath, savepath, ec);
  if (ec) {
    LogErrorFromWorker("cannot move " + tempPath + " to " + savepath + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace

DownLoadUtil::DownLoadUtil() = default;

DownLoadUtil::~DownLoadUtil() { StopWorker(); }

DownLoadUtil* DownLoadUtil::Get(engine::SceneObject* sceneObject, Callback<float> progressCall, Callback<> FinishCall) {
  if (sceneObject == nullptr) return nullptr;
  auto* util = sceneObject->GetComponent<DownLoadUtil>();
  if (util == nullptr) util = sceneObject->AddComponent<DownLoadUtil>();
  util->reciveData = std::move(progressCall);
  util->downloadEnd = std::move(FinishCall);
  return util;
}

DownLoadUtil* DownLoadUtil::Get(engine::SceneObject* sceneObject, Callback<std::int64_t, std::int64_t> progressCall,
                                Callback<> FinishCall) {
  if (sceneObject == nullptr) return nullptr;
  auto* util = sceneObject->GetComponent<DownLoadUtil>();
  if (util == nullptr) util = sceneObject->AddComponent<DownLoadUtil>();
  util->reciveDataSize = std::move(progressCall);
  util->downloadEnd = std::move(FinishCall);
  return util;
}

std::string DownLoadUtil::TempPathOf(const std::string& savepath) {
  const fs::path path(savepath);
  return (path.parent_path() / (path.stem().string() + ".temp")).string();
}

std::int64_t DownLoadUtil::GetFileContentLength(const std::string& url) { return ProbeContentLength(url).length; }

DownLoadUtil::ContentLengthAnswer DownLoadUtil::ProbeContentLength(const std::string& url) {
  auto client = MakeClient();
  return Probe(*client, url);
}

void DownLoadUtil::SetTimeouts(long responseTimeoutMs, long readTimeoutMs) {
  gResponseTimeoutMs.store(responseTimeoutMs);
  gReadTimeoutMs.store(readTimeoutMs);
}

void DownLoadUtil::ResetTimeouts() { SetTimeouts(TimeOutWait, ReadWriteTimeOut); }

void DownLoadUtil::ResetFields() {
  _sendProgress.store(0.0f);
  _curSize.store(0);
  _totalSize.store(0);
  IsFinish_.store(false, std::memory_order_release);
  failed_.store(false, std::memory_order_release);
}

void DownLoadUtil::HttpDownLoadFile(std::string url, std::string savepath, std::int64_t size) {
  StartAttempt(std::move(url), std::move(savepath), size, false);
}

void DownLoadUtil::StartAttempt(std::string url, std::string savepath, std::int64_t size, bool retry) {
  if (!retry) ResetFields();
  std::lock_guard lock(workerMutex_);
  if (stopping_) return;
  if (startedThread_) {
    if (++tryIndex_ >= kMaxAttempts) {
      OutOfAttempts(url);
      return;
    }
  }
  // A call from the main thread while an attempt runs replaces it: stop that attempt (its
  // failure then starts no retry, its generation being old); the new worker joins it first.
  if (client_ && downLoadThread.get_id() != std::this_thread::get_id()) client_->Abort();
  startedThread_ = true;
  Job job{std::move(url), std::move(savepath), size, ++generation_};
  client_ = std::shared_ptr<HttpClient>(MakeClient());
  std::thread previous = std::move(downLoadThread);
  downLoadThread =
      std::thread([this, job = std::move(job), client = client_, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        Transfer(std::move(job), std::move(client));
      });
}

void DownLoadUtil::Transfer(Job job, std::shared_ptr<HttpClient> client) {
  const std::string tempPath = TempPathOf(job.savepath);
  std::error_code ec;
  std::int64_t offset = 0;
  std::FILE* file = nullptr;
  if (fs::exists(tempPath, ec)) {
    file = std::fopen(tempPath.c_str(), "ab");
    offset = static_cast<std::int64_t>(fs::file_size(tempPath, ec));
    if (ec) offset = 0;
  } else {
    const fs::path folder = fs::path(tempPath).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    file = std::fopen(tempPath.c_str(), "wb");
  }
  if (file == nullptr) {
    Fail(job);
    return;
  }
  auto restartFromZero = [&] {
    std::fclose(file);
    file = std::fopen(tempPath.c_str(), "wb");
    offset = 0;
    return file != nullptr;
  };

  if (job.size == 0) job.size = Probe(*client, job.url).length;
  if (job.size != 0 && offset > job.size && !restartFromZero()) {
    Fail(job);  // a part longer than the resource cannot be a prefix of it
    return;
  }
  if (job.size != 0 && offset == job.size) {
    std::fclose(file);
    if (ReName(tempPath, job.savepath)) {
      _curSize.store(offset);
      _totalSize.store(offset);
      _sendProgress.store(1.0f);
    }
    IsFinish_.store(true, std::memory_order_release);
    return;
  }

  std::int64_t total = 0;  // 0 while the length is not announced
  float progress = 0.0f;
  bool headSeen = false;
  bool writeFailed = false;
  std::string refusal;  // why the answer cannot be the resource of job.size bytes
  auto onHead = [&](const HttpResponse& head) {
    headSeen = true;
    if (head.rangeIgnored && offset > 0) {
      // The whole body is coming: appending it to the part would corrupt the file.
      if (!restartFromZero()) {
        writeFailed = true;
        return false;
      }
    }
    total = head.contentLength >= 0 ? head.contentLength + offset : 0;
    if (job.size != 0 && total != 0 && total != job.size) {
      refusal = job.url + " announces " + std::to_string(total) + " bytes where " + std::to_string(job.size) +
                " were expected";
      return false;
    }
    if (total > 0) progress = static_cast<float>(static_cast<double>(offset) / static_cast<double>(total));
    _sendProgress.store(progress);
    _curSize.store(offset);
    _totalSize.store(total);
    return true;
  };
  auto onBlock = [&](std::span<const std::uint8_t> block) {
    if (job.size != 0 && offset + static_cast<std::int64_t>(block.size()) > job.size) {
      refusal = "the download of " + job.url + " runs past the " + std::to_string(job.size) + " bytes expected";
      return false;
    }
    if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
      writeFailed = true;
      return false;
    }
    offset += static_cast<std::int64_t>(block.size());
    if (total > 0) {
      progress = std::max(progress, static_cast<float>(static_cast<double>(offset) / static_cast<double>(total)));
    }
    _sendProgress.store(progress);
    _curSize.store(offset);
    _totalSize.store(total);
    return true;
  };
  const HttpResponse response = client->Get(job.url, offset, onBlock, onHead);
  if (response.ok() && !headSeen && response.rangeIgnored && offset > 0 && !restartFromZero()) writeFailed = true;
  if (file != nullptr && std::fclose(file) != 0) writeFailed = true;
  file = nullptr;
  if (!refusal.empty()) {
    fs::remove(tempPath, ec);
    GiveUp(job, std::move(refusal));
    return;
  }

  if (!response.ok() || writeFailed) {
    if (response.status == 416) fs::remove(tempPath, ec);  // the part is no prefix of it
    Fail(job);
    return;
  }
  // Without an announced length the clean end of the response is the end of the file.
  if (response.contentLength < 0) total = offset;
  if (total != offset || (job.size != 0 && offset != job.size)) {
    if (total < offset) fs::remove(tempPath, ec);
    Fail(job);
    return;
  }
  _totalSize.store(total);
  _curSize.store(offset);
  ReName(tempPath, job.savepath);
  IsFinish_.store(true, std::memory_order_release);
}

void DownLoadUtil::Fail(const Job& job) {
  LogErrorFromWorker("下载失败地址：" + job.url);
  {
    std::lock_guard lock(workerMutex_);
    if (stopping_ || job.generation != generation_) return;
  }
  StartAttempt(job.url, job.savepath, job.size, true);
}

void DownLoadUtil::OutOfAttempts(const std::string& url) {
  failure_ = "Can't get " + url + ", Please check CDN Server.";
  engine::Log::Error(failure_);
  failed_.store(true, std::memory_order_release);
}

void DownLoadUtil::GiveUp(const Job& job, std::string message) {
  engine::Log::Error(message);
  std::lock_guard lock(workerMutex_);
  if (stopping_ || job.generation != generation_) return;
  failure_ = std::move(message);
  failed_.store(true, std::memory_order_release);
}

void DownLoadUtil::StopWorker() {
  std::thread worker;
  {
    std::lock_guard lock(workerMutex_);
    stopping_ = true;
    if (client_) client_->Abort();
    worker = std::move(downLoadThread);
  }
  // The latest worker joins its predecessor before it ends, so one join covers them all.
  if (worker.joinable()) worker.join();
}

void DownLoadUtil::DownLoadFile(std::string url, std::string savepath) {
  ResetFields();
  if (request_) request_->Abort();
  request_.reset();
  std::error_code ec;
  fs::remove(savepath, ec);
  const fs::path folder = fs::path(savepath).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  engineUrl_ = std::move(url);
  engineSavepath_ = std::move(savepath);
  engineJob_ = EngineJob::SendNextFrame;
}

void DownLoadUtil::AdvanceEngineDownload() {
  switch (engineJob_) {
    case EngineJob::None:
      return;
    case EngineJob::SendNextFrame:
      request_ = engine::WebRequest::GetFile(engineUrl_, engineSavepath_);
      request_->SetConnectTimeoutMs(WebRequestMgr::limits().connectTimeoutMs);
      request_->SetReadTimeoutMs(WebRequestMgr::limits().readTimeoutMs);
      request_->Send();
      engineJob_ = EngineJob::InFlight;
      return;
    case EngineJob::InFlight:
      _sendProgress.store(request_->downloadProgress());
      if (!request_->isDone()) return;
      if (request_->result() == engine::WebRequestResult::ConnectionError) {
        // Again, as often as an HTTP download tries (a packaged file is read at once).
        if (++tryIndex_ >= kMaxAttempts) {
          request_.reset();
          engineJob_ = EngineJob::None;
          std::lock_guard lock(workerMutex_);
          OutOfAttempts(engineUrl_);
          return;
        }
        DownLoadFile(engineUrl_, engineSavepath_);
        return;
      }
      request_.reset();
      engineJob_ = EngineJob::None;
      IsFinish_.store(true, std::memory_order_release);
      return;
  }
}

void DownLoadUtil::Update() {
  if (reciveData) reciveData(_sendProgress.load());
  if (reciveDataSize) reciveDataSize(_curSize.load(), _totalSize.load());
  if (IsFinish() && !endCalled_) {
    endCalled_ = true;
    if (downloadEnd) downloadEnd();
    engine::Destroy(this);
    return;
  }
  if (IsFailed() && !endCalled_) {
    endCalled_ = true;
    std::string message;
    {
      std::lock_guard lock(workerMutex_);
      message = failure_;
    }
    if (downloadFail) downloadFail(std::move(message));
    engine::Destroy(this);
    return;
  }
  AdvanceEngineDownload();
}

void DownLoadUtil::OnDestroy() {
  if (request_) request_->Abort();
  request_.reset();
  engineJob_ = EngineJob::None;
  StopWorker();
}

void DownLoadUtil::OnApplicationQuit() {
  if (request_) request_->Abort();
  StopWorker();
}

}  // namespace skiff
