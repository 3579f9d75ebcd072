// PreferenceStore: the persistent key/value store of ints, floats and strings.
//
// It lives in one SQLite file (table "prefs": key, type, value) opened in WAL mode with
// synchronous=FULL, so every set is one committed transaction and a crash at any moment
// leaves the previous or the new value, never a damaged file. Each value keeps the type it
// was set with: reading a key through a getter of another type answers that getter's
// default, as users of such stores expect. Until Open() the store is in memory; values set
// before Open() are carried into the file so nothing set early is lost.
//
// A process-wide default instance (Default()) serves the framework; the client opens it on
// "<persistent data folder>/prefs.sqlite". Calls are serialised by a mutex, so the store is
// safe to use from any thread, though the framework uses it from the main thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace skiff::engine {

class PreferenceStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PreferenceStore {
 public:
  // An in-memory store.
  PreferenceStore();
  // A store on the file at path (created when absent). Throws PreferenceStoreError.
  explicit PreferenceStore(const std::filesystem::path& path);
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // The process-wide store, in memory until opened.
  static PreferenceStore& Default();

  // Moves this store onto the file at path (created when absent). Values already in this
  // store were set after the file was last written, so they are copied into it, replacing
  // the file's. On failure the store stays as it was and PreferenceStoreError is thrown; a
  // file that cannot be read as a store is left untouched.
  void Open(const std::filesystem::path& path);
  // The file the store is on; empty while in memory.
  const std::filesystem::path& path() const { return path_; }

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  // Each is one committed transaction; throws PreferenceStoreError when it cannot be stored.
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Every set is already durable; Save folds the write-ahead log back into the file.
  void Save();

 private:
  struct Statement;
  enum class ValueType : int { Int = 0, Float = 1, String = 2 };

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace skiff::engine
