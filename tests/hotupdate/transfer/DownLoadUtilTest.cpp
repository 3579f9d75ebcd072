// DownLoadUtil against the fault server: resuming, faults mid-transfer, the attempt limit and
// its failure event, a body held to the expected size, destroy during a transfer, and the
// engine-request copy of local files.
#include "hotupdate/transfer/DownLoadUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Test content in which misplaced blocks show. i * 31 alone would repeat every 256 bytes; i / 97
// shifts it, so byte 0 is 0, byte 256 is 2 and byte 1024 is 10. A resume that writes at a wrong
// offset therefore fails the byte comparison.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 97) & 0xff);
  return s;
}

class DownLoadUtilTest : public EngineTest {
 protected:
  DownLoadUtilTest() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    root.Write("assets.upk", content);
    object = engine::SceneObject::Create("HotFix");
    RuntimeDebug::IsEnable = true;  // the per-attempt failure line goes through it
  }
  // IsEnable is static and would stay on for the tests that follow, so it is put back before the
  // base class tears down.
  void TearDown() override {
    RuntimeDebug::IsEnable = false;
    EngineTest::TearDown();
  }
  // Frames until done() or a wall-clock bound; the worker runs meanwhile.
  void StepUntil(const std::function<bool()>& done, std::chrono::seconds bound = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine::Engine::Instance().Step();
      std::this_thread::yield();
    }
  }
  // The failure event is attached before the transfer starts, so that even an immediate failure is
  // recorded. The callbacks hold this fixture and count into its members, which is how the tests
  // see how often each event fired.
  DownLoadUtil* Start(const std::string& url, std::int64_t size) {
    auto* util = DownLoadUtil::Get(object, Callback<float>::FromFunction([this](float p) { progress.push_back(p); }),
                                   Callback<>::FromFunction([this] { ++ends; }));
    util->downloadFail = Callback<std::string>::FromFunction([this](std::string why) { failures.push_back(why); });
    util->HttpDownLoadFile(url, savepath, size);
    return util;
  }
  bool Logged(const std::string& text) const { return log.Contains(text); }

  skiff::test::TempDir root{"skiff-dl-server"};
  skiff::test::TempDir local{"skiff-dl-local"};
  // The order of the members matters: savepath and temppath are built from local, so local must be
  // declared above them.
  const std::string content = Pattern(40'000);
  const std::string savepath = (local.path() / "Cache/Temp/assets.upk").string();
  // The same folder and name as savepath with the extension replaced, as TempPathOf does it. Tests
  // put a part here to stand for an earlier, interrupted download.
  const std::string temppath = (local.path() / "Cache/Temp/assets.temp").string();
  engine::SceneObject* object = nullptr;
  std::vector<float> progress;
  int ends = 0;
  std::vector<std::string> failures;
};

TEST_F(DownLoadUtilTest, TempPathDropsTheExtension) {
  EXPECT_EQ(DownLoadUtil::TempPathOf("/a/Cache/Temp/assets.upk"), "/a/Cache/Temp/assets.temp");
  // Without an extension there is nothing to replace, so .temp is appended.
  EXPECT_EQ(DownLoadUtil::TempPathOf("/a/b/noext"), "/a/b/noext.temp");
}

TEST_F(DownLoadUtilTest, ResumesFromThePartWithARangeAndEndsByteIdentical) {
  skiff::test::FaultServer server(root.path());
  // The part holds bytes 0 to 399, so the next byte wanted is number 400 and the request must say
  // "bytes=400-". The part is a true prefix of the content; the joined file can only be identical
  // if the rest is appended right after it.
  skiff::test::WriteFile(temppath, content.substr(0, 400));
  Start(server.url("/assets.upk"), static_cast<std::int64_t>(content.size()));
  StepUntil([&] { return ends > 0; });
  ASSERT_EQ(ends, 1);
  EXPECT_EQ(skiff::test::ReadFile(savepath), content);
  EXPECT_FALSE(fs::exists(temppath));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("range"), "bytes=400-");
  ASSERT_FALSE(progress.empty());
  // Progress has to finish at exactly 1, also when the transfer began with a part already on disk.
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(object->GetComponent<DownLoadUtil>(), nullptr) << "the finished component is destroyed";
}

// With 40000 of 40000 bytes present there is nothing left to ask for. The size given by the caller
// is what shows that the part is complete.
TEST_F(DownLoadUtilTest, ACompletePartIsMovedIntoPlaceWithoutARequest) {
  skiff::test::FaultServer server(root.path());
  skiff::test::WriteFile(temppath, content);
  Start(server.url("/assets.upk"), static_cast<std::int64_t>(content.size()));
  StepUntil([&] { return ends > 0; });
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(skiff::test::ReadFile(savepath), content);
}

struct FaultCase {
  const char* name;
  Fault fault;
  std::size_t partBytes;  // bytes of the file already on disk
  int requests;           // transfers the server saw, the content-length probe not included
};

class DownLoadUtilFaultTest : public DownLoadUtilTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownLoadUtilFaultTest, RecoversAndEndsByteIdentical) {
  const FaultCase& c = GetParam();
  skiff::test::FaultServer server(root.path());
  if (c.partBytes > 0) skiff::test::WriteFile(temppath, content.substr(0, c.partBytes));
  // A pushed fault is used up by one request, so a second attempt meets a healthy server. It must
  // be queued before Start, because the worker may connect at once.
  server.PushFault(c.fault);
  Start(server.url("/assets.upk"), static_cast<std::int64_t>(content.size()));
  StepUntil([&] { return ends > 0; });
  ASSERT_EQ(ends, 1);
  EXPECT_EQ(skiff::test::ReadFile(savepath), content);
  EXPECT_EQ(server.requestCount(), c.requests);
}

// Two requests mean that the first attempt failed and the second finished the file; one means that
// the fault was absorbed. In WholeBodyForRange the server sends all 40000 bytes although 400 are
// on disk: the body must replace the part, as appending would give 40400 bytes.
// LongerThanAnnounced sends 500 bytes past its stated length, and these must not reach the file.
INSTANTIATE_TEST_SUITE_P(Faults, DownLoadUtilFaultTest,
                         ::testing::Values(FaultCase{"CutAfterOneByte", Fault::CutAfterBytes(1), 0, 2},
                                           FaultCase{"CutAfterOneBlock", Fault::CutAfterBytes(1024), 0, 2},
                                           FaultCase{"CutLate", Fault::CutAfterBytes(39'999), 0, 2},
                                           FaultCase{"CutInResumedRange", Fault::CutAfterBytes(5000), 400, 2},
                                           FaultCase{"WholeBodyForRange", Fault::IgnoreRangeHeader(), 400, 1},
                                           FaultCase{"ServerError", Fault::AnswerStatus(500), 0, 2},
                                           FaultCase{"NotFoundOnce", Fault::AnswerStatus(404), 0, 2},
                                           FaultCase{"LongerThanAnnounced", Fault::SendExtraBytes(500), 0, 1},
                                           FaultCase{"SlowerThanTheReadTimeOut", Fault::StallInBody(3s), 0, 2}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(DownLoadUtilTest, TenFailingAttemptsGiveUpThroughTheFailureEvent) {
  skiff::test::FaultServer server(root.path());
  // A default fault answers every request, unlike a pushed one, so no attempt can succeed and the
  // limit is what ends the job.
  server.SetDefaultFault(Fault::AnswerStatus(500));
  skiff::test::WriteFile(temppath, content.substr(0, 400));
  const std::string url = server.url("/assets.upk");
  Start(url, static_cast<std::int64_t>(content.size()));
  StepUntil([&] { return !failures.empty(); });
  for (int i = 0; i < 5; ++i) engine::Engine::Instance().Step();  // lines posted by the workers
  const std::string message = "Can't get " + url + ", Please check CDN Server.";
  EXPECT_EQ(failures, (std::vector<std::string>{message})) << "once";
  EXPECT_EQ(server.requestCount(), DownLoadUtil::kMaxAttempts);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(Logged(message));
  EXPECT_TRUE(Logged("下载失败地址：" + url));
  EXPECT_FALSE(fs::exists(savepath));
  // An error status brings no file data, so the 400 bytes from before are still a valid start and
  // a later job can resume from them.
  EXPECT_EQ(skiff::test::ReadFile(temppath), content.substr(0, 400)) << "the part stays for the next job";
  EXPECT_EQ(object->GetComponent<DownLoadUtil>(), nullptr) << "the next Get starts with fresh attempts";
}

struct CapCase {
  const char* name;
  Fault fault;
  std::size_t partBytes;
  const char* why;  // the reason, after the address
};

class DownLoadUtilCapTest : public DownLoadUtilTest, public ::testing::WithParamInterface<CapCase> {};

// These faults are not retried: a body of the wrong size counts as a wrong file, not as a broken
// transfer. One request, one failure and neither file left on disk set this apart from the attempt
// limit above.
TEST_P(DownLoadUtilCapTest, ABodyThatIsNotOfTheExpectedSizeIsCutAndRefusedAtOnce) {
  const CapCase& c = GetParam();
  skiff::test::FaultServer server(root.path());
  server.SetDefaultFault(c.fault);
  if (c.partBytes > 0) skiff::test::WriteFile(temppath, content.substr(0, c.partBytes));
  const std::string url = server.url("/assets.upk");
  Start(url, static_cast<std::int64_t>(content.size()));
  // Waits for either event, so that a download wrongly accepted ends the wait at once and fails on
  // the checks below, not after the full time bound.
  StepUntil([&] { return !failures.empty() || ends > 0; });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(url + c.why), std::string::npos) << failures[0];
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(server.requestCount(), 1) << "no further attempt";
  EXPECT_FALSE(fs::exists(savepath));
  EXPECT_FALSE(fs::exists(temppath)) << "a part that cannot be trusted is dropped";
}

// The reason names the size of the whole file even when resuming: with 400 bytes on disk it still
// says 40000, not the 39600 outstanding. AnnouncesMore is refused over the length in the answer,
// the endless bodies by counting what arrives.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DownLoadUtilCapTest,
    ::testing::Values(CapCase{"EndlessWithoutLength", Fault::Endless(), 0, " runs past the 40000 bytes expected"},
                      CapCase{"EndlessAfterAPart", Fault::Endless(), 400, " runs past the 40000 bytes expected"},
                      CapCase{"AnnouncesMore", Fault::OversizedBody(419430400), 0,
                              " announces 419430400 bytes where 40000 were expected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownLoadUtilTest, ProbeSaysWhyThereIsNoLength) {
  skiff::test::FaultServer server(root.path());
  // The fault queue serves probes as well, so this one is spent on the first probe and the second
  // gets the normal answer.
  server.PushFault(Fault::AnswerStatus(500));
  EXPECT_EQ(DownLoadUtil::ProbeContentLength(server.url("/assets.upk")).error,
            server.url("/assets.upk") + ": HTTP status 500");
  const auto ok = DownLoadUtil::ProbeContentLength(server.url("/assets.upk"));
  EXPECT_EQ(ok.length, 40'000);
  EXPECT_EQ(ok.error, "");
  server.PushFault(Fault::Endless());
  const auto endless = DownLoadUtil::ProbeContentLength(server.url("/assets.upk"));
  // A length of 0 has two meanings: the request failed, or the server gave no length. Callers have
  // to look at error to tell them apart.
  EXPECT_EQ(endless.length, 0);
  EXPECT_EQ(endless.error, "") << "answered, without a length";
}

TEST_F(DownLoadUtilTest, DestroyDuringATransferAbortsAndJoins) {
  skiff::test::FaultServer server(root.path());
  // The stall of 60 s outlasts the 30 s bound of StepUntil, so the transfer cannot finish by
  // itself and only the destroy can end it.
  server.SetDefaultFault(Fault::StallInBody(60s));
  auto* util = Start(server.url("/assets.upk"), static_cast<std::int64_t>(content.size()));
  // Waits until the server has seen the request; destroying earlier might stop the worker before
  // there is a transfer to abort.
  StepUntil([&] { return server.requestCount() > 0; });
  engine::DestroyImmediate(util);  // returns only after the worker is gone
  EXPECT_EQ(server.requestCount(), 1) << "no retry after the abort";
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(fs::exists(savepath));
}

TEST_F(DownLoadUtilTest, GetTwiceGivesTheSameComponentWithTheNewCallbacks) {
  int first = 0;
  int second = 0;
  auto* a = DownLoadUtil::Get(object, Callback<float>{}, Callback<>::FromFunction([&] { ++first; }));
  // The second Get uses the overload whose progress callback takes two integers. It finds the
  // component already on the object and replaces its callbacks, so the download started through a
  // reports to second and first stays 0.
  auto* b =
      DownLoadUtil::Get(object, Callback<std::int64_t, std::int64_t>{}, Callback<>::FromFunction([&] { ++second; }));
  EXPECT_EQ(a, b);
  a->DownLoadFile((root.path() / "assets.upk").string(), savepath);
  StepUntil([&] { return first + second > 0; }, 5s);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(DownLoadUtilTest, EngineCopyOfALocalFileAndOfAMissingOne) {
  struct Case {
    std::string source;
    bool copied;
  };
  for (const Case& c :
       {Case{(root.path() / "assets.upk").string(), true}, Case{(root.path() / "missing.upk").string(), false}}) {
    ends = 0;
    // Removes the copy made by the first case; otherwise the missing source would seem to have
    // produced a file.
    fs::remove(savepath);
    DownLoadUtil::Get(object, Callback<float>{}, Callback<>::FromFunction([this] { ++ends; }))
        ->DownLoadFile(c.source, savepath);
    StepUntil([&] { return ends > 0; }, 5s);
    // The end event fires for a missing local file too, so it does not mean that the file is
    // there. Callers must check the target themselves.
    EXPECT_EQ(ends, 1) << c.source;
    EXPECT_EQ(fs::exists(savepath), c.copied);
    if (c.copied) {
      EXPECT_EQ(skiff::test::ReadFile(savepath), content);
    }
  }
}

TEST_F(DownLoadUtilTest, AnEngineCopyThatCannotConnectGivesUpLikeAnHttpDownload) {
  // FreePort supplies a port for an address where no server is started, so connecting fails.
  // Unlike a missing local file, this ends in the failure event with the same text as the HTTP
  // path, and the end event stays silent.
  const std::string url = "http://127.0.0.1:" + std::to_string(skiff::test::FreePort()) + "/assets.upk";
  auto* util = DownLoadUtil::Get(object, Callback<float>{}, Callback<>::FromFunction([this] { ++ends; }));
  util->downloadFail = Callback<std::string>::FromFunction([this](std::string why) { failures.push_back(why); });
  util->DownLoadFile(url, savepath);
  StepUntil([&] { return !failures.empty() || ends > 0; }, 10s);
  EXPECT_EQ(failures, (std::vector<std::string>{"Can't get " + url + ", Please check CDN Server."}));
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(fs::exists(savepath));
}

// A 404 and a server that cannot be reached both give 0, with no reason attached;
// ProbeContentLength is the call that says why.
TEST_F(DownLoadUtilTest, ContentLengthOrZero) {
  skiff::test::NginxServer nginx(root.path());
  EXPECT_EQ(DownLoadUtil::GetFileContentLength(nginx.url("/assets.upk")), 40'000);
  EXPECT_EQ(DownLoadUtil::GetFileContentLength(nginx.url("/none.upk")), 0);
  EXPECT_EQ(DownLoadUtil::GetFileContentLength("http://127.0.0.1:" + std::to_string(skiff::test::FreePort())), 0);
}

}  // namespace
}  // namespace skiff::test
