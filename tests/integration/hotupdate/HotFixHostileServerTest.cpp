// The flow against a hostile or broken content server: each request of a patch in turn answers
// 500, stalls before its headers, stalls in its body, streams without end, or announces a body
// far past any limit, however often it is asked. Every run ends in the flow's error naming the
// address (never a frozen screen) within its short time-outs, the installed release stays
// whole, the next start plays it, and a start once the server behaves installs the patch.
#include <gtest/gtest.h>

#include "hotupdate/transfer/DownLoadUtil.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "tests/integration/hotupdate/FlowFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Release kFirst{"1.0.1.7", SomeAssets("first", 6, 2000)};
const Release kSecond = kFirst.Next("1.0.2.7", {{"assetsbundleres/g1/a1.u", AssetBytes("big", 60'000)}});

// One request of the flow, found by the end of its path; `skip` lets the first ones of that
// path through (the package is asked for its length before it is transferred).
struct FlowRequest {
  const char* name;
  const char* pathSuffix;
  int skip;
};

struct Misbehaviour {
  const char* name;
  Fault fault;
};

const FlowRequest kRequests[] = {
    {"ReleaseVersion", "/7/Version.txt", 0}, {"PackageLength", "/7/2_1/assets.upk", 0},
    {"Package", "/7/2_1/assets.upk", 1},     {"Records", "/7/2_1/AssetRecords.json", 0},
    {"Manifest", "/7/2_1/Windows", 0},       {"PatchVersion", "/7/2_1/Version.txt", 0},
    {"Digest", "/7/2_1/md5.txt", 0},
};

// Stalls outlast the short time-outs below many times over, and end soon after, so the
// server's threads are free again for the start that follows.
const Misbehaviour kMisbehaviours[] = {
    {"Status500", Fault::AnswerStatus(500)},
    {"StallBeforeHeaders", Fault::StallHeaders(2s)},
    {"StallInBody", Fault::StallInBody(2s)},
    {"EndlessBody", Fault::Endless()},
    {"Oversized", Fault::OversizedBody(std::size_t{1536} << 20)},
};

struct HostileCase {
  FlowRequest request;
  Misbehaviour misbehaviour;
};

// Every pair, but a package whose length is announced large: the player is asked about that
// size, which is no fault of the server.
std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> cases;
  for (const FlowRequest& request : kRequests) {
    for (const Misbehaviour& misbehaviour : kMisbehaviours) {
      if (std::string(request.name) == "PackageLength" && misbehaviour.fault.kind == Fault::Kind::Oversized) continue;
      cases.push_back({request, misbehaviour});
    }
  }
  return cases;
}

class HotFixHostileServerTest : public FlowFixture, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    WebRequestMgr::Limits limits;
    limits.connectTimeoutMs = 2000;
    limits.readTimeoutMs = 400;
    WebRequestMgr::SetLimits(limits);
    DownLoadUtil::SetTimeouts(600, 300);
    Preinstall(kFirst);
    ServerTree tree(serverRoot.path(), "Debug");
    tree.AnnounceRelease(7, kSecond.version);
    tree.PublishPatch(7, 2, 1, kFirst, kSecond);
  }
  void TearDown() override {
    WebRequestMgr::SetLimits({});
    DownLoadUtil::ResetTimeouts();
    FlowFixture::TearDown();
  }
  // A fresh start of the flow against the server address.
  void StartAgain(const std::string& url) {
    engine::Engine::Instance().Reset();
    entered = 0;
    errors.clear();
    Boot(Info(url));
    hotFix->CheckHotFix();
  }
};

TEST_P(HotFixHostileServerTest, EndsInTheFlowsErrorAndTheInstalledContentStillPlays) {
  const HostileCase& c = GetParam();
  FaultServer server(serverRoot.path());
  server.SetPathFault(c.request.pathSuffix, c.misbehaviour.fault, c.request.skip);
  Boot(Info(server.url("")));
  hotFix->CheckHotFix();
  ASSERT_TRUE(StepUntil([&] { return !errors.empty() || entered > 0; }));
  StepFrames(10);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(server.url("/Debug/Windows") + c.request.pathSuffix), std::string::npos)
      << "the error names the address: " << errors[0];
  EXPECT_TRUE(Logged(errors[0]));
  EXPECT_EQ(entered, 0);
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");
  { EXPECT_TRUE(Exceptions().empty()); }

  StartAgain("");  // the next start, offline
  ASSERT_TRUE(StepUntil([&] { return entered > 0; }));
  EXPECT_EQ(InstalledDifference(LocalData(), kFirst), "");

  server.ClearPathFaults();
  StartAgain(server.url(""));
  ASSERT_TRUE(StepUntil([&] { return entered > 0 || !errors.empty(); }));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(InstalledDifference(LocalData(), kSecond), "");
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, HotFixHostileServerTest, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.request.name) + "_" + info.param.misbehaviour.name;
});

}  // namespace
}  // namespace skiff::test
