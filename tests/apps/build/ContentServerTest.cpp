// The content server in-process on a free port: whole files, byte ranges, collapsed segments,
// and every way out of the root answering 404.
#include <gtest/gtest.h>

#include <thread>

#include <httplib.h>

#include "apps/build/ContentServer.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::build;
namespace {

namespace fs = std::filesystem;

// Starts a real server on a thread of its own for each test, over a new folder, so tests share
// neither files nor a port. A test only sends requests through Get and looks at the answers.
class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("root/official/Windows/7/Version.txt", "{\"Version\":\"1.0.5.7\"}");
    dir_.Write("root/official/Windows/assets.upk", "0123456789");
    // Lies beside the root, not in it; the word "outside" in an answer would show that a request
    // got out.
    dir_.Write("secret.txt", "outside");
    // The link is inside the root but points at the folder above it, so /link/secret.txt has no
    // ".." and still leads out.
    fs::create_directory_symlink(dir_.path(), dir_.path() / "root/link");
    // Port 0 lets the system choose a free port, which Bind returns. Binding happens before the
    // thread starts, so port_ is set before any test sends a request.
    port_ = server_.Bind(0);
    thread_ = std::thread([this] { server_.Listen(); });
  }
  void TearDown() override {
    // Stop has to come before join: Listen runs until it is stopped, and join would wait for it
    // without end.
    server_.Stop();
    thread_.join();
  }
  httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    return client.Get(path.c_str(), headers);
  }

  // Declared before server_, whose initializer uses its path; members are built in this order.
  skiff::test::TempDir dir_;
  ContentServer server_{dir_.path() / "root"};
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Serve, PathsAnswerTheirFileOr404) {
  // A null body marks a refused path, for which only the absence of the outside file's text is
  // checked.
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/official/Windows/assets.upk", 200, "0123456789"},
      {"/official/Windows//assets.upk", 200, "0123456789"},  // the empty token segment
      {"//official///Windows/./7/Version.txt", 200, "{\"Version\":\"1.0.5.7\"}"},
      {"/official/Windows/missing.txt", 404, nullptr},
      {"/official/Windows", 404, nullptr},
      {"/../secret.txt", 404, nullptr},
      {"/official/../../secret.txt", 404, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr},
      {"/link/secret.txt", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.body) EXPECT_EQ(result->body, c.body);
    else EXPECT_EQ(result->body.find("outside"), std::string::npos);
  }
}

TEST_F(Serve, ByteRangesAnswerTheirPart) {
  // Both ends of a range are included: 2-5 of "0123456789" is "2345". An open end runs to the last
  // byte, and -2 means the last two bytes.
  struct Case {
    const char* range;
    int status;
    const char* body;
  } cases[] = {{"bytes=2-5", 206, "2345"}, {"bytes=7-", 206, "789"}, {"bytes=-2", 206, "89"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto result = Get("/official/Windows/assets.upk", {{"Range", c.range}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
  }
  // The file has ten bytes, so a range starting at 50 has nothing to send and is answered with
  // 416.
  auto beyond = Get("/official/Windows/assets.upk", {{"Range", "bytes=50-60"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
}

TEST(ServeResolve, SegmentsCollapseAndNothingLeavesTheRoot) {
  skiff::test::TempDir dir;
  dir.Write("a/b.txt", "b");
  const auto root = dir.path();
  EXPECT_EQ(ContentServer::Resolve(root, "///a//./b.txt"), fs::canonical(root / "a/b.txt"));
  // This path would lead back to a file inside the root, yet it is refused: a ".." is not resolved
  // first and judged afterwards.
  EXPECT_EQ(ContentServer::Resolve(root, "/a/../a/b.txt"), std::nullopt);
  // The length 10 covers the eight characters of the path, the zero byte and the x. Code that took
  // this as a C string would stop at the zero and find b.txt.
  EXPECT_EQ(ContentServer::Resolve(root, std::string_view("/a/b.txt\0x", 10)), std::nullopt);
}

}  // namespace
}  // namespace skiff::test
