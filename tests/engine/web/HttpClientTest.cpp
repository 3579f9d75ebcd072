// HttpClient against nginx (the normal answers) and the fault server (the abnormal ones).
#include "engine/web/HttpClient.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

using namespace std::chrono_literals;

// Builds a body in which position matters. Steps of 7 through 26 letters visit each letter before
// repeating, and i / 251 shifts the sequence by one letter every 251 bytes: byte 251 is (1757 + 1)
// % 26 = 16, a 'q' instead of a 'p'. The whole repeats after 251 * 26 = 6526 bytes, so offsets
// used in tests should not be multiples of that.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

struct Collected {
  std::string body;
  std::size_t largestBlock = 0;
  std::size_t blocks = 0;
  // The returned function holds a pointer to this object, so the object must stay in place until
  // the transfer is over. Returning true asks for the next block.
  HttpClient::BodySink Sink() {
    return [this](std::span<const std::uint8_t> block) {
      // Appends a copy, so the body doesn't depend on the client's buffer once the sink returns.
      body.append(reinterpret_cast<const char*>(block.data()), block.size());
      largestBlock = std::max(largestBlock, block.size());
      ++blocks;
      return true;
    };
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  // Written in the constructor's body, when both members are ready. content is declared after
  // root, so it could not be used yet while root is being initialised.
  HttpClientTest() { root.Write("data.bin", content); }
  skiff::test::TempDir root{"skiff-http"};
  const std::string content = Pattern(50'000);
};

TEST_F(HttpClientTest, WholeBodyFromNginxArrivesInBlocksOfAtMost1024Bytes) {
  skiff::test::NginxServer nginx(root.path());
  HttpClient client;
  Collected got;
  // The second argument is the offset of the first byte wanted. With 0 the whole resource is
  // requested and the answer is 200, not 206.
  const auto response = client.Get(nginx.url("/data.bin"), 0, got.Sink());
  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.contentLength, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(response.totalLength, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(got.body, content);
  // Exactly 1024, not merely at most: at least one block must be full, so a client that hands on
  // smaller pieces fails.
  EXPECT_EQ(got.largestBlock, 1024u);
  // 50,000 / 1024 is 48 in whole numbers. With full blocks there would be 49, the last holding
  // 50,000 - 49,152 = 848 bytes; network reads may split the body further.
  EXPECT_GE(got.blocks, content.size() / 1024);
}

TEST_F(HttpClientTest, RangeFromNginxGivesTheTailAndTheWholeLength) {
  skiff::test::NginxServer nginx(root.path());
  HttpClient client;
  Collected got;
  const auto response = client.Get(nginx.url("/data.bin"), 400, got.Sink());
  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.status, 206);
  EXPECT_FALSE(response.rangeIgnored);
  // contentLength counts what this answer carries, 50,000 - 400 = 49,600, while totalLength is the
  // size of the whole resource.
  EXPECT_EQ(response.contentLength, static_cast<std::int64_t>(content.size() - 400));
  EXPECT_EQ(response.totalLength, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(got.body, content.substr(400));
  // Waits for the entry, since the server may write it after the client already has its answer.
  // The 206 in it proves that the server sent a part and the client didn't just cut off the first
  // 400 bytes.
  const auto log = nginx.WaitForAccessLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" 206 "), std::string::npos) << log[0];
}

TEST_F(HttpClientTest, HeadersOnlyReportsTheAnnouncedLengthWithoutTheBody) {
  skiff::test::NginxServer nginx(root.path());
  HttpClient client;
  const auto found = client.GetHeaders(nginx.url("/data.bin"));
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.contentLength, static_cast<std::int64_t>(content.size()));
  // The length is known from the headers although no body byte was received.
  EXPECT_EQ(found.bodyBytes, 0u);
  // Uses the same client again, so one request must not disturb the next.
  const auto missing = client.GetHeaders(nginx.url("/missing.bin"));
  EXPECT_EQ(missing.outcome, HttpOutcome::HttpError);
  EXPECT_EQ(missing.status, 404);
}

struct FaultCase {
  const char* name;
  Fault fault;
  // 0 asks for the whole resource.
  std::int64_t rangeStart;
  HttpOutcome outcome;
  // 0 when no status line arrived before the request ended.
  long status;
  std::size_t bodyBytes;  // what reached the sink
  // True if a part was asked for but the whole resource came, so the sink's first byte is byte 0
  // and not rangeStart.
  bool rangeIgnored;
};

class HttpClientFaultTest : public HttpClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HttpClientFaultTest, OutcomeStatusAndDeliveredBytes) {
  const FaultCase& c = GetParam();
  skiff::test::FaultServer server(root.path());
  // Pushed before the request, so it is in place when the request arrives.
  server.PushFault(c.fault);
  HttpClient client;
  // Far shorter than the 5 s stalls in the cases, so these end by time-out and quickly.
  client.SetResponseTimeoutMs(300);
  client.SetReadTimeoutMs(300);
  Collected got;
  const auto response = client.Get(server.url("/data.bin"), c.rangeStart, got.Sink());
  EXPECT_EQ(response.outcome, c.outcome) << ToString(response.outcome) << " " << response.error;
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(got.body.size(), c.bodyBytes);
  EXPECT_EQ(response.rangeIgnored, c.rangeIgnored);
  // Whatever arrived is the resource from the offset on, never an error page or excess.
  const std::size_t from = c.rangeIgnored ? 0 : static_cast<std::size_t>(c.rangeStart);
  EXPECT_EQ(got.body, content.substr(from, got.body.size()));
  // The comparison above takes the length from what arrived and would accept a short body. A
  // success must therefore also match the full tail.
  if (c.outcome == HttpOutcome::Ok && !c.rangeIgnored) {
    EXPECT_EQ(got.body, content.substr(from));
  }
}

// The sink gets no byte of an error page, hence 0 for 404 and 500. A stall before the headers
// leaves status 0, one in the body keeps 200. The 300 bytes beyond the announced length are
// dropped and the request still succeeds with 50,000.
INSTANTIATE_TEST_SUITE_P(
    Faults, HttpClientFaultTest,
    ::testing::Values(
        FaultCase{"Plain", Fault{}, 0, HttpOutcome::Ok, 200, 50'000, false},
        FaultCase{"Range", Fault{}, 1000, HttpOutcome::Ok, 206, 49'000, false},
        FaultCase{"CutAfter1000", Fault::CutAfterBytes(1000), 0, HttpOutcome::ConnectionError, 200, 1000, false},
        FaultCase{"CutInRange", Fault::CutAfterBytes(5), 1000, HttpOutcome::ConnectionError, 206, 5, false},
        FaultCase{"WholeBodyForRange", Fault::IgnoreRangeHeader(), 400, HttpOutcome::Ok, 200, 50'000, true},
        FaultCase{"NotFound", Fault::AnswerStatus(404), 0, HttpOutcome::HttpError, 404, 0, false},
        FaultCase{"ServerError", Fault::AnswerStatus(500), 0, HttpOutcome::HttpError, 500, 0, false},
        FaultCase{"SlowResponse", Fault::StallHeaders(5s), 0, HttpOutcome::Timeout, 0, 0, false},
        FaultCase{"SlowBody", Fault::StallInBody(5s), 0, HttpOutcome::Timeout, 200, 0, false},
        FaultCase{"LongerThanAnnounced", Fault::SendExtraBytes(300), 0, HttpOutcome::Ok, 200, 50'000, false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, RefusedConnectionIsAConnectionErrorWithoutStatus) {
  HttpClient client;
  Collected got;
  // A port picked as free has no listener, so the connection is refused at once and no status
  // exists.
  const auto response = client.Get("http://127.0.0.1:" + std::to_string(skiff::test::FreePort()) + "/x", 0, got.Sink());
  EXPECT_EQ(response.outcome, HttpOutcome::ConnectionError);
  EXPECT_EQ(response.status, 0);
  EXPECT_FALSE(response.error.empty());
}

TEST_F(HttpClientTest, SinkRefusalStopsTheTransfer) {
  skiff::test::FaultServer server(root.path());
  HttpClient client;
  std::size_t seen = 0;
  const auto response = client.Get(server.url("/data.bin"), 0, [&](std::span<const std::uint8_t> block) {
    seen += block.size();
    // With full blocks of 1024 the third brings the sum to 3072 and returns false. The check below
    // asks just for less than the whole body, so it doesn't depend on how blocks are split.
    return seen < 3000;
  });
  EXPECT_EQ(response.outcome, HttpOutcome::SinkError);
  EXPECT_LT(seen, content.size());
}

TEST_F(HttpClientTest, AbortFromAnotherThreadEndsAStalledRequestAndLaterOnes) {
  skiff::test::FaultServer server(root.path());
  server.PushFault(Fault::StallHeaders(30s));
  HttpClient client;  // default time-outs: only the abort can end this early
  // Waits until the server has counted the request, so the abort hits one that is under way and
  // not one still to be started.
  std::thread aborter([&] {
    while (server.requestCount() == 0) std::this_thread::yield();
    client.Abort();
  });
  Collected got;
  const auto response = client.Get(server.url("/data.bin"), 0, got.Sink());
  // Joined before the checks: a std::thread destroyed while joinable ends the program.
  aborter.join();
  EXPECT_EQ(response.outcome, HttpOutcome::Aborted);
  EXPECT_TRUE(got.body.empty());
  // An abort stays in force for the client. The second call returns without contacting the server,
  // which the unchanged count of 1 confirms.
  EXPECT_EQ(client.Get(server.url("/data.bin"), 0, got.Sink()).outcome, HttpOutcome::Aborted);
  EXPECT_EQ(server.requestCount(), 1);
}

// The block size here is the one the download test relies on for its full blocks, so the two must
// change together.
TEST(HttpClientDefaults, TimeOutsAndBlockSize) {
  HttpClient client;
  EXPECT_EQ(client.responseTimeoutMs(), 5000);
  EXPECT_EQ(client.readTimeoutMs(), 2000);
  EXPECT_EQ(HttpClient::kDefaultBlockSize, 1024u);
}

}  // namespace
}  // namespace skiff::test
