// The helpers other suites lean on: processes, scratch folders, and both servers as a plain
// curl client sees them.
#include "tests/support/Support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// code is curl's verdict on the transfer and status is the server's answer. They can disagree: a
// body cut short may carry status 200 and still give CURLE_PARTIAL_FILE.
struct Fetched {
  long status = 0;
  std::string body;
  std::string headers;
  CURLcode code = CURLE_OK;
};

// An empty range or post means the option is not set; a non-empty post turns the GET into a POST.
// Ranges are given without the unit: "3-5" is sent as "bytes=3-5".
Fetched Fetch(const std::string& url, const std::string& range = {}, const std::string& post = {}) {
  Fetched f;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
  if (!range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  // curl keeps only the pointer, so post must live until curl_easy_perform returns.
  if (!post.empty()) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post.c_str());
  // Sent with every request so that the echo test can look for it. The list must not be freed
  // before the transfer is done.
  curl_slist* headers = curl_slist_append(nullptr, "X-Probe: 42");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // The plus turns the lambda into a plain function pointer, which a variadic curl_easy_setopt
  // needs. Returning fewer bytes than were given would make curl abort the transfer.
  auto append = +[](char* d, size_t s, size_t n, void* u) {
    static_cast<std::string*>(u)->append(d, s * n);
    return s * n;
  };
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &f.headers);
  f.code = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &f.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return f;
}

// The two streams are only searched for their text, so the test does not depend on their order.
TEST(RunProcess, ExitCodeOutputAndTimeLimit) {
  const auto ok = RunProcess("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(ok.exitCode, 3);
  EXPECT_FALSE(ok.timedOut);
  EXPECT_NE(ok.output.find("out"), std::string::npos);
  EXPECT_NE(ok.output.find("err"), std::string::npos);

  // The name has no slash, so this also covers the PATH lookup.
  const auto slow = RunProcess("sleep", {"30"}, std::chrono::milliseconds(100));
  EXPECT_TRUE(slow.timedOut);
  // 9 is SIGKILL, which RunProcess sends when the limit passes.
  EXPECT_EQ(slow.exitCode, 128 + 9);

  // The exec error travels back through Spawn's pipe and becomes an exception instead of exit code
  // 127.
  EXPECT_THROW(RunProcess("/nonexistent/program", {}), std::runtime_error);
}

TEST(RunShell, RunsALineWithQuotedArguments) {
  // printf reuses its format for each argument, so the bars show where one ends: "it's|" and "a
  // b|" prove that the quote and the space stayed inside single arguments.
  const auto echoed = RunShell("printf '%s|' " + ShellQuote("it's") + " " + ShellQuote("a b") + "; exit 4");
  EXPECT_EQ(echoed.exitCode, 4);
  EXPECT_EQ(echoed.output, "it's|a b|");
}

TEST(LineProcess, EveryLineIsReadBeforeTheOutputCountsAsEnded) {
  // Written at once, so the end of the output arrives with lines still unread.
  LineProcess child({"/bin/sh", "-c", "printf 'one\\ntwo\\nlast without newline'"}, {});
  std::vector<std::string> lines;
  // The loop relies on outputEnded() staying false while pending_ holds text, even if the pipe has
  // already closed. The third line has no newline and comes out through ReadLine's end-of-output
  // branch.
  while (!child.outputEnded()) {
    const std::string line = child.ReadLine(std::chrono::seconds(10));
    if (!line.empty()) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "last without newline"}));
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
}

TEST(TempDir, WritesBelowItselfAndIsRemoved) {
  // Declared outside the block so that the path can be checked after the destructor has run.
  fs::path kept;
  {
    TempDir dir;
    kept = dir.path();
    const auto file = dir.Write("a/b/c.txt", "hello");
    EXPECT_EQ(ReadFile(file), "hello");
    EXPECT_EQ(file, dir / "a/b/c.txt");
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_THROW(ReadFile(kept / "a/b/c.txt"), std::runtime_error);
}

TEST(TempDir, IsRemovedWhenATestTookItsRightsAway) {
  fs::path kept;
  {
    // Root bypasses permission checks, so the removal would succeed and prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root removes a folder without rights on it anyway";
    TempDir dir;
    kept = dir.path();
    dir.Write("inside.txt", "x");
    // Without the write right, inside.txt cannot be unlinked from the folder until the destructor
    // adds the owner's rights back.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(Listing, MapsRelativePathsToContent) {
  TempDir dir;
  dir.Write("a.txt", "A");
  dir.Write("sub/deeper/b.txt", "B");
  // The folders sub and sub/deeper have no entries of their own; they appear only in the key of
  // the file.
  EXPECT_EQ(Listing(dir.path()), (std::map<std::string, std::string>{{"a.txt", "A"}, {"sub/deeper/b.txt", "B"}}));
  EXPECT_TRUE(Listing(dir.path() / "missing").empty());
}

TEST(NginxServer, ServesFilesAndRangesAndLogsRequests) {
  TempDir root;
  root.Write("dir/file.txt", "0123456789");
  NginxServer nginx(root.path());
  EXPECT_EQ(Fetch(nginx.url("/dir/file.txt")).body, "0123456789");
  // An open range from offset 4 of ten bytes gives the last six.
  const auto part = Fetch(nginx.url("/dir/file.txt"), "4-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "456789");
  EXPECT_EQ(Fetch(nginx.url("/nothing")).status, 404);
  // One line for each of the three fetches, the 404 included.
  EXPECT_EQ(nginx.WaitForAccessLog(3).size(), 3u);
}

// The order of the fetches matters: each takes one fault from the queue, and the fourth finds it
// empty and gets the default 418.
TEST(FaultServer, QueuedFaultsApplyOnceThenTheDefault) {
  TempDir root;
  root.Write("f.bin", std::string(5000, 'z'));
  FaultServer server(root.path());
  server.PushFault(Fault::AnswerStatus(503));
  server.PushFault(Fault::CutAfterBytes(100));
  server.PushFault(Fault::IgnoreRangeHeader());
  server.SetDefaultFault(Fault::AnswerStatus(418));

  EXPECT_EQ(Fetch(server.url("/f.bin")).status, 503);
  const auto cut = Fetch(server.url("/f.bin"));
  // The server announces 5000 bytes and closes after 100, which curl reports as a partial file.
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.body.size(), 100u);
  const auto whole = Fetch(server.url("/f.bin"), "10-");
  EXPECT_EQ(whole.status, 200);
  // An honoured range from offset 10 would have given 206 and 4990 bytes.
  EXPECT_EQ(whole.body.size(), 5000u);
  EXPECT_EQ(Fetch(server.url("/f.bin")).status, 418);
  EXPECT_EQ(server.requestCount(), 4);
}

// The skip of 1 lets the first request for a.bin through and fails the second.
TEST(FaultServer, PathFaultsSkipTheirFirstRequestsAndLeaveTheQueueAlone) {
  TempDir root;
  root.Write("a.bin", std::string(50, 'a'));
  root.Write("b.bin", std::string(60, 'b'));
  FaultServer server(root.path());
  server.SetPathFault("/a.bin", Fault::AnswerStatus(404), 1);
  server.PushFault(Fault::AnswerStatus(503));

  EXPECT_EQ(Fetch(server.url("/a.bin")).status, 200);  // skipped: served, the queue untouched
  EXPECT_EQ(Fetch(server.url("/a.bin")).status, 404);
  // The 503 was queued before both a.bin requests and is still there, so neither of them used it
  // up; the next b.bin request is served normally.
  EXPECT_EQ(Fetch(server.url("/b.bin")).status, 503);
  EXPECT_EQ(Fetch(server.url("/b.bin")).status, 200);
}

TEST(FaultServer, RangesMissingFilesAndEcho) {
  TempDir root;
  root.Write("f.bin", "abcdefghij");
  FaultServer server(root.path());
  // Both ends of a range are inclusive, so 3-5 is three bytes.
  const auto part = Fetch(server.url("/f.bin"), "3-5");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "def");
  EXPECT_NE(part.headers.find("Content-Range: bytes 3-5/10"), std::string::npos) << part.headers;
  // Offset 20 lies beyond the ten-byte file, so no part of the range can be served.
  EXPECT_EQ(Fetch(server.url("/f.bin"), "20-").status, 416);
  EXPECT_EQ(Fetch(server.url("/none.bin")).status, 404);

  const auto echo = Fetch(server.url("/echo"), {}, "{\"a\":1}");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, "{\"a\":1}");
  EXPECT_NE(echo.headers.find("X-Echo-X-Probe: 42"), std::string::npos) << echo.headers;
  const auto requests = server.requests();
  // Three file requests and one echo; the 416 and the 404 are recorded as well.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests.back().method, "POST");
  EXPECT_EQ(requests.back().body, "{\"a\":1}");
  // Looked up in lower case although it was sent as X-Probe, which checks the case-insensitive
  // match.
  EXPECT_EQ(requests.back().header("x-probe"), "42");
  EXPECT_EQ(requests[0].header("range"), "bytes=3-5");
}

}  // namespace
}  // namespace skiff::test
