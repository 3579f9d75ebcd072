// The preference store against real SQLite files: typed values, persistence across reopening,
// carrying in-memory values into a file, refusing a damaged file, and surviving a writer that
// is killed mid-write.
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using skiff::engine::PreferenceStore;
using skiff::engine::PreferenceStoreError;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "skiff-prefs-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  std::string result = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

}  // namespace

// A value keeps its type: every getter of another type answers its own default.
TEST(PreferenceStore, ValuesKeepTheirType) {
  PreferenceStore store;
  store.SetInt("i", 42);
  store.SetFloat("f", 0.25f);
  store.SetString("s", "héllo 世界");
  store.SetString("empty", "");

  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    std::string asString;
  };
  const Case cases[] = {
      {"i", 42, -1.0f, "dflt"}, {"f", -1, 0.25f, "dflt"},      {"s", -1, -1.0f, "héllo 世界"},
      {"empty", -1, -1.0f, ""}, {"absent", -1, -1.0f, "dflt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.GetInt(c.key, -1), c.asInt);
    EXPECT_EQ(store.GetFloat(c.key, -1.0f), c.asFloat);
    EXPECT_EQ(store.GetString(c.key, "dflt"), c.asString);
  }
  EXPECT_TRUE(store.HasKey("empty"));
  EXPECT_FALSE(store.HasKey("absent"));

  // Setting a key with another type replaces it, type included.
  store.SetString("i", "now text");
  EXPECT_EQ(store.GetInt("i", 7), 7);
  EXPECT_EQ(store.GetString("i"), "now text");
}

TEST(PreferenceStore, FileKeepsValuesAcrossReopeningAndDeletes) {
  TempFolder folder;
  const fs::path file = folder.path() / "prefs.sqlite";
  {
    PreferenceStore store(file);
    store.SetInt("IsSoundOn", 1);
    store.SetFloat("SoundVolume", 0.75f);
    store.SetString("LANGUAGE", "en");
    store.SetInt("gone", 3);
    store.DeleteKey("gone");
    store.Save();
  }
  {
    PreferenceStore store(file);
    EXPECT_EQ(store.GetInt("IsSoundOn"), 1);
    EXPECT_EQ(store.GetFloat("SoundVolume"), 0.75f);
    EXPECT_EQ(store.GetString("LANGUAGE", "cn"), "en");
    EXPECT_FALSE(store.HasKey("gone"));
    store.DeleteAll();
  }
  PreferenceStore store(file);
  EXPECT_FALSE(store.HasKey("IsSoundOn"));
  EXPECT_EQ(store.GetString("LANGUAGE", "cn"), "cn");
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

// What was set before the store was opened is not lost: it goes into the file and wins over
// the file's older value; the file's other values stay.
TEST(PreferenceStore, OpenCarriesInMemoryValuesIntoTheFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "prefs.sqlite";
  {
    PreferenceStore earlier(file);
    earlier.SetString("LANGUAGE", "cn");
    earlier.SetInt("kept", 5);
  }
  PreferenceStore store;
  EXPECT_TRUE(store.path().empty());
  store.SetString("LANGUAGE", "jp");
  store.Open(file);
  EXPECT_EQ(store.path(), file);
  EXPECT_EQ(store.GetString("LANGUAGE"), "jp");
  EXPECT_EQ(store.GetInt("kept"), 5);

  PreferenceStore reread(file);
  EXPECT_EQ(reread.GetString("LANGUAGE"), "jp");
}

// A file that is not a store is refused with a clear error and left as it was; the store
// keeps working where it was.
TEST(PreferenceStore, DamagedFileIsRefusedAndUntouched) {
  TempFolder folder;
  const fs::path file = folder.path() / "prefs.sqlite";
  const std::string garbage(4096, 'x');
  std::ofstream(file, std::ios::binary) << garbage;

  EXPECT_THROW(PreferenceStore{file}, PreferenceStoreError);

  PreferenceStore store;
  store.SetInt("k", 1);
  try {
    store.Open(file);
    FAIL() << "opening a damaged file succeeded";
  } catch (const PreferenceStoreError& error) {
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
  EXPECT_TRUE(store.path().empty());
  EXPECT_EQ(store.GetInt("k"), 1);
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, garbage);

  EXPECT_THROW(store.Open(""), PreferenceStoreError);
}

// A writer killed at an arbitrary point leaves a sound file holding one of its committed values.
TEST(PreferenceStore, KilledWriterLeavesASoundFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "prefs.sqlite";
  { PreferenceStore create(file); }

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    PreferenceStore store(file);
    for (int i = 1;; ++i) {
      store.SetInt("counter", i);
      store.SetString("text", std::string(static_cast<size_t>(i % 500), 'a'));
      if (i == 20) {
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  // Blocks until the child has committed 20 rounds, then kills it mid-loop.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  PreferenceStore store(file);
  EXPECT_GE(store.GetInt("counter", -1), 20);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}
