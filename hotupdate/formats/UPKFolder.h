// The content package: a folder tree flattened into a count, a table of path records and the raw
// bytes of every file (little-endian 32-bit integers, no magic, no padding, no checksum; the
// package is verified from outside through md5.txt).
//
// Packing streams one file at a time, so memory stays near one 64 KiB copy block however large the
// folder is; a file whose size changes while it is packed fails the pack, and the package is
// written under a temporary name so a failed pack never leaves a file that looks whole.
// Unpacking reads and checks the whole table before it writes anything: a hostile or damaged
// package is refused with nothing written. Each file is written under a temporary name in its
// folder and renamed into place, so a crash never leaves a truncated file under a real name.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff {

// (total bytes of all entries, bytes written so far)
using ProgressDelegate = std::function<void(std::int64_t fileSize, std::int64_t processSize)>;

// Any failure of a pack or unpack: I/O errors and packages that break the format.
class UPKError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// State of one operation running on a worker thread. Progress is published through atomics
// before the progress delegate runs, so a main thread can poll it once per frame.
class UPKOperation {
 public:
  std::int64_t fileSize() const { return fileSize_.load(std::memory_order_acquire); }
  std::int64_t processSize() const { return processSize_.load(std::memory_order_acquire); }
  bool done() const { return done_.load(std::memory_order_acquire); }
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::string error() const;  // "" unless failed
  void Wait() const;          // blocks until the worker has finished, its end posted

  // Used by the worker: Finish records the outcome (done() and failed() are final from then
  // on), End lets Wait return once nothing more is left to do, the post included.
  void Publish(std::int64_t fileSize, std::int64_t processSize);
  void Finish(std::string error);
  void End();

 private:
  std::atomic<std::int64_t> fileSize_{0};
  std::atomic<std::int64_t> processSize_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  bool ended_ = false;  // under mutex_
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::string error_;
};

class UPKFolder {
 public:
  struct OneFileInfor {
    std::int32_t id = 0;
    std::int32_t startPos = 0;
    std::int32_t size = 0;
    std::int32_t pathLength = 0;
    std::string path;
    std::vector<std::uint8_t> data;  // unused: packing streams from the file instead
  };

  // Adapter through which both directions report progress.
  class CodeProgress {
   public:
    ProgressDelegate m_ProgressDelegate;

    explicit CodeProgress(ProgressDelegate progress = nullptr) : m_ProgressDelegate(std::move(progress)) {}
    void SetProgress(std::int64_t /*inSize*/, std::int64_t /*outSize*/) {}
    void SetProgressPercent(std::int64_t fileSize, std::int64_t processSize) {
      if (m_ProgressDelegate) m_ProgressDelegate(fileSize, processSize);
    }
  };

  struct FileChangeInfo {
    std::string inpath;
    std::string outpath;
    ProgressDelegate progressDelegate;
  };

  // Called after an unpack has finished (not after a failed one). The asynchronous unpack takes
  // the value it has when the unpack starts, so reassigning it from the main thread while a
  // worker runs is safe; the slot itself stays set afterwards.
  static std::function<void()> CallBack;

  // Packs the folder `inpath` (trailing "/" allowed) into `outpath`. Entry paths start with the
  // folder's own name. Files are taken in byte order of their paths; ".meta" files (exact case)
  // are left out. Throws UPKError.
  static void PackFolder(const std::string& inpath, const std::string& outpath, ProgressDelegate progress);
  // The same on a new worker thread; returns at once. Does not call CallBack.
  static std::shared_ptr<UPKOperation> PackFolderAsync(const std::string& inpath, const std::string& outpath,
                                                       ProgressDelegate progress);

  // Restores the package `inpath` below the folder `outpath` (a missing trailing "/" is
  // supplied), then calls CallBack. Throws UPKError; nothing is written when the table is bad.
  static void UnPackFolder(const std::string& inpath, const std::string& outpath, ProgressDelegate progress);
  // The same on a new worker thread; returns at once. Progress and CallBack run on that thread;
  // a failure is logged through the engine's error log and kept in the operation. When
  // `finishedOnMainThread` is given it is posted to the main thread (MainThread::Post) once the
  // outcome is recorded (done() and failed() are final there), successful or not, so a caller
  // can continue there without polling.
  static std::shared_ptr<UPKOperation> UnPackFolderAsync(
      const std::string& inpath, const std::string& outpath, ProgressDelegate progress,
      std::function<void(const UPKOperation&)> finishedOnMainThread = nullptr);

  // Called on an unpack or pack worker after it has posted its end, just before the thread
  // returns (tests hold a worker there). Taken when the operation starts.
  static inline std::function<void()> beforeWorkerEnds;

  // Reads and checks the record table of a package of `length` bytes. Throws UPKError when the
  // package is longer than 2 GiB, the count is negative or cannot fit, or a record repeats an
  // id or a path, has a negative size or path length, reaches past the end of the package (the
  // record itself or its data), has data that points into the header or overlaps another
  // entry's, lies below another entry's file, or has a path that is rooted (a "/", "\\" or
  // drive name in front), has an empty, "." or ".." segment, a NUL byte, or no "/" at all.
  static std::vector<OneFileInfor> ReadRecords(std::istream& package, std::int64_t length);
  static std::vector<OneFileInfor> ReadRecords(const std::string& packagePath);
};

}  // namespace skiff
