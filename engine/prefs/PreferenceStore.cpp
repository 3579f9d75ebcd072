// PreferenceStore on SQLite. One connection per store; statements are prepared per call
// (the store is small and rarely written, clarity beats caching here).
#include "engine/prefs/PreferenceStore.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace skiff::engine {

namespace {

// Keeps typed key/value pairs in one SQLite table, where each row holds a key, a type number and a
// value. Getters and setters take mutex_, prepare a Statement on db_, bind the key, step once and
// let the Statement finalise itself. A failed write reaches the caller as PreferenceStoreError
// through Throw. Open() finishes a second connection before it replaces db_ and path_ together,
// since the two must describe the same database.
[[noreturn]] void Throw(sqlite3* db, std::string_view what, const std::filesystem::path& path) {
  std::string message = "preference store";
  message += path.empty() ? std::string(" (in memory)") : " " + path.string();
  message += ": ";
  message += what;
  if (db != nullptr) {
    message += ": ";
    message += sqlite3_errmsg(db);
  }
  throw PreferenceStoreError(message);
}

void Exec(sqlite3* db, const char* sql, const std::filesystem::path& path) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    Throw(nullptr, std::string(sql) + " failed: " + message, path);
  }
}

// Opens and prepares a connection; closes it again on any failure.
sqlite3* OpenConnection(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const std::string name = path.empty() ? std::string(":memory:") : path.string();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    // SQLite can hand back a connection even when opening fails, so it is closed here, after its
    // message has been copied.
    sqlite3_close(db);
    Throw(nullptr, "cannot open: " + message, path);
  }
  try {
    // Set first, so the statements below already wait up to 5 seconds for another connection's
    // lock.
    sqlite3_busy_timeout(db, 5000);
    if (!path.empty()) {
      Exec(db, "PRAGMA journal_mode=WAL", path);
      // FULL: a set that returned is on disk even if the machine loses power next.
      Exec(db, "PRAGMA synchronous=FULL", path);
    }
    // The value column has no declared type, so SQLite stores what is bound as it is: the string
    // "12" stays text and does not become a number.
    Exec(db,
         "CREATE TABLE IF NOT EXISTS prefs("
         "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)",
         path);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  return db;
}

}  // namespace

// A prepared statement that finalises itself.
struct PreferenceStore::Statement {
  Statement(sqlite3* db, const char* sql, const std::filesystem::path& path) : db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      // The destructor does not run after this throw, but a failed prepare leaves stmt null, so
      // nothing needs finalising.
      Throw(db, "cannot prepare a statement", path);
    }
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void BindText(int index, std::string_view text) {
    // Parameters count from 1. The length is passed because a string_view need not end in a zero;
    // SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
};

PreferenceStore::PreferenceStore() : db_(OpenConnection({})) {}

PreferenceStore::PreferenceStore(const std::filesystem::path& path) : db_(OpenConnection(path)), path_(path) {}

PreferenceStore::~PreferenceStore() { sqlite3_close(db_); }

PreferenceStore& PreferenceStore::Default() {
  static PreferenceStore store;
  return store;
}

void PreferenceStore::Open(const std::filesystem::path& path) {
  // OpenConnection takes an empty path to mean memory, so it is turned away first.
  if (path.empty()) {
    throw PreferenceStoreError("preference store: an empty path cannot be opened");
  }
  // Held to the end, so no set from another thread can fall between the copy and the swap and be
  // lost.
  std::lock_guard lock(mutex_);
  sqlite3* next = OpenConnection(path);
  try {
    // Carry this store's values over in one transaction: all of them or none.
    Statement select(db_, "SELECT key, type, value FROM prefs", path_);
    Exec(next, "BEGIN IMMEDIATE", path);
    try {
      Statement insert(next, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?, ?, ?)", path);
      int rc;
      while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        // A stepped statement must be reset before it can be bound again; on the first pass this
        // does nothing.
        sqlite3_reset(insert.stmt);
        // Binding the column value itself keeps its storage class, so ints, floats and text need
        // no separate cases.
        sqlite3_bind_value(insert.stmt, 1, sqlite3_column_value(select.stmt, 0));
        sqlite3_bind_value(insert.stmt, 2, sqlite3_column_value(select.stmt, 1));
        sqlite3_bind_value(insert.stmt, 3, sqlite3_column_value(select.stmt, 2));
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) Throw(next, "cannot copy a value", path);
      }
      // The loop also ends on a read error; without this check a partial copy would be committed.
      if (rc != SQLITE_DONE) Throw(db_, "cannot read the values to carry over", path_);
      Exec(next, "COMMIT", path);
    } catch (...) {
      // Called directly, since Exec could throw and hide the error being handled.
      sqlite3_exec(next, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    sqlite3_close(next);
    throw;
  }
  // Reached only after the commit. The end of the try block has finalised select, which would
  // otherwise make SQLite refuse the close.
  sqlite3_close(db_);
  db_ = next;
  path_ = path;
}

namespace {

// Runs a lookup of (type, value) for key; calls onRow when the key exists.
template <class Stmt, class F>
bool Lookup(Stmt& statement, std::string_view key, F&& onRow) {
  statement.BindText(1, key);
  // The comma makes the result true whatever onRow returns; without a row onRow is not called, so
  // a getter keeps its default.
  return sqlite3_step(statement.stmt) == SQLITE_ROW && (onRow(statement.stmt), true);
}

}  // namespace

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
  // Declared before the statement, so the statement is finalised before the lock is released.
  std::lock_guard lock(mutex_);
  // The type number in the SQL must match ValueType, here Int = 0.
  Statement statement(db_, "SELECT value FROM prefs WHERE key = ? AND type = 0", path_);
  int result = defaultValue;
  Lookup(statement, key, [&](sqlite3_stmt* s) { result = sqlite3_column_int(s, 0); });
  return result;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT value FROM prefs WHERE key = ? AND type = 1", path_);
  float result = defaultValue;
  Lookup(statement, key, [&](sqlite3_stmt* s) { result = static_cast<float>(sqlite3_column_double(s, 0)); });
  return result;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT value FROM prefs WHERE key = ? AND type = 2", path_);
  std::string result(defaultValue);
  Lookup(statement, key, [&](sqlite3_stmt* s) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The byte count, read after the text is fetched, keeps zero bytes inside a string.
    result.assign(text != nullptr ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
  });
  return result;
}

namespace {
// The key is the primary key, so a set replaces the whole row, type included: after SetInt then
// SetString on one key, GetInt answers its default.
constexpr const char* kUpsert = "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?, ?, ?)";
}

void PreferenceStore::SetInt(std::string_view key, int value) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, kUpsert, path_);
  statement.BindText(1, key);
  sqlite3_bind_int(statement.stmt, 2, static_cast<int>(ValueType::Int));
  sqlite3_bind_int(statement.stmt, 3, value);
  if (sqlite3_step(statement.stmt) != SQLITE_DONE) Throw(db_, "cannot store an int", path_);
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, kUpsert, path_);
  statement.BindText(1, key);
  sqlite3_bind_int(statement.stmt, 2, static_cast<int>(ValueType::Float));
  sqlite3_bind_double(statement.stmt, 3, static_cast<double>(value));
  if (sqlite3_step(statement.stmt) != SQLITE_DONE) Throw(db_, "cannot store a float", path_);
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, kUpsert, path_);
  statement.BindText(1, key);
  sqlite3_bind_int(statement.stmt, 2, static_cast<int>(ValueType::String));
  statement.BindText(3, value);
  if (sqlite3_step(statement.stmt) != SQLITE_DONE) Throw(db_, "cannot store a string", path_);
}

bool PreferenceStore::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT 1 FROM prefs WHERE key = ?", path_);
  return Lookup(statement, key, [](sqlite3_stmt*) {});
}

void PreferenceStore::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "DELETE FROM prefs WHERE key = ?", path_);
  statement.BindText(1, key);
  // Deleting an absent key also ends in SQLITE_DONE, so it is not an error.
  if (sqlite3_step(statement.stmt) != SQLITE_DONE) Throw(db_, "cannot delete a key", path_);
}

void PreferenceStore::DeleteAll() {
  std::lock_guard lock(mutex_);
  Exec(db_, "DELETE FROM prefs", path_);
}

void PreferenceStore::Save() {
  std::lock_guard lock(mutex_);
  // In memory there is no log to fold back.
  if (path_.empty()) return;
  // A busy reader elsewhere may keep part of the log; that is not a failure, the data is safe.
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace skiff::engine
