// EventQueue: the analytics events waiting to be sent, in one SQLite file.
//
// Each event is one row (its sequence number as the key, its JSON text as the body), written
// in its own transaction, so an event that Append returned for survives the process being
// killed (WAL journal; synchronous=NORMAL keeps it across a process kill, not across a power
// cut of the machine, which is the trade for not syncing the disk on every event).
// Sequence numbers only grow, also across deletes and restarts (the table's AUTOINCREMENT
// record). Past the cap the oldest rows go, in the same transaction as the new one, and how
// many went is kept in the file until the SDK reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace skiff::engine {

class EventQueueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct QueuedEvent {
  std::int64_t sequence = 0;
  std::string body;
};

class EventQueue {
 public:
  // Opens or creates the file; throws EventQueueError naming it when it cannot.
  EventQueue(std::filesystem::path path, std::size_t capacity);
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // The number the next appended event must carry.
  std::int64_t nextSequence() const { return nextSequence_; }
  // Commits one event under nextSequence(); throws EventQueueError when the write fails.
  void Append(const std::string& body);
  // The oldest events, at most maxEvents, adding rows while their bodies stay within maxBytes
  // (the first row always comes, whatever its size).
  std::vector<QueuedEvent> Oldest(std::size_t maxEvents, std::size_t maxBytes);
  // Deletes the rows from first to last sequence number, both included.
  void Remove(std::int64_t first, std::int64_t last);
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Events dropped at the cap and not reported yet.
  std::int64_t droppedUnreported() const { return droppedUnreported_; }
  // Commits the report event and zeroes the count in one transaction.
  void AppendDropReport(const std::string& body);

 private:
  void Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql);
  void Fail(const std::string& what);
  void InsertRow(const std::string& body);
  std::int64_t QueryInt(const char* sql);
  void SetDropped(std::int64_t count);

  std::filesystem::path path_;
  std::size_t capacity_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::int64_t nextSequence_ = 1;
  std::size_t size_ = 0;
  std::int64_t droppedUnreported_ = 0;
};

}  // namespace skiff::engine
