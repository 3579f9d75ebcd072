// The client binary end to end on its built-in boot scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Support.h"

namespace {

using skiff::test::Listing;
using skiff::test::ProcessResult;
using skiff::test::RunProcess;
using skiff::test::TempDir;
using skiff::test::WriteFile;

// The build supplies this path as a macro, so the tests run the binary of the same build; the
// built-in resources are also looked up relative to it.
const std::string kClient = SKIFF_CLIENT_EXECUTABLE;

TEST(ClientRun, EntersHotFixAfterStartLaunchWithTheInformationBlock) {
  TempDir dir;
  WriteFile(dir / "sample.json", R"([{"token":"HotFixUrl","content":""}])");
  // The frame limit ends the run by itself, and the data folder inside the temporary directory
  // keeps the run away from the user's default one.
  const ProcessResult r =
      RunProcess(kClient, {"--info", dir / "sample.json", "--frames", "120", "--data", dir / "data"});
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
  // Looks for the same HotFix line that the test above finds in the process output, this time in
  // the file alone.
  const std::string log = skiff::test::ReadFile(dir / "client.log");
  EXPECT_NE(log.find("Procedure HotFix entered"), std::string::npos) << log;
}

TEST(ClientRun, FatalErrorsEndWithOneClearLineAndNonZeroExit) {
  TempDir dir;
  WriteFile(dir / "broken.json", "{ not json");
  // The exit code separates two kinds of failure: 2 for a command line the parser refuses, 1 for
  // one that parses but names a file or socket path the client cannot use.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string line;
  } cases[] = {
      {{"--scene", dir / "missing.json"},
       1,
       "skiff-client: cannot read the scene file " + (dir / "missing.json") + "\n"},
      {{"--info", dir / "missing.json"},
       1,
       "skiff-client: cannot read the information file " + (dir / "missing.json") + "\n"},
      {{"--frames", "x"}, 2, "skiff-client: option --frames wants a non-negative number, not \"x\"\n"},
      {{"--fixed-delta", "0"}, 2, "skiff-client: option --fixed-delta wants a positive number of seconds, not \"0\"\n"},
      {{"--shell-socket", dir / "broken.json"},
       1,
       "skiff-client: shell socket path exists, refused: " + (dir / "broken.json") + "\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess(kClient, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    // Compares the complete output, so an extra log line before or after the message fails the
    // case too.
    EXPECT_EQ(r.output, c.line);
  }
  const ProcessResult broken = RunProcess(kClient, {"--scene", dir / "broken.json"});
  EXPECT_EQ(broken.exitCode, 1);
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // message goes on after "is not valid JSON", so it cannot sit in the table of exact lines.
  EXPECT_EQ(broken.output.rfind("skiff-client: the scene " + (dir / "broken.json") + " is not valid JSON", 0), 0u)
      << broken.output;
}

TEST(ClientRun, LuaApiWritesOneAnnotationFilePerBoundClassWithoutRunningAScene) {
  TempDir dir;
  const ProcessResult r = RunProcess(kClient, {"--lua-api", dir / "api"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("Procedure HotFix entered"), std::string::npos) << "no scene runs";
  // The start-up classes join through the host's binder list; the framework's own through its wraps.
  for (const char* cls : {"GameRoot", "Launch", "WebSocketMgr", "ByteBuffer", "SceneObject", "RuntimeDebug"}) {
    const std::string text = skiff::test::ReadFile(dir / (std::string("api/") + cls + ".lua"));
    EXPECT_NE(text.find("---@class " + std::string(cls)), std::string::npos) << cls << ":\n" << text;
  }
  EXPECT_NE(skiff::test::ReadFile(dir / "api/GameRoot.lua").find("AddUpdateDelegate"), std::string::npos);
}

TEST(ClientRun, ShellMessagesOnStdinReachTheBridgeAndTheEndOfInputKeepsItRunning) {
  TempDir dir;
  // The shell receives the client as $0 and the data folder as $1, so neither path needs quoting
  // inside the script. The doubled backslashes reach printf as \t and \n, giving three fields
  // separated by tabs and closed by a line break. printf then exits, which is the end of input the
  // client has to survive.
  const std::string script =
      "printf 'PlatformBridge\\tCallComponentFunc\\tNoSuch|x\\n' | \"$0\" --shell-stdin --frames 40 --data \"$1\"";
  const ProcessResult r = RunProcess("/bin/sh", {"-c", script, kClient, dir / "data"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // No component is called NoSuch, so this error is the evidence that the message passed from
  // standard input to the bridge.
  EXPECT_NE(r.output.find("[error] CallComponent:NoSuch|x"), std::string::npos) << r.output;
  // Reaching all 40 frames shows that the closed pipe did not stop the run.
  EXPECT_NE(r.output.find("skiff-client: 40 frames"), std::string::npos) << r.output;
}

// Counts matches that do not overlap by resuming after the end of each one: "aa" is found twice in
// "aaaa". The part must not be empty, because the search would then never advance.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Who starts the game: the boot scene itself (nativeLaunch), the client with --info or an empty
// block, or the shell's StartLaunch message when a shell input is open and no --info is given.
TEST(ClientRun, TheGameIsStartedOnceByWhoeverTheSceneAndTheCommandLineSay) {
  TempDir dir;
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  std::string scene = skiff::test::ReadFile(std::string(source) + "/apps/client/BootScene.json");
  const std::string shipped = "\"nativeLaunch\": false";
  // Checked before the replacement, since replace throws when given npos. A reworded boot scene
  // therefore fails here with a plain assertion.
  ASSERT_NE(scene.find(shipped), std::string::npos);
  WriteFile(dir / "native.json", scene.replace(scene.find(shipped), shipped.size(), "\"nativeLaunch\": true"));
  WriteFile(dir / "info.json", R"([{"token":"HotFixUrl","content":""}])");
  const std::string startMessage = "Launch\tStartLaunch\t[{\"token\":\"HotFixUrl\",\"content\":\"\"}]";
  const std::string registered = "Launch: procedures Launch, HotFix and Game registered";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string shellLine;  // sent on standard input when not empty
    // How often the registration line must appear in the log. Two would mean the game was started
    // twice; zero means it is still waiting for the shell.
    int registrations;
    std::string alsoLogged;
  } cases[] = {
      {"nativeLaunch starts itself, once", {"--scene", dir / "native.json"}, "", 1, ""},
      {"nativeLaunch with --info still starts once",
       {"--scene", dir / "native.json", "--info", dir / "info.json"},
       "",
       1,
       "the boot scene starts itself (nativeLaunch); --info " + (dir / "info.json") + " is not handed over"},
      {"--info is handed over once", {"--info", dir / "info.json"}, "", 1, ""},
      {"neither: an empty block", {}, "", 1, ""},
      {"a shell input without --info waits for the shell",
       {"--shell-stdin"},
       "",
       0,
       "skiff-client: waiting for the shell's StartLaunch message"},
      {"the shell's StartLaunch message starts it", {"--shell-stdin"}, startMessage, 1, "Procedure HotFix entered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "60", "--data", dir / "data"});
    // The shell's line goes through a pipe; with no line the pipe is empty (its end keeps the run going).
    std::string script = "printf '%s' \"$0\" | \"$@\"";
    // After -c and the script, the first argument becomes $0, here the line to send, and the rest
    // become "$@", here the client with its options. The line break is added because printf '%s'
    // adds none; an empty string sends nothing at all.
    std::vector<std::string> shellArgs = {"-c", script, c.shellLine.empty() ? std::string() : c.shellLine + "\n",
                                          kClient};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess("/bin/sh", shellArgs);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, registered), c.registrations) << r.output;
    if (!c.alsoLogged.empty()) {
      EXPECT_NE(r.output.find(c.alsoLogged), std::string::npos) << r.output;
    }
    // Applies to every row: a start message that finds no receiver would be logged this way, even
    // where the count of registrations happens to be right.
    EXPECT_EQ(r.output.find("no component there has that method"), std::string::npos) << r.output;
  }
}

TEST(ClientRun, HelpListsTheOptionsAndExitsZero) {
  const ProcessResult r = RunProcess(kClient, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("--frames N"), std::string::npos);
  EXPECT_NE(r.output.find("example: skiff-client --game build/content --frames 120"), std::string::npos) << r.output;
}

// The committed reference is what the client writes for this tree: a binding added or changed
// without regenerating it fails here.
TEST(ClientRun, TheCommittedLuaApiReferenceIsWhatTheClientWrites) {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest (SKIFF_SOURCE_DIR)";
  const std::filesystem::path committed = std::filesystem::path(source) / "docs/lua-api";
  TempDir dir;
  const ProcessResult r = RunProcess(kClient, {"--lua-api-doc", dir / "lua-api"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto written = Listing(dir / "lua-api");
  // Keeps the comparison from passing on nothing: with two empty listings both loops below would
  // have no work to do.
  ASSERT_GT(written.size(), 10u);
  const auto ours = Listing(committed);
  const std::string regenerate =
      "docs/lua-api/ is not what `skiff-client --lua-api-doc` writes for this tree; "
      "regenerate it with scripts/lua-api-doc";
  for (const auto& [file, text] : written) {
    // The lookup result is tested against end() before its text is read, so a file absent from the
    // committed folder is reported as missing and not dereferenced.
    const auto it = ours.find(file);
    EXPECT_TRUE(it != ours.end() && it->second == text)
        << file << (it == ours.end() ? " is missing: " : " differs: ") << regenerate;
  }
  // The opposite direction catches leftovers: a committed page whose class is no longer bound is
  // not visited by the loop above.
  for (const auto& [file, text] : ours)
    EXPECT_TRUE(written.contains(file)) << file << " is no longer written: " << regenerate;
}

TEST(ClientRun, AMistypedOptionNamesTheClosestOne) {
  const ProcessResult r = RunProcess(kClient, {"--frame", "10"});
  // Runs the suggestion through the real binary, where a refused option must also turn into exit
  // code 2.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("unknown option --frame (did you mean --frames?)"), std::string::npos) << r.output;
}

TEST(ClientRun, SigtermEndsTheRunCleanly) {
  TempDir dir;
  // The shell waits for the boot to be visible in the log, then asks the client to stop.
  const std::string script =
      "\"$0\" --seconds 60 --log \"$1\" --data \"$2\" 2>/dev/null & pid=$!; "
      "i=0; while ! grep -q 'Procedure HotFix entered' \"$1\" 2>/dev/null; do "
      "i=$((i+1)); [ $i -gt 400 ] && break; sleep 0.05; done; "
      "kill -TERM $pid; wait $pid; echo \"exit=$?\"";
  // The client runs in the background while the loop polls its log, at most 400 sleeps of 0.05 s,
  // about 20 s, and sends the signal even if the line never came. The status is echoed because the
  // shell's own exit code would be that of echo. A client killed by an unhandled SIGTERM would
  // show as exit=143 (128 + 15), not exit=0.
  const ProcessResult r = RunProcess("/bin/sh", {"-c", script, kClient, dir / "client.log", dir / "data"});
  EXPECT_NE(r.output.find("exit=0"), std::string::npos) << r.output;
  const std::string log = skiff::test::ReadFile(dir / "client.log");
  // The closing line with the frame count shows that the client left its loop and finished the log
  // after the signal.
  EXPECT_NE(log.find(" frames in "), std::string::npos) << log;
}

TEST(ClientRun, TheBuiltinResourcesLieBesideTheExecutable) {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  // The folder is derived from the executable's own location, so the check holds for any build
  // directory and fails if the build stops copying the resources there.
  const std::filesystem::path shipped = std::filesystem::path(kClient).parent_path() / "builtin";
  for (const char* file : {"Template/WebViewHost.prefab", "Material/MaskLayer.png"})
    EXPECT_EQ(skiff::test::ReadFile(shipped / file),
              skiff::test::ReadFile(std::filesystem::path(source) / "engine/builtin" / file))
        << file;
}

}  // namespace
