// The queue's SQL. The insert statement is prepared once: tracking is the hot path.
#include "engine/analytics/EventQueue.h"

#include <sqlite3.h>

namespace skiff::engine {

namespace {

// Finalizes its statement on scope exit, also when Fail throws halfway through a query. A null
// handle is fine, since sqlite3_finalize ignores it.
struct Statement {
  sqlite3_stmt* statement = nullptr;
  ~Statement() { sqlite3_finalize(statement); }
};

}  // namespace

// A capacity of 0 is raised to 1, so the newest event always has a place. When construction fails
// the destructor does not run, so both failure paths below close the database themselves.
EventQueue::EventQueue(std::filesystem::path path, std::size_t capacity)
    : path_(std::move(path)), capacity_(capacity == 0 ? 1 : capacity) {
  if (sqlite3_open_v2(path_.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the message belongs to it,
    // so it is copied before the close.
    std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw EventQueueError("analytics queue " + path_.string() + ": cannot open: " + reason);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE IF NOT EXISTS events(seq INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
    Exec("CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
    // Takes the larger of the AUTOINCREMENT record and the highest stored row. After rows 1 to 7
    // were sent and deleted the table is empty, but the record still says 7, so the next number is
    // 8. A new file has 0 for both and starts at 1.
    nextSequence_ = QueryInt(
                        "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name='events'), 0), "
                        "coalesce((SELECT max(seq) FROM events), 0))") +
                    1;
    size_ = static_cast<std::size_t>(QueryInt("SELECT count(*) FROM events"));
    droppedUnreported_ = QueryInt("SELECT coalesce((SELECT value FROM counters WHERE name='dropped'), 0)");
    insert_ = Prepare("INSERT INTO events(seq, body) VALUES(?, ?)");
  } catch (...) {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
    throw;
  }
}

EventQueue::~EventQueue() {
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

void EventQueue::Fail(const std::string& what) {
  throw EventQueueError("analytics queue " + path_.string() + ": " + what + ": " + sqlite3_errmsg(db_));
}

void EventQueue::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

sqlite3_stmt* EventQueue::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
  return statement;
}

std::int64_t EventQueue::QueryInt(const char* sql) {
  Statement query{Prepare(sql)};
  if (sqlite3_step(query.statement) != SQLITE_ROW) Fail(sql);
  return sqlite3_column_int64(query.statement, 0);
}

// Writes under nextSequence_ without advancing it. Callers do that once the row is committed, so a
// failed insert leaves the number free for the next try.
void EventQueue::InsertRow(const std::string& body) {
  sqlite3_reset(insert_);
  sqlite3_bind_int64(insert_, 1, nextSequence_);
  // SQLITE_STATIC means SQLite keeps the pointer without copying the text. The body outlives the
  // step, and the bindings are cleared before returning so that the reused statement holds no
  // stale pointer.
  sqlite3_bind_text(insert_, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
  int code = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  if (code != SQLITE_DONE) Fail("cannot store an event");
}

void EventQueue::SetDropped(std::int64_t count) {
  Statement update{Prepare("INSERT OR REPLACE INTO counters(name, value) VALUES('dropped', ?)")};
  sqlite3_bind_int64(update.statement, 1, count);
  if (sqlite3_step(update.statement) != SQLITE_DONE) Fail("cannot count dropped events");
}

void EventQueue::Append(const std::string& body) {
  if (size_ < capacity_) {
    InsertRow(body);  // one statement: its own transaction
    ++nextSequence_;
    ++size_;
    return;
  }
  // Usually 1, but more when the file was reopened with a smaller cap: 120 rows under a cap of 100
  // give 21, leaving 99 plus the new one.
  const std::size_t excess = size_ + 1 - capacity_;
  Exec("BEGIN IMMEDIATE");
  try {
    Statement drop{Prepare("DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?)")};
    sqlite3_bind_int64(drop.statement, 1, static_cast<std::int64_t>(excess));
    if (sqlite3_step(drop.statement) != SQLITE_DONE) Fail("cannot drop the oldest events");
    SetDropped(droppedUnreported_ + static_cast<std::int64_t>(excess));
    InsertRow(body);
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // The members change only after COMMIT, so after a rollback they still agree with the file.
  droppedUnreported_ += static_cast<std::int64_t>(excess);
  size_ = capacity_;
  ++nextSequence_;
}

// Does not check the cap: a full queue of 100 grows to 101, and the next Append then drops two.
void EventQueue::AppendDropReport(const std::string& body) {
  Exec("BEGIN IMMEDIATE");
  try {
    SetDropped(0);
    InsertRow(body);
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  droppedUnreported_ = 0;
  ++nextSequence_;
  ++size_;
}

std::vector<QueuedEvent> EventQueue::Oldest(std::size_t maxEvents, std::size_t maxBytes) {
  Statement query{Prepare("SELECT seq, body FROM events ORDER BY seq LIMIT ?")};
  sqlite3_bind_int64(query.statement, 1, static_cast<std::int64_t>(maxEvents));
  std::vector<QueuedEvent> events;
  std::size_t bytes = 0;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.statement, 1));
    std::size_t length = static_cast<std::size_t>(sqlite3_column_bytes(query.statement, 1));
    // Each row counts as its length plus one. With maxBytes 100, bodies of 60 and 39 bytes need 61
    // + 40 = 101, so only the first is returned.
    if (!events.empty() && bytes + length + 1 > maxBytes) break;
    bytes += length + 1;
    events.push_back({sqlite3_column_int64(query.statement, 0), std::string(text, length)});
  }
  // SQLITE_ROW is no error here: it is what the break at the byte limit leaves behind.
  if (code != SQLITE_ROW && code != SQLITE_DONE) Fail("cannot read queued events");
  return events;
}

void EventQueue::Remove(std::int64_t first, std::int64_t last) {
  Statement remove{Prepare("DELETE FROM events WHERE seq BETWEEN ? AND ?")};
  sqlite3_bind_int64(remove.statement, 1, first);
  sqlite3_bind_int64(remove.statement, 2, last);
  if (sqlite3_step(remove.statement) != SQLITE_DONE) Fail("cannot delete sent events");
  // Counted again rather than subtracted, because Append may already have dropped some rows of
  // this range at the cap.
  size_ = static_cast<std::size_t>(QueryInt("SELECT count(*) FROM events"));
}

}  // namespace skiff::engine
