// The package file: exact bytes of what we write, round trips, progress reports, and packages
// that are damaged or hostile (each refused before anything is written).
#include "hotupdate/formats/UPKFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "tests/hotupdate/formats/PackageBytes.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Keeps each report as a (total, done) pair in order of arrival, so a test can compare the whole
// sequence.
struct Progress {
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  // The delegate holds a pointer to this object, so the Progress must stay in place until the pack
  // or unpack has finished.
  ProgressDelegate delegate() {
    return [this](std::int64_t total, std::int64_t done) { calls.emplace_back(total, done); };
  }
};

// CallBack and beforeWorkerEnds are static and outlive a single test. SetUp installs a counter
// that refers to this fixture, and TearDown must take it away before the fixture is destroyed, or
// a later unpack would call into a dead object.
class UPKFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UPKFolder::CallBack = [this] { ++callbacks; };
    engine::Log::SetStderr(false);
  }
  void TearDown() override {
    UPKFolder::CallBack = nullptr;
    UPKFolder::beforeWorkerEnds = nullptr;
    engine::Log::SetStderr(true);
  }

  TempDir scratch;
  // Atomic because an asynchronous unpack runs the callback on its worker thread.
  std::atomic<int> callbacks{0};
};

TEST_F(UPKFolderTest, TwoFilesGiveTheFortyFourByteHeaderOfTheFormat) {
  WriteFile(scratch.path() / "src/a/x", "abc");
  WriteFile(scratch.path() / "src/a/y/z", "12345");
  UPKFolder::PackFolder(scratch / "src/a", scratch / "out.upk", nullptr);

  // The table takes 4 bytes for the count, 16 + 3 for "a/x" and 16 + 5 for "a/y/z", 44 in all.
  // Data follows in record order without gaps, so the second file starts at 44 + 3 = 47 and the
  // package ends at 52. Stored paths begin with the name of the packed folder itself.
  const std::string expected = Int32(2) + Record(0, 44, 3, 3, "a/x") + Record(1, 47, 5, 5, "a/y/z") + "abc12345";
  ASSERT_EQ(expected.size(), 52u);
  EXPECT_EQ(ReadFile(scratch.path() / "out.upk"), expected);
}

TEST_F(UPKFolderTest, FolderMayBeRelativeAndEndInSlash) {
  WriteFile(scratch.path() / "a/x", "abc");
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is changed only around the two packs
  // and then put back.
  fs::current_path(scratch.path());
  UPKFolder::PackFolder("a/", "out.upk", nullptr);
  UPKFolder::PackFolder("./a", "out2.upk", nullptr);
  fs::current_path(before);
  // Both spellings must store "a/x": neither the trailing slash nor the leading "./" may reach the
  // path in the record.
  const std::string expected = WellFormed({{"a/x", "abc"}});
  EXPECT_EQ(ReadFile(scratch.path() / "out.upk"), expected);
  EXPECT_EQ(ReadFile(scratch.path() / "out2.upk"), expected);
}

TEST_F(UPKFolderTest, EmptyFolderPacksToCountZeroAndUnpacksToNothing) {
  fs::create_directories(scratch.path() / "empty");
  Progress pack;
  UPKFolder::PackFolder(scratch / "empty", scratch / "e.upk", pack.delegate());
  EXPECT_EQ(ReadFile(scratch.path() / "e.upk"), Int32(0));
  // With nothing to copy there is still one report, 0 of 0. The extra parentheses keep the macro
  // from splitting the braced list at its commas.
  EXPECT_EQ(pack.calls, (decltype(pack.calls){{0, 0}}));

  UPKFolder::UnPackFolder(scratch / "e.upk", scratch / "out/", nullptr);
  EXPECT_TRUE(Listing(scratch.path() / "out").empty());
  // Unpacking an empty package still counts as a finished unpack and runs the callback; the pack
  // before it did not.
  EXPECT_EQ(callbacks, 1);
}

TEST_F(UPKFolderTest, MetaFilesAreLeftOutByExactCaseAndPathsAreInByteOrder) {
  // Only a file name ending in exactly ".meta" is left out: "B.META" stays, and so does a file
  // inside a folder called "sub.meta". Byte order puts capitals before small letters, and
  // "sub.meta/d" before "sub/c.txt" because '.' (0x2e) sorts before '/' (0x2f).
  for (const char* name : {"a/b.meta", "a/B.META", "a/Z", "a/a", "a/sub/c.txt", "a/sub.meta/d"})
    WriteFile(scratch.path() / name, name);
  UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", nullptr);
  std::vector<std::string> paths;
  for (const auto& record : UPKFolder::ReadRecords(scratch / "p.upk")) paths.push_back(record.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a/B.META", "a/Z", "a/a", "a/sub.meta/d", "a/sub/c.txt"}));
}

TEST_F(UPKFolderTest, RoundTripRestoresEveryFileAndReplacesExistingOnes) {
  std::string big(5000, '\0');
  // Steps of 7 run through all 256 byte values before repeating, so NUL and line-end bytes are
  // covered too.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteFile(scratch.path() / "assets/big.bin", big);
  WriteFile(scratch.path() / "assets/empty", "");
  WriteFile(scratch.path() / "assets/ui/main.bundle", "bundle");
  UPKFolder::PackFolder(scratch / "assets", scratch / "assets.upk", nullptr);

  // The old content is longer than the new, so a write that did not shorten the file would leave a
  // visible tail. The other file shows that an unpack adds to the folder and does not empty it
  // first.
  WriteFile(scratch.path() / "data/assets/ui/main.bundle", "an older and longer bundle");
  WriteFile(scratch.path() / "data/assets/kept.txt", "not in the package");
  UPKFolder::UnPackFolder(scratch / "assets.upk", scratch / "data", nullptr);  // no trailing "/"

  const std::map<std::string, std::string> expected = {{"assets/big.bin", big},
                                                       {"assets/empty", ""},
                                                       {"assets/kept.txt", "not in the package"},
                                                       {"assets/ui/main.bundle", "bundle"}};
  EXPECT_EQ(Listing(scratch.path() / "data"), expected);  // also: no temporary files left
  EXPECT_EQ(callbacks, 1);
}

TEST_F(UPKFolderTest, ProgressComesPerKilobyteOfEachEntryAndReachesTheTotalOnce) {
  WriteFile(scratch.path() / "a/1", std::string(2500, 'x'));
  WriteFile(scratch.path() / "a/2", "");
  WriteFile(scratch.path() / "a/3", std::string(1024, 'y'));
  Progress pack;
  UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", pack.delegate());
  // The first file's 2500 bytes give reports after 1024, 2048 and 2500, the last for a remainder
  // of 452. The empty file gives none, and the third file's 1024 bytes lift the sum to 3524.
  // Blocks never span two entries, and the done count runs across the whole package.
  const decltype(pack.calls) expected = {{3524, 1024}, {3524, 2048}, {3524, 2500}, {3524, 3524}};
  EXPECT_EQ(pack.calls, expected);

  Progress unpack;
  UPKFolder::UnPackFolder(scratch / "p.upk", scratch / "out/", unpack.delegate());
  EXPECT_EQ(unpack.calls, expected);
  EXPECT_EQ(std::count(unpack.calls.begin(), unpack.calls.end(), std::pair<std::int64_t, std::int64_t>(3524, 3524)), 1);
}

TEST_F(UPKFolderTest, FileThatGrowsDuringThePackFailsItAndLeavesNoPackage) {
  WriteFile(scratch.path() / "a/1", std::string(3000, 'x'));
  WriteFile(scratch.path() / "a/2", "short");
  bool grown = false;
  // The first report comes while "a/1" is being copied, before "a/2" has its turn. The file then
  // grows from 5 to 22 bytes, which no longer fits the size and start positions already laid out.
  // The flag limits the rewrite to one report.
  auto growSecond = [&](std::int64_t, std::int64_t) {
    if (!grown) WriteFile(scratch.path() / "a/2", "now a good deal longer");
    grown = true;
  };
  EXPECT_THROW(UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", growSecond), UPKError);
  EXPECT_TRUE(grown);
  EXPECT_EQ(Listing(scratch.path()).count("p.upk"), 0u);
  // The two files left are the sources "a/1" and "a/2".
  EXPECT_EQ(Listing(scratch.path()).size(), 2u);  // no temporary package either
}

TEST_F(UPKFolderTest, FileThatShrinksDuringThePackFailsIt) {
  WriteFile(scratch.path() / "a/1", "x");
  WriteFile(scratch.path() / "a/2", std::string(3000, 'y'));
  bool shrunk = false;
  // The single byte of "a/1" gives the first report, and "a/2" then drops from 3000 bytes to 1
  // before it is copied. Without the failure its record would promise bytes that the package does
  // not hold.
  auto shrinkSecond = [&](std::int64_t, std::int64_t) {
    if (!shrunk) WriteFile(scratch.path() / "a/2", "y");
    shrunk = true;
  };
  EXPECT_THROW(UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", shrinkSecond), UPKError);
  EXPECT_FALSE(fs::exists(scratch.path() / "p.upk"));
}

TEST_F(UPKFolderTest, PackOfAMissingFolderFails) {
  EXPECT_THROW(UPKFolder::PackFolder(scratch / "missing", scratch / "p.upk", nullptr), UPKError);
  EXPECT_FALSE(fs::exists(scratch.path() / "p.upk"));
}

struct HostileCase {
  const char* name;
  // Holds the whole package file. It is a std::string because the integers are full of NUL bytes.
  std::string bytes;
  const char* reason;  // a piece of the error text
};

std::vector<HostileCase> HostileCases() {
  const std::string good = WellFormed({{"a/x", "abc"}});
  const std::string path2 = "a/y";
  std::string truncated = WellFormed({{"a/x", "abc"}, {"a/y", "12345"}});
  // The second entry's data runs from 45 to 50, but the file now ends at 49.
  truncated.resize(truncated.size() - 1);
  // Each package starts with one sound entry, so "nothing written" also covers the records
  // before the bad one.
  auto withSecond = [&](std::int32_t id, std::int32_t start, std::int32_t size, std::int32_t length,
                        const std::string& path) {
    // The count takes 4 bytes, the record of "a/x" 19 and the second record 16 plus its path. The
    // length stored in that record is a separate argument, so it can disagree with the real path,
    // as with -3 or 1000.
    const auto tableEnd = static_cast<std::int32_t>(4 + 19 + 16 + path.size());
    return Int32(2) + Record(0, tableEnd, 3, 3, "a/x") + Record(id, start, size, length, path) + "abc";
  };
  // Two records that each pass alone, followed by 5 data bytes; starts count from the end of
  // the record table (negative: inside it).
  auto pair = [&](std::int32_t from0, std::int32_t size0, std::int32_t from1, std::int32_t size1,
                  const std::string& path1) {
    // With "a/y" as the second path the table ends at 42. An offset of -38 then means byte 4, the
    // start of the first record, and -42 means byte 0, the count itself.
    const auto tableEnd = static_cast<std::int32_t>(4 + 19 + 16 + path1.size());
    return Int32(2) + Record(0, tableEnd + from0, size0, 3, "a/x") +
           Record(1, tableEnd + from1, size1, static_cast<std::int32_t>(path1.size()), path1) + "abcde";
  };
  // Many second records start at 0, inside the table, yet expect another reason, so the checks of
  // ids, sizes, paths and the package end must report before the one for the header. In the
  // overflow case 0x7fffff00 added to itself would wrap to -512 in 32 bits and seem to fit, so the
  // end must be computed in a wider type. The single record with 12 zero bytes needs 4 + 16 = 20
  // bytes and has 16.
  return {
      {"empty file", "", "shorter than its count"},
      {"short count", std::string("\x01\x00", 2), "shorter than its count"},
      {"negative count", Int32(-1), "negative count"},
      {"count that cannot fit", Int32(1000) + Record(0, 0, 0, 3, "a/x"), "cannot fit"},
      {"huge count", Int32(0x7fffffff), "cannot fit"},
      {"repeated id", withSecond(0, 0, 1, 3, path2), "repeats the id"},
      {"negative size", withSecond(1, 0, -1, 3, path2), "negative size"},
      {"negative path length", withSecond(1, 0, 1, -3, path2), "negative path length"},
      {"negative start", withSecond(1, -5, 1, 3, path2), "negative start"},
      {"path past the end", withSecond(1, 0, 1, 1000, path2), "path reaches past the end"},
      {"data past the end", withSecond(1, 10, 1000, 3, path2), "data past the end"},
      {"data end overflows", withSecond(1, 0x7fffff00, 0x7fffff00, 3, path2), "data past the end"},
      {"record past the end", Int32(1) + std::string(12, '\0'), "cannot fit"},
      {"last data byte missing", truncated, "data past the end"},
      {"rooted path", withSecond(1, 0, 1, 4, "/etc"), "rooted"},
      {"backslash-rooted path", withSecond(1, 0, 1, 4, "\\etc"), "rooted"},
      {"drive name", withSecond(1, 0, 1, 4, "C:/x"), "drive"},
      {"dot-dot segment", withSecond(1, 0, 1, 10, "a/../../x0"), "\"..\" segment"},
      {"dot-dot with backslash", withSecond(1, 0, 1, 7, "a\\..\\/x"), "\"..\" segment"},
      {"path without folder", withSecond(1, 0, 1, 3, "abc"), "without a folder"},
      {"trailing slash", withSecond(1, 0, 1, 3, "ab/"), "empty path segment"},
      {"NUL in path", withSecond(1, 0, 1, 5, std::string("a/b\0c", 5)), "NUL"},
      {"dot segment", withSecond(1, 0, 1, 5, "a/./x"), "\".\" segment"},
      {"data overlapping another entry's", pair(0, 3, 2, 3, "a/y"), "overlaps the data of record 0"},
      {"two entries on the same bytes", pair(0, 3, 0, 3, "a/y"), "overlaps"},
      {"overlap found whatever the record order", pair(1, 3, 0, 2, "a/y"), "overlaps"},
      {"data in the record table", pair(0, 3, -38, 2, "a/y"), "points into the header"},
      {"data on the count", pair(-42, 3, 3, 2, "a/y"), "points into the header"},
      {"empty entry in the record table", pair(0, 3, -32, 0, "a/y"), "points into the header"},
      {"repeated path", pair(0, 3, 3, 2, "a/x"), "repeats the path of record 0"},
      {"path below another entry's file", pair(0, 3, 3, 2, "a/x/y"), "lies below the file of record 0"},
  };
}

TEST_F(UPKFolderTest, HostilePackagesAreRefusedWithNothingWritten) {
  for (const auto& hostile : HostileCases()) {
    SCOPED_TRACE(hostile.name);
    const fs::path package = scratch.path() / "bad.upk";
    WriteFile(package, hostile.bytes);
    const fs::path out = scratch.path() / "out";
    // The output folder is removed before each case, so its existence afterwards can only come
    // from the package just tried.
    fs::remove_all(out);
    try {
      UPKFolder::UnPackFolder(package.string(), out.string() + "/", nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const UPKError& e) {
      EXPECT_NE(std::string(e.what()).find(hostile.reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
    // This is where "a/../../x0" would land: up from "out/a" to "out", then up to the scratch
    // folder.
    EXPECT_FALSE(fs::exists(scratch.path() / "x0"));
    EXPECT_FALSE(fs::exists("/etc/../x0"));
  }
  // No refused package may run the callback, which stands for a finished unpack.
  EXPECT_EQ(callbacks, 0);
}

TEST_F(UPKFolderTest, SoundEntriesBesideEachOtherAndEmptyOnesAreAccepted) {
  // The neighbours of the refused layouts above: adjacent data, an empty entry at the end of
  // the data, a folder name that is only a prefix of another entry's file name.
  const std::string bytes =
      Int32(3) + Record(0, 64, 3, 3, "a/x") + Record(1, 67, 0, 4, "a/xy") + Record(2, 67, 2, 5, "a/x.y") + "abcde";
  // The table is 4 + 19 + 20 + 21 = 64 bytes. "a/x" fills 64 to 66 and "a/x.y" fills 67 and 68.
  // The empty "a/xy" also starts at 67, which is no overlap because it takes up no bytes.
  std::istringstream in(bytes, std::ios::binary);
  const auto records = UPKFolder::ReadRecords(in, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(UPKFolderTest, RecordReaderNeverTrustsTheCountForAllocation) {
  // Counts that the claimed length allows (or a length past what the format can describe),
  // backed by only a few bytes: the format's error, never an allocation failure.
  struct Claim {
    const char* name;
    std::int32_t count;
    std::int64_t length;
    const char* reason;
  };
  // The second count is the largest for which 4 + 16 * count still fits in 0x7fffffff bytes, so it
  // passes the size check and the reader meets the end of the stream instead. The third length is
  // more than 32-bit start positions can address and is refused for that.
  const Claim claims[] = {
      {"small count", 3, 1 << 30, "ends inside a record"},
      {"largest count a 2 GiB package can hold", (0x7fffffff - 4) / 16, 0x7fffffff, "ends inside a record"},
      {"largest count in a package beyond 2 GiB", 0x7fffffff, std::int64_t(1) << 40, "beyond the 2 GiB"},
  };
  for (const auto& claim : claims) {
    SCOPED_TRACE(claim.name);
    // The stream holds 12 bytes whatever length is claimed: the count and half of the 16 fixed
    // bytes of one record. Reserving memory for the claimed number of records would fail before
    // this end is noticed.
    std::istringstream in(Int32(claim.count) + std::string(8, '\0'), std::ios::binary);
    try {
      UPKFolder::ReadRecords(in, claim.length);
      ADD_FAILURE() << "accepted";
    } catch (const UPKError& e) {
      EXPECT_NE(std::string(e.what()).find(claim.reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(UPKFolderTest, ALinkInTheOutputFolderThatLeavesItRefusesThePackageWithNothingWritten) {
  // "a/first" is sound and comes first, so its absence afterwards shows that the links of all
  // entries are checked before the first write.
  const std::string package = WellFormed({{"a/first", "1"}, {"a/link/x", "2"}});
  WriteFile(scratch.path() / "p.upk", package);
  fs::create_directories(scratch.path() / "outside");
  fs::create_directories(scratch.path() / "out/a");
  fs::create_symlink(scratch.path() / "outside", scratch.path() / "out/a/link");
  try {
    UPKFolder::UnPackFolder(scratch / "p.upk", scratch / "out", nullptr);
    ADD_FAILURE() << "accepted";
  } catch (const UPKError& e) {
    EXPECT_NE(std::string(e.what()).find("a/link/x"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
  }
  // The link's target must stay empty as well, since a write through the link would show up there
  // and not in "out".
  EXPECT_TRUE(Listing(scratch.path() / "outside").empty());
  EXPECT_FALSE(fs::exists(scratch.path() / "out/a/first"));
  EXPECT_EQ(callbacks, 0);

  // A link that stays inside the output folder is the output folder's own business.
  fs::remove(scratch.path() / "out/a/link");
  // Removing the link left its target alone. The new link's relative target is resolved from
  // "out/a", so "a/link/x" is written as "out/a/real/x".
  fs::create_directories(scratch.path() / "out/a/real");
  fs::create_directory_symlink("real", scratch.path() / "out/a/link");
  UPKFolder::UnPackFolder(scratch / "p.upk", scratch / "out", nullptr);
  EXPECT_EQ(ReadFile(scratch.path() / "out/a/real/x"), "2");
}

TEST_F(UPKFolderTest, MissingPackageFailsWithoutCallBack) {
  // A missing file is reported as UPKError like a damaged one, so callers need only one handler.
  EXPECT_THROW(UPKFolder::UnPackFolder(scratch / "none.upk", scratch / "out/", nullptr), UPKError);
  EXPECT_EQ(callbacks, 0);
}

TEST_F(UPKFolderTest, AsyncUnpackRunsOnAWorkerAndCallsTheCallBackThere) {
  WriteFile(scratch.path() / "a/x", std::string(3000, 'x'));
  UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", nullptr);
  std::thread::id callbackThread;
  // This replaces the fixture's counter for the test. The thread id is a plain variable, which is
  // sound only because it is read after Wait().
  UPKFolder::CallBack = [&] { callbackThread = std::this_thread::get_id(); };
  std::atomic<int> progressCalls{0};
  auto operation = UPKFolder::UnPackFolderAsync(scratch / "p.upk", scratch / "out/",
                                                [&](std::int64_t, std::int64_t) { ++progressCalls; });
  UPKFolder::CallBack = nullptr;  // the running unpack keeps the value it started with
  operation->Wait();
  EXPECT_TRUE(operation->done());
  EXPECT_FALSE(operation->failed()) << operation->error();
  EXPECT_EQ(operation->fileSize(), 3000);
  EXPECT_EQ(operation->processSize(), 3000);
  // 3000 bytes make two full blocks of 1024 and a rest of 952, so three reports.
  EXPECT_EQ(progressCalls, 3);
  // A default id would mean that the callback never ran; the next check rules out the calling
  // thread.
  EXPECT_NE(callbackThread, std::thread::id());
  EXPECT_NE(callbackThread, std::this_thread::get_id());
  EXPECT_EQ(ReadFile(scratch.path() / "out/a/x"), std::string(3000, 'x'));
}

TEST_F(UPKFolderTest, AsyncFailureIsLoggedAndKeptWithoutCallBack) {
  WriteFile(scratch.path() / "bad.upk", Int32(-1));
  // The capture has to be in place before the operation starts, because the worker may log its
  // error at once.
  LogCapture log;
  auto operation = UPKFolder::UnPackFolderAsync(scratch / "bad.upk", scratch / "out/", nullptr);
  operation->Wait();
  const auto errors = log.LinesOf(engine::LogLevel::Error);
  EXPECT_TRUE(operation->failed());
  EXPECT_NE(operation->error().find("negative count"), std::string::npos);
  // Stops the test here if the line is missing, since the next check reads errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], operation->error());
  EXPECT_EQ(callbacks, 0);
}

TEST_F(UPKFolderTest, AsyncUnpackPostsItsEndToTheMainThread) {
  WriteFile(scratch.path() / "a/x", "abc");
  UPKFolder::PackFolder(scratch / "a", scratch / "p.upk", nullptr);
  // Starts with an empty queue, so that RunPending below runs only the ends posted by this test.
  engine::MainThread::Clear();
  ASSERT_TRUE(engine::MainThread::IsMainThread());
  std::vector<std::pair<bool, bool>> ends;  // (on the main thread, failed)
  // Appends without a lock, which works because both ends are run by RunPending on the main thread
  // and not by the workers.
  auto finished = [&](const UPKOperation& operation) {
    ends.emplace_back(engine::MainThread::IsMainThread(), operation.failed());
  };
  auto good = UPKFolder::UnPackFolderAsync(scratch / "p.upk", scratch / "out/", nullptr, finished);
  auto bad = UPKFolder::UnPackFolderAsync(scratch / "missing.upk", scratch / "out2/", nullptr, finished);
  good->Wait();
  bad->Wait();
  EXPECT_TRUE(ends.empty());  // nothing runs until the main thread takes its queue
  engine::MainThread::RunPending();
  // The two workers may finish in either order. Sorting puts false before true, so the successful
  // unpack comes first.
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
}

TEST_F(UPKFolderTest, AFailedUnpackIsKnownAsFailedWhenItsEndReachesTheMainThread) {
  // The worker is held right after it has posted its end, until the main thread has run it:
  // whatever the continuation reads there must already be the outcome.
  WriteFile(scratch.path() / "bad.upk", Int32(2) + Record(0, 0, 0, 3, "a/x"));  // count past the table
  engine::MainThread::Clear();
  std::promise<void> continued;
  std::shared_future<void> released = continued.get_future().share();
  // The hook holds its own copy of the shared future and blocks until the continuation sets the
  // promise.
  UPKFolder::beforeWorkerEnds = [released] { released.wait(); };
  struct Seen {
    bool done;
    bool failed;
    std::string error;
  };
  // Filled by the continuation and read by the loop below, both on the main thread, so it needs no
  // lock.
  std::optional<Seen> seen;
  auto operation =
      UPKFolder::UnPackFolderAsync(scratch / "bad.upk", scratch / "out/", nullptr, [&](const UPKOperation& op) {
        // The state is copied inside the continuation, while the worker is still held. Reading the
        // operation after the loop could hide an outcome that was stored too late.
        seen = Seen{op.done(), op.failed(), op.error()};
        continued.set_value();
      });
  UPKFolder::beforeWorkerEnds = nullptr;
  // The deadline turns an end that never arrives into a failed check and not an endless loop.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seen && std::chrono::steady_clock::now() < giveUp) {
    // The end is posted at an unknown moment, so the queue is run again and again until the
    // continuation has been called.
    engine::MainThread::RunPending();
    std::this_thread::yield();
  }
  ASSERT_TRUE(seen) << "the end never reached the main thread";
  EXPECT_TRUE(seen->done);
  EXPECT_TRUE(seen->failed);
  EXPECT_NE(seen->error.find("cannot fit"), std::string::npos) << seen->error;
  // Waiting is possible only now that the promise is set. Before the loop it could block for good,
  // with the worker held for a continuation that only this thread can run.
  operation->Wait();
}

TEST_F(UPKFolderTest, AsyncPackWritesTheSameBytesAndNoCallBack) {
  WriteFile(scratch.path() / "a/x", "abc");
  auto operation = UPKFolder::PackFolderAsync(scratch / "a", scratch / "p.upk", nullptr);
  operation->Wait();
  EXPECT_FALSE(operation->failed()) << operation->error();
  // The asynchronous pack must match the hand-built layout byte for byte, and like the synchronous
  // one it leaves the callback alone.
  EXPECT_EQ(ReadFile(scratch.path() / "p.upk"), WellFormed({{"a/x", "abc"}}));
  EXPECT_EQ(callbacks, 0);
}

}  // namespace
}  // namespace skiff::test
