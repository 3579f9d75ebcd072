// gzip, ZIP and MD5 members of Utility, checked against each other and against the system's
// gzip, zip, unzip and md5sum.
#include "files/Utility_Archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sstream>

#include "engine/Log.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Checks compression, archives and digests by round trips, fixed values and the system's own
// tools, which are run through RunShell on files in a scratch folder. Patterned supplies
// repeatable data, and Bytes and Text convert between strings and the byte types Utility works
// with. ArchiveWithNames builds archives with chosen entry names, and Listing turns an extracted
// tree into a map that is compared in one step. Bytes returns a view and no copy, so its string
// must live as long as the span is used.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Patterned(std::size_t size) {
  std::string data(size, '\0');
  // The fixed seed makes each run produce the same bytes, and a shorter result is the start of a
  // longer one.
  std::uint32_t state = 12345;
  // A linear congruential generator that wraps at 32 bits. The top byte is taken because the low
  // bits of such a generator repeat after short periods. The first state is 3554416254, which
  // gives the byte 211.
  for (auto& c : data) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  return data;
}

// Captures the error lines that reach the engine log (RuntimeDebug switched on, as it forwards
// its errors there) for the lifetime of the object.
class ErrorLines {
 public:
  // The log capture is a member and so is already in place when forwarding is switched on.
  ErrorLines() { RuntimeDebug::IsEnable = true; }
  // This switches the flag off instead of restoring its former value, so two objects must not
  // overlap: the first to end would silence the other.
  ~ErrorLines() { RuntimeDebug::IsEnable = false; }
  std::vector<std::string> lines() const {
    // Exceptions have a log level of their own, so both levels are collected.
    return log_.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception});
  }

 private:
  LogCapture log_;
};

TEST(GzipTest, RoundTripsOfTextAndBytes) {
  // The inputs range from empty, through one long run that packs very well, to 300000
  // pseudo-random bytes that hardly shrink.
  const std::string cases[] = {"", "a", "Hello, 世界", std::string(100000, 'z'), Patterned(300000)};
  for (const auto& data : cases) {
    SCOPED_TRACE(data.size());
    const auto packed = Utility::ZipString(data);
    // A gzip member has at least a ten-byte header and an eight-byte trailer, and even empty input
    // must produce both. The next two checks look for the format's magic bytes.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[0], 0x1f);
    EXPECT_EQ(packed[1], 0x8b);
    EXPECT_EQ(Utility::UnzipString(packed), data);
    EXPECT_EQ(Text(Utility::UnZipBytes(Utility::ZipBytes(Bytes(data)))), data);
  }
}

TEST(GzipTest, DamagedOrTruncatedInputRaises) {
  auto packed = Utility::ZipString("some text that compresses");
  auto truncated = packed;
  // The trailer with checksum and length takes eight bytes, so cutting five leaves it incomplete
  // although the compressed data is all there.
  truncated.resize(truncated.size() - 5);
  auto corrupted = packed;
  // Index 12 lies behind the fixed ten-byte header, so the input still looks like gzip and the
  // damage has to be noticed during expansion.
  corrupted[12] ^= 0xff;
  EXPECT_THROW(Utility::UnZipBytes(truncated), Utility::GzipError);
  EXPECT_THROW(Utility::UnZipBytes(corrupted), Utility::GzipError);
  EXPECT_THROW(Utility::UnzipString(Bytes("plain text, not gzip")), Utility::GzipError);
}

TEST(GzipTest, SystemGzipExpandsOursAndWeExpandItsOutput) {
  TempDir scratch;
  // The first part barely compresses and the second is a single run, so both kinds of data pass
  // through one stream.
  const std::string data = Patterned(70000) + std::string(50000, 'a');
  const auto ours = Utility::ZipString(data);
  WriteFile(scratch.path() / "ours.gz", Text(ours));
  // `-k` keeps the .gz file, and the result gets the same name without the suffix.
  ASSERT_EQ(RunShell("gzip -d -k " + ShellQuote(scratch / "ours.gz")).exitCode, 0);
  EXPECT_EQ(ReadFile(scratch.path() / "ours"), data);

  WriteFile(scratch.path() / "theirs", data);
  ASSERT_EQ(RunShell("gzip -9 -k " + ShellQuote(scratch / "theirs")).exitCode, 0);
  // The string from ReadFile is a temporary, but it lives until the end of the full expression and
  // so outlasts the call that reads through the view.
  EXPECT_EQ(Utility::UnzipString(Bytes(ReadFile(scratch.path() / "theirs.gz"))), data);
  // Two gzip files one after the other expand to both contents, as gzip -d does.
  ASSERT_EQ(RunShell("cat " + ShellQuote(scratch / "theirs.gz") + " " + ShellQuote(scratch / "theirs.gz") + " > " +
                     ShellQuote(scratch / "twice.gz"))
                .exitCode,
            0);
  EXPECT_EQ(Utility::UnzipString(Bytes(ReadFile(scratch.path() / "twice.gz"))), data + data);
}

TEST(StreamCopyTest, CopiesEverythingAndFlushes) {
  // An odd size is no multiple of a power-of-two buffer, so the last read is a partial one.
  const std::string data = Patterned(10001);
  // Two input streams are needed because each copy reads its stream to the end.
  std::istringstream in1(data), in2(data);
  std::ostringstream out1, out2;
  Utility::CopyTo(in1, out1);
  Utility::CopyStream(in2, out2);
  EXPECT_EQ(out1.str(), data);
  EXPECT_EQ(out2.str(), data);
}

TEST(ZipTest, OneFileArchivePassesUnzipTestAndDeletesTheSourceWhenAsked) {
  TempDir scratch;
  const std::string data = Patterned(20000);
  WriteFile(scratch.path() / "in/data.bin", data);
  Utility::ZipFile(scratch / "in/data.bin", scratch / "one.zip", false);
  EXPECT_EQ(RunShell("unzip -t " + ShellQuote(scratch / "one.zip")).exitCode, 0);
  const auto listing = RunShell("unzip -Z1 " + ShellQuote(scratch / "one.zip"));
  // The entry has the bare file name, without the "in/" of the source path.
  EXPECT_EQ(listing.output, "data.bin\n");
  EXPECT_TRUE(fs::exists(scratch.path() / "in/data.bin"));

  Utility::ZipFile(scratch / "in/data.bin", scratch / "two.zip", true);
  EXPECT_FALSE(fs::exists(scratch.path() / "in/data.bin"));
  // Since the source is gone by now, the archive has to give back the full data on its own.
  ASSERT_EQ(RunShell("unzip -q " + ShellQuote(scratch / "two.zip") + " -d " + ShellQuote(scratch / "x")).exitCode, 0);
  EXPECT_EQ(ReadFile(scratch.path() / "x/data.bin"), data);
}

TEST(ZipTest, FolderArchiveNamesEntriesRelativeAndPassesUnzipTest) {
  TempDir scratch;
  WriteFile(scratch.path() / "src/a.txt", "a");
  WriteFile(scratch.path() / "src/sub/b.txt", "bb");
  WriteFile(scratch.path() / "src/sub/deeper/c.txt", "ccc");
  Utility::CreateZip(scratch / "src", scratch / "all.zip");
  EXPECT_EQ(RunShell("unzip -t " + ShellQuote(scratch / "all.zip")).exitCode, 0);
  // The exact text also fixes the order of the entries and shows that folders get none of their
  // own.
  EXPECT_EQ(RunShell("unzip -Z1 " + ShellQuote(scratch / "all.zip")).output, "a.txt\nsub/b.txt\nsub/deeper/c.txt\n");

  fs::create_directories(scratch.path() / "none");
  Utility::CreateZip(scratch / "none", scratch / "empty.zip");
  // A ZIP file without entries is just the end record of 22 bytes: a four-byte signature and 18
  // bytes that are zero here, as there are no entries and no comment.
  EXPECT_EQ(ReadFile(scratch.path() / "empty.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_NE(RunShell("unzip -t " + ShellQuote(scratch / "empty.zip")).output.find("zipfile is empty"),
            std::string::npos);
}

TEST(ZipTest, ArchivesMadeByZipExtractAndExistingFilesAreKept) {
  TempDir scratch;
  WriteFile(scratch.path() / "src/one.txt", "one");
  WriteFile(scratch.path() / "src/dir/two.txt", "two");
  WriteFile(scratch.path() / "src/empty.txt", "");
  // Changing into src first makes the entry names relative to it, and the archive is written one
  // level up so that it does not pack itself.
  ASSERT_EQ(RunShell("cd " + ShellQuote(scratch / "src") + " && zip -q -r ../made.zip .").exitCode, 0);

  // The target already has a file with the name of an entry. It must keep its text, and the
  // extraction must still succeed and write the others.
  WriteFile(scratch.path() / "out/one.txt", "already here");
  ASSERT_TRUE(Utility::UnZipFile(scratch / "made.zip", scratch / "out", false));
  const std::map<std::string, std::string> expected = {
      {"dir/two.txt", "two"}, {"empty.txt", ""}, {"one.txt", "already here"}};
  EXPECT_EQ(Listing(scratch.path() / "out"), expected);
  EXPECT_TRUE(fs::exists(scratch.path() / "made.zip"));

  // The last argument asks for the archive to be deleted after a successful extraction.
  ASSERT_TRUE(Utility::UnZipFile(scratch / "made.zip", scratch / "again", true));
  EXPECT_EQ(Listing(scratch.path() / "again").size(), 3u);
  EXPECT_FALSE(fs::exists(scratch.path() / "made.zip"));
}

// An archive with the given entry names (libzip writes them as given).
std::string ArchiveWithNames(const std::vector<std::string>& names) {
  zip_error_t error;
  zip_error_init(&error);
  // No data and a length of zero give an empty memory buffer, which libzip fills as if it were a
  // file.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  // zip_close gives up the archive's hold on the buffer. This extra reference keeps it readable
  // afterwards and is released by zip_source_free at the end.
  zip_source_keep(target);
  for (const auto& name : names) {
    // Each entry gets its own name as content. The 0 tells libzip not to free the bytes, and it
    // reads them only in zip_close, so `names` must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, name.data(), name.size(), 0);
    zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
  }
  // The archive is actually written here, so the buffer can be measured and read only after this
  // call.
  zip_close(archive);
  zip_source_open(target);
  // The size is found by going to the end and asking for the position, after which the source is
  // rewound for reading.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

TEST(ZipTest, EntriesThatWouldLeaveTheFolderOrHaveBlankNamesAreSkipped) {
  TempDir scratch;
  const std::string archive =
      ArchiveWithNames({"ok.txt", "../up.txt", "a/../../up2.txt", "/rooted.txt", "C:/drive.txt", "  ", "in/sub.txt"});
  WriteFile(scratch.path() / "hostile.zip", archive);
  // Unwanted entries are skipped without failing the call. The target sits one level down in box
  // so that "../up.txt" would land in box/up.txt, where the test can look for it.
  ASSERT_TRUE(Utility::UnZipFile(scratch / "hostile.zip", scratch / "box/out", false));
  const std::map<std::string, std::string> expected = {{"in/sub.txt", "in/sub.txt"}, {"ok.txt", "ok.txt"}};
  EXPECT_EQ(Listing(scratch.path() / "box/out"), expected);
  EXPECT_FALSE(fs::exists(scratch.path() / "box/up.txt"));
  EXPECT_FALSE(fs::exists(scratch.path() / "up2.txt"));
  EXPECT_FALSE(fs::exists("/rooted.txt"));

  // The same from memory.
  ASSERT_TRUE(Utility::UnZipStream(Bytes(archive), scratch / "mem"));
  EXPECT_EQ(Listing(scratch.path() / "mem"), expected);
}

TEST(ZipTest, EntriesBelowALinkThatLeavesTheFolderAreSkipped) {
  TempDir scratch;
  fs::create_directories(scratch.path() / "outside");
  fs::create_directories(scratch.path() / "out");
  // The name linked/planted.txt looks harmless as text, and only following the link shows that it
  // ends up outside the target. The extraction therefore has to judge the real location.
  fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "out/linked");
  WriteFile(scratch.path() / "linked.zip", ArchiveWithNames({"ok.txt", "linked/planted.txt"}));
  ErrorLines errors;
  ASSERT_TRUE(Utility::UnZipFile(scratch / "linked.zip", scratch / "out", false));
  EXPECT_TRUE(Listing(scratch.path() / "outside").empty());
  EXPECT_EQ(Listing(scratch.path() / "out"), (std::map<std::string, std::string>{{"ok.txt", "ok.txt"}}));
  // The skipped entry must leave exactly one error line, and that line must name it.
  ASSERT_EQ(errors.lines().size(), 1u);
  EXPECT_NE(errors.lines()[0].find("linked/planted.txt"), std::string::npos) << errors.lines()[0];
}

TEST(ZipTest, MissingOrDamagedArchiveIsLoggedAndAnsweredWithFalse) {
  TempDir scratch;
  ErrorLines errors;
  EXPECT_FALSE(Utility::UnZipFile(scratch / "missing.zip", scratch / "out", false));
  WriteFile(scratch.path() / "junk.zip", "this is not an archive at all");
  // Deletion is asked for here, but a failed extraction must leave the archive where it is.
  EXPECT_FALSE(Utility::UnZipFile(scratch / "junk.zip", scratch / "out", true));
  EXPECT_TRUE(fs::exists(scratch.path() / "junk.zip"));
  EXPECT_FALSE(Utility::UnZipStream(Bytes("junk"), scratch / "out"));
  // One line for each of the three failed calls, none silent and none reported twice.
  EXPECT_EQ(errors.lines().size(), 3u);
}

TEST(Md5Test, DigestsOfKnownInputs) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The text and the byte overloads must agree on the same input.
    EXPECT_EQ(Utility::GetMD5Code(std::string_view(c.input)), c.digest);
    EXPECT_EQ(Utility::GetMD5Code(Bytes(c.input)), c.digest);
  }
}

TEST(Md5Test, FileDigestEqualsMd5sum) {
  TempDir scratch;
  // The sizes cover an empty file, a single byte, an exact power of two and a length that ends in
  // the middle of a block.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(200001)}) {
    SCOPED_TRACE(size);
    const std::string file = scratch / ("f" + std::to_string(size));
    WriteFile(file, Patterned(size));
    const auto theirs = RunShell("md5sum " + ShellQuote(file));
    ASSERT_EQ(theirs.exitCode, 0);
    // md5sum prints the 32 hex digits first and the file name after them, so only the start is
    // compared.
    EXPECT_EQ(Utility::GetFileMD5Code(file), theirs.output.substr(0, 32));
  }
}

TEST(Md5Test, DigestOfAMissingFileRaisesWithTheFixedMessage) {
  try {
    Utility::GetFileMD5Code("/nonexistent/skiff/file");
    // Reached only if nothing was thrown, as otherwise a missing exception would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The try block stands in for EXPECT_THROW because the message matters too. Only its fixed
    // start is compared, and the text after it is left open.
    EXPECT_TRUE(std::string(e.what()).starts_with("GetMD5HashFromFile() fail,error:")) << e.what();
  }
}

}  // namespace
}  // namespace skiff::test
