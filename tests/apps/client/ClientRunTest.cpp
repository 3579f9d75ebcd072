// The client binary end to end on its built-in boot scene.
#include <gtest/gtest.h>

#include "tests/support/Support.h"

namespace {

using skiff::testing::ProcessResult;
using skiff::testing::RunProcess;
using skiff::testing::TempDir;
using skiff::testing::WriteFile;

const std::string kClient = SKIFF_CLIENT_BINARY;

TEST(ClientRun, EntersHotFixAfterStartLaunchWithTheInformationBlock) {
  TempDir dir;
  WriteFile(dir / "sample.json", R"([{"token":"HotFixUrl","content":""}])");
  const ProcessResult r = RunProcess(kClient, {"--info", dir / "sample.json", "--frames", "120", "--data", dir / "data"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Launch: procedures Launch, HotFix and Game registered"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Procedure HotFix entered"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("skiff-client: 120 frames"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Procedure Launch entered"), std::string::npos) << "Launch is registered, never entered";
}

TEST(ClientRun, WritesTheLogFileAsWellAsStderr) {
  TempDir dir;
  const ProcessResult r = RunProcess(kClient, {"--frames", "10", "--log", dir / "client.log", "--data", dir / "data"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string log = skiff::testing::ReadFile(dir / "client.log");
  EXPECT_NE(log.find("Procedure HotFix entered"), std::string::npos) << log;
}

TEST(ClientRun, FatalErrorsEndWithOneClearLineAndNonZeroExit) {
  TempDir dir;
  WriteFile(dir / "broken.json", "{ not json");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string line;
  } cases[] = {
      {{"--scene", dir / "missing.json"}, 1, "skiff-client: cannot read the scene file " + (dir / "missing.json") + "\n"},
      {{"--info", dir / "missing.json"}, 1, "skiff-client: cannot read the information file " + (dir / "missing.json") + "\n"},
      {{"--frames", "x"}, 2, "skiff-client: option --frames wants a non-negative number, not \"x\"\n"},
      {{"--shell-socket", dir / "broken.json"}, 1, "skiff-client: shell socket path exists, refused: " + (dir / "broken.json") + "\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess(kClient, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output, c.line);
  }
  const ProcessResult broken = RunProcess(kClient, {"--scene", dir / "broken.json"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.output.rfind("skiff-client: the scene " + (dir / "broken.json") + " is not valid JSON", 0), 0u) << broken.output;
}

TEST(ClientRun, LuaApiWritesOneAnnotationFilePerBoundClassWithoutRunningAScene) {
  TempDir dir;
  const ProcessResult r = RunProcess(kClient, {"--lua-api", dir / "api"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("Procedure HotFix entered"), std::string::npos) << "no scene runs";
  // The start-up classes join through the host's binder list; the framework's own through its wraps.
  for (const char* cls : {"GameRoot", "Launch", "WebSocketMgr", "ByteBuffer", "SceneObject", "RuntimeDebug"}) {
    const std::string text = skiff::testing::ReadFile(dir / (std::string("api/") + cls + ".lua"));
    EXPECT_NE(text.find("---@class " + std::string(cls)), std::string::npos) << cls << ":\n" << text;
  }
  EXPECT_NE(skiff::testing::ReadFile(dir / "api/GameRoot.lua").find("AddUpdateDelegate"), std::string::npos);
}

TEST(ClientRun, ShellMessagesOnStdinReachTheBridgeAndTheEndOfInputKeepsItRunning) {
  TempDir dir;
  const std::string script = "printf 'PlatformBridge\\tCallComponentFunc\\tNoSuch|x\\n' | \"$0\" --shell-stdin --frames 40 --data \"$1\"";
  const ProcessResult r = RunProcess("/bin/sh", {"-c", script, kClient, dir / "data"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("[error] CallComponent:NoSuch|x"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("skiff-client: 40 frames"), std::string::npos) << r.output;
}

TEST(ClientRun, HelpListsTheOptionsAndExitsZero) {
  const ProcessResult r = RunProcess(kClient, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("--frames N"), std::string::npos);
}

TEST(ClientRun, SigtermEndsTheRunCleanly) {
  TempDir dir;
  // The shell waits for the boot to be visible in the log, then asks the client to stop.
  const std::string script = "\"$0\" --seconds 60 --log \"$1\" --data \"$2\" 2>/dev/null & pid=$!; "
                             "i=0; while ! grep -q 'Procedure HotFix entered' \"$1\" 2>/dev/null; do "
                             "i=$((i+1)); [ $i -gt 400 ] && break; sleep 0.05; done; "
                             "kill -TERM $pid; wait $pid; echo \"exit=$?\"";
  const ProcessResult r = RunProcess("/bin/sh", {"-c", script, kClient, dir / "client.log", dir / "data"});
  EXPECT_NE(r.output.find("exit=0"), std::string::npos) << r.output;
  const std::string log = skiff::testing::ReadFile(dir / "client.log");
  EXPECT_NE(log.find(" frames in "), std::string::npos) << log;
}

}  // namespace
