// WebRequest driven by the engine's frames under the test clock, against nginx, the fault
// server and local files.
#include "engine/web/WebRequest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Task.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

namespace fs = std::filesystem;

// 2x1 uncompressed true-colour TGA, top-left origin: a red and a half-transparent blue pixel.
std::string TinyTga() {
  // A TGA header has 18 bytes, and those left at zero mean no id, no colour map and an origin of
  // 0. Width and height are 16 bit little-endian, so setting the low bytes at 12 and 14 is enough
  // for 2 by 1. With two pixels of 4 bytes the file is 26 bytes long.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 2;
  tga[14] = 1;
  tga[16] = 32;
  tga[17] = 0x28;
  // The length is given because the literals contain zero bytes; without it the string would end
  // at the first one.
  tga += std::string("\x00\x00\xff\xff", 4);  // BGRA red
  tga += std::string("\xff\x00\x00\x80", 4);  // BGRA blue, alpha 0x80
  return tga;
}

class WebRequestTest : public EngineTest {
 protected:
  WebRequestTest() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    root.Write("hello.txt", "hello world");
    root.Write("dir/with space.txt", "spaced");
    root.Write("image.tga", TinyTga());
    root.Write("broken.tga", "not an image");
    // 9,000,000 bytes: well past the limit of 1 << 20 used below and large enough for a local copy
    // to take several frames.
    root.Write("big.bin", std::string(9'000'000, 'b'));
  }
  void TearDown() override {
    // Goes before the base class takes the engine down, so a request left over from a failed test
    // isn't carried into the next.
    WebRequest::AbortAllSilently();
    EngineTest::TearDown();
  }
  // Frames until done() or the bound; between frames the network gets a moment to work.
  int StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    // Counts the frames run: 0 if done() holds at once. Reaching the bound is not reported as a
    // failure, so callers check the state themselves. done() is called before each frame and once
    // more at the end, which the progress test uses to take samples.
    int frames = 0;
    while (!done() && frames < maxFrames) {
      WebRequest::WaitForNetwork(10);
      Engine::Instance().Step();
      ++frames;
    }
    return frames;
  }
  void Settle(const std::shared_ptr<WebRequest>& request) {
    // A test may send the request itself first, as a second Send() would throw.
    if (!request->isSent()) request->Send();
    // Also waits until no request is active, so the clean-up after completion is over before files
    // and results are checked.
    StepUntil([&] { return request->isDone() && WebRequest::ActiveCount() == 0; });
    // An ASSERT in a helper leaves just the helper. The test goes on with its own checks, and the
    // address in the message tells which request hung.
    ASSERT_TRUE(request->isDone()) << request->url();
  }

  skiff::test::TempDir root{"skiff-webreq"};
};

struct GetCase {
  const char* name;
  std::string url;  // "$N" = nginx base, "$L" = local folder, "$D" = a dead port
  WebRequestResult result;
  // 0 if no answer came. Local files use the HTTP codes 200 and 404.
  long code;
  // Compared for successful cases; for the others the error text must be filled instead.
  std::string text;
};

class WebRequestGetTest : public WebRequestTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(WebRequestGetTest, ResultCodeAndBody) {
  skiff::test::NginxServer nginx(root.path());
  std::string url = GetParam().url;
  // Replaces the first occurrence of the key and leaves the address alone if there is none. Each
  // address in the table uses one key once.
  auto replace = [&](const std::string& key, const std::string& value) {
    if (auto at = url.find(key); at != std::string::npos) url.replace(at, key.size(), value);
  };
  replace("$N", nginx.url(""));
  replace("$L", root.path().string());
  // Picked after nginx has started, so its port isn't handed out as the dead one.
  replace("$D", "http://127.0.0.1:" + std::to_string(skiff::test::FreePort()));
  auto request = WebRequest::Get(url);
  Settle(request);
  EXPECT_EQ(request->result(), GetParam().result) << request->error();
  EXPECT_EQ(request->responseCode(), GetParam().code);
  if (GetParam().result == WebRequestResult::Success) {
    EXPECT_EQ(request->text(), GetParam().text);
    EXPECT_TRUE(request->error().empty());
  } else {
    EXPECT_FALSE(request->error().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WebRequestGetTest,
    ::testing::Values(GetCase{"Http", "$N/hello.txt", WebRequestResult::Success, 200, "hello world"},
                      GetCase{"HttpMissing", "$N/none.txt", WebRequestResult::ProtocolError, 404, ""},
                      GetCase{"Refused", "$D/hello.txt", WebRequestResult::ConnectionError, 0, ""},
                      GetCase{"PlainPath", "$L/hello.txt", WebRequestResult::Success, 200, "hello world"},
                      GetCase{"PlainPathMissing", "$L/none.txt", WebRequestResult::ProtocolError, 404, ""},
                      GetCase{"PlainPathFolder", "$L/dir", WebRequestResult::ProtocolError, 404, ""},
                      GetCase{"FileAddress", "file://$L/hello.txt", WebRequestResult::Success, 200, "hello world"},
                      GetCase{"FileAddressEscaped", "file://$L/dir/with%20space.txt", WebRequestResult::Success, 200,
                              "spaced"},
                      GetCase{"FileAddressMissing", "file://$L/none.txt", WebRequestResult::ProtocolError, 404, ""}),
    [](const ::testing::TestParamInfo<GetCase>& info) { return std::string(info.param.name); });

TEST_F(WebRequestTest, SettlesOnALaterFrameAndCallsBackOnce) {
  auto request = WebRequest::Get((root.path() / "hello.txt").string());
  int calls = 0;
  request->SetCompletionCallback([&](WebRequest& r) {
    ++calls;
    EXPECT_EQ(r.result(), WebRequestResult::Success);
  });
  request->Send();
  // A request can be sent once. The second call throws and must not disturb the first, which still
  // completes below.
  EXPECT_THROW(request->Send(), std::logic_error);
  // Even a local file is not finished inside Send(). The caller can thus rely on the callback
  // arriving in a later frame and not in the middle of its own code.
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(calls, 0);
  Engine::Instance().Step();
  EXPECT_EQ(calls, 1);
  // A further frame shows that the callback isn't repeated.
  Engine::Instance().Step();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(WebRequest::ActiveCount(), 0u);
}

TEST_F(WebRequestTest, FileTargetAppearsWholeOnlyOnSuccess) {
  skiff::test::FaultServer server(root.path());
  // Set-up makes no "out" folder, so the request has to create it.
  const std::string target = root / "out/hello.copy";
  auto ok = WebRequest::GetFile(server.url("/hello.txt"), target);
  Settle(ok);
  EXPECT_EQ(ok->result(), WebRequestResult::Success);
  EXPECT_EQ(skiff::test::ReadFile(target), "hello world");
  // The ".download" name beside the target is for data still under way; after a success only the
  // target is left.
  EXPECT_FALSE(fs::exists(target + ".download"));

  struct Case {
    Fault fault;
    WebRequestResult result;
  };
  // One failure before any body and one in the middle, after 1,000,000 of 9,000,000 bytes, when
  // part of the file may already be on disk.
  for (const Case& c : {Case{Fault::AnswerStatus(404), WebRequestResult::ProtocolError},
                        Case{Fault::CutAfterBytes(1'000'000), WebRequestResult::ConnectionError}}) {
    // Both rounds use the same target, so the first must leave nothing there for the second.
    const std::string failed = root / "out/big.copy";
    server.PushFault(c.fault);
    auto request = WebRequest::GetFile(server.url("/big.bin"), failed);
    Settle(request);
    EXPECT_EQ(request->result(), c.result) << request->error();
    EXPECT_FALSE(fs::exists(failed)) << "no error page or partial body at the target";
    EXPECT_FALSE(fs::exists(failed + ".download"));
  }
}

// ---- limits: the largest body and the longest silence

struct LimitCase {
  const char* name;
  std::optional<Fault> fault;  // from the fault server; none: the local file
  const char* file;
  // In bytes and inclusive: a body of exactly this size passes.
  std::uint64_t limit;
  bool refused;
};

class WebRequestLimitTest : public WebRequestTest,
                            public ::testing::WithParamInterface<std::tuple<LimitCase, WebRequest::Target>> {};

TEST_P(WebRequestLimitTest, ABodyPastTheLimitIsRefusedWithoutGrowingPastIt) {
  const auto& [c, target] = GetParam();
  skiff::test::FaultServer server(root.path());
  // Set as the server's default instead of being pushed for one request.
  if (c.fault) server.SetDefaultFault(*c.fault);
  // An empty optional means the local file. Fault{} is a value too, so that case goes through the
  // server, which then behaves normally.
  const std::string source = c.fault ? server.url(std::string("/") + c.file) : (root.path() / c.file).string();
  const std::string copy = root / "out/copy.bin";
  auto request = target == WebRequest::Target::File ? WebRequest::GetFile(source, copy) : WebRequest::Get(source);
  // Set while the request is still unsent; Settle() sends it afterwards.
  request->SetMaxBodyBytes(c.limit);
  Settle(request);
  if (!c.refused) {
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_FALSE(request->bodyTooLarge());
    return;
  }
  // A separate flag goes with the result, because DataProcessingError is also used for an image
  // that can't be decoded.
  EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
  EXPECT_TRUE(request->bodyTooLarge());
  // The message must name both the source and the limit, so that a log line alone is enough to
  // find the cause.
  EXPECT_NE(request->error().find(source), std::string::npos) << request->error();
  EXPECT_NE(request->error().find("larger than the limit of " + std::to_string(c.limit) + " bytes"), std::string::npos);
  // Even the bytes counted and the memory held stay within the limit: the excess is refused before
  // it is stored, not cut off afterwards.
  EXPECT_LE(request->downloadedBytes(), c.limit);
  EXPECT_LE(request->data().size(), c.limit);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(copy + ".download"));
}

// 1 << 20 is 1,048,576 bytes, against 9,000,000 in big.bin and 1,610,612,736 announced by the huge
// case. The endless body announces no length, so the count of arriving bytes has to stop it.
// "hello world" has 11 bytes and just fits. Each of the six cases runs with both targets, twelve
// tests in all.
INSTANTIATE_TEST_SUITE_P(
    Bodies, WebRequestLimitTest,
    ::testing::Combine(::testing::Values(LimitCase{"AnnouncedPastTheLimit", Fault{}, "big.bin", 1 << 20, true},
                                         LimitCase{"HugeAnnounced", Fault::OversizedBody(std::size_t{1536} << 20),
                                                   "any", 1 << 20, true},
                                         LimitCase{"EndlessWithoutLength", Fault::Endless(), "any", 1 << 20, true},
                                         LimitCase{"LocalFilePastTheLimit", std::nullopt, "big.bin", 1 << 20, true},
                                         LimitCase{"ExactlyTheLimit", Fault{}, "hello.txt", 11, false},
                                         LimitCase{"LocalExactlyTheLimit", std::nullopt, "hello.txt", 11, false}),
                       ::testing::Values(WebRequest::Target::Memory, WebRequest::Target::File)),
    [](const auto& info) {
      // The suffix is needed because both targets share the case names, and test names must be
      // unique.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == WebRequest::Target::File ? "_File" : "_Memory");
    });

TEST_F(WebRequestTest, ASilentServerEndsTheRequestAtTheReadTimeOut) {
  skiff::test::FaultServer server(root.path());
  // Silence before the headers and silence within the body must end the same way. The stall of 30
  // s is far longer than the limit of 200 ms, so the server can't end it first.
  for (const Fault& fault :
       {Fault::StallHeaders(std::chrono::seconds(30)), Fault::StallInBody(std::chrono::seconds(30))}) {
    server.PushFault(fault);
    auto request = WebRequest::Get(server.url("/hello.txt"));
    request->SetReadTimeoutMs(200);
    Settle(request);
    // WebRequest has no result of its own for a time-out, unlike HttpClient's outcome; the exact
    // text below is what tells it from a refused connection.
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "no data from " + server.url("/hello.txt") + " for 200 ms");
  }
}

TEST_F(WebRequestTest, ProgressGrowsToOneForALargeLocalCopy) {
  const std::string target = root / "copy/big.bin";
  auto request = WebRequest::GetFile((root.path() / "big.bin").string(), target);
  request->Send();
  std::vector<float> seen;
  StepUntil([&] {
    // Sampled before each frame and once more when the request is done, so the list holds one
    // value more than the frames run.
    seen.push_back(request->downloadProgress());
    return request->isDone();
  });
  ASSERT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // More than two samples means at least two frames. A copy made in a single frame would stall the
  // game for a large file.
  EXPECT_GT(seen.size(), 2u) << "a large local file is read over several frames";
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  EXPECT_EQ(request->expectedBytes(), 9'000'000);
  EXPECT_EQ(fs::file_size(target), 9'000'000u);
}

TEST_F(WebRequestTest, TextureIsDecodedAndReadable) {
  skiff::test::NginxServer nginx(root.path());
  auto good = WebRequest::GetTexture(nginx.url("/image.tga"));
  Settle(good);
  ASSERT_EQ(good->result(), WebRequestResult::Success) << good->error();
  ASSERT_TRUE(good->texture());
  EXPECT_TRUE(good->texture()->isReadable());
  EXPECT_EQ(good->texture()->width(), 2);
  // GetPixel() gives red, green, blue, alpha from the highest byte down. The file stores blue
  // first, so its bytes ff 00 00 80 become 0x0000ff80, and a decoder that forgets to swap would
  // show red and blue exchanged.
  EXPECT_EQ(good->texture()->GetPixel(0, 0), 0xff0000ffu);
  EXPECT_EQ(good->texture()->GetPixel(1, 0), 0x0000ff80u);

  auto broken = WebRequest::GetTexture(nginx.url("/broken.tga"));
  Settle(broken);
  // The download itself worked, hence the code 200; the failure is in the decoding, and no texture
  // is handed out.
  EXPECT_EQ(broken->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(broken->responseCode(), 200);
  EXPECT_FALSE(broken->texture());
}

TEST_F(WebRequestTest, PostSendsBodyAndHeaders) {
  skiff::test::FaultServer server(root.path());
  // The body holds a character of several UTF-8 bytes, so a length counted in characters would cut
  // the echo short.
  auto request = WebRequest::Post(server.url("/echo"), "{\"k\":\"值\"}", "application/json;charset=utf-8");
  request->SetRequestHeader("X-Token", "abc");
  // A line break in a value would start a new header line, so it is refused with an exception. The
  // request stays usable, and the server must not see the second header.
  EXPECT_THROW(request->SetRequestHeader("X-Bad", "a\r\nInjected: 1"), std::invalid_argument);
  Settle(request);
  ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(request->text(), "{\"k\":\"值\"}");
  // The header is looked up in lower case; names of HTTP headers don't depend on case.
  EXPECT_EQ(request->GetResponseHeader("x-echo-x-token"), "abc");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/json;charset=utf-8");
  EXPECT_FALSE(seen[0].header("injected"));
}

TEST_F(WebRequestTest, AbortSettlesAsAbortedAtTheNextFrame) {
  skiff::test::FaultServer server(root.path());
  server.PushFault(Fault::StallHeaders(std::chrono::seconds(30)));
  auto request = WebRequest::Get(server.url("/hello.txt"));
  WebRequestResult seen = WebRequestResult::InProgress;
  request->SetCompletionCallback([&](WebRequest& r) { seen = r.result(); });
  request->Send();
  // Waits until the server has the request, so the abort meets one that is in flight.
  StepUntil([&] { return server.requestCount() > 0; });
  request->Abort();
  // Abort() doesn't call back by itself. The completion comes from the next frame, as with any
  // other ending, so callers need not expect their callback inside the call.
  EXPECT_EQ(seen, WebRequestResult::InProgress);
  Engine::Instance().Step();
  EXPECT_EQ(seen, WebRequestResult::Aborted);
}

// The address is taken by value because the coroutine goes on after its caller's expression has
// ended, when a reference could dangle. The two pointers must stay valid until the task is
// completed.
Task<> AwaitBoth(std::string url, std::string* text, long* code) {
  auto first = WebRequest::Get(url);
  // Awaiting the request itself gives a reference, so first has to stay alive while settled is
  // used.
  WebRequest& settled = co_await *first;
  *text = settled.text();
  // Completed() hands back an owning pointer, so a request made within the expression can still be
  // read on the next line.
  auto second = co_await WebRequest::Get(url + ".missing")->Completed();
  *code = second->responseCode();
}

TEST_F(WebRequestTest, TasksAwaitRequests) {
  // Declared before the task, so both outlive it.
  std::string text;
  long code = 0;
  auto task = AwaitBoth((root.path() / "hello.txt").string(), &text, &code);
  // The task has to pause at its first await, since a request doesn't settle without a frame.
  EXPECT_FALSE(task.IsCompleted());
  // Two local requests run one after the other, so a few frames suffice. The small bound makes a
  // task that is not resumed fail fast.
  StepUntil([&] { return task.IsCompleted(); }, 20);
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(text, "hello world");
  EXPECT_EQ(code, 404);
}

}  // namespace
}  // namespace skiff::test
