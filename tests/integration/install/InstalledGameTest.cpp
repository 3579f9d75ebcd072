// Skiff as a game team gets it: `cmake --install` of this build tree into a temporary prefix,
// the prefix copied to another folder and the original removed, so that nothing but the copy is
// in reach (no source tree, no build tree, no first prefix). Against the copy:
// - `skiff-build new` makes a game; its own client (with its example C++ component) configures
//   and builds through find_package(Skiff), with no include path into the source or build tree;
//   its content builds; it runs headless for a fixed number of frames and its log shows the
//   component's Lua call;
// - every installed header compiles on its own with the flags of the pkg-config file, and those
//   flags build and link a one-file program that runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class InstalledGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new TempDir("skiff-installed");
    const char* binary = std::getenv("SKIFF_BINARY_DIR");
    const char* source = std::getenv("SKIFF_SOURCE_DIR");
    ASSERT_TRUE(binary && source) << "run through ctest";
    const fs::path first = work_->path() / "first-prefix";
    const auto install = RunProcess(SKIFF_CMAKE_COMMAND, {"--install", binary, "--prefix", first.string()});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    fs::create_directories(Prefix().parent_path());
    fs::copy(first, Prefix(), fs::copy_options::recursive);
    fs::remove_all(first);
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }

  static fs::path Prefix() { return work_->path() / "elsewhere" / "skiff"; }
  static std::string Tool(const char* name) { return (Prefix() / "bin" / name).string(); }

  // A program run with the variables given (NAME=VALUE) added to its environment.
  static ProcessResult RunWith(const std::vector<std::string>& variables, const std::string& program,
                               const std::vector<std::string>& args,
                               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::vector<std::string> all = variables;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("env", all, limit);
  }

  static std::string PkgConfig(const std::string& what) {
    const auto run =
        RunWith({"PKG_CONFIG_PATH=" + (Prefix() / "lib/pkgconfig").string()}, "pkg-config", {what, "skiff"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return Trimmed(run.output);
  }

  static TempDir* work_;
};

TempDir* InstalledGame::work_ = nullptr;

TEST_F(InstalledGame, InstallsPublicHeadersOnlyAndTheDataBesideTheExecutables) {
  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix() / "include"))
    if (entry.is_regular_file()) installed.insert(entry.path().lexically_relative(Prefix() / "include").string());
  ASSERT_FALSE(installed.empty());
  for (const auto& header : installed) EXPECT_EQ(("/" + header).find("/internal/"), std::string::npos) << header;
  for (const char* header : {"engine/Component.h", "engine/lua/LuaRef.inl", "apps/client/ClientRun.h"})
    EXPECT_TRUE(installed.contains(header)) << header;
  // A public header of the framework left out would break a game that includes it.
  const fs::path source = std::getenv("SKIFF_SOURCE_DIR");
  for (const char* root :
       {"engine", "core", "util", "startup", "hotupdate", "files", "assets", "lua", "net", "motion"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / root)) {
      const std::string relative = entry.path().lexically_relative(source).string();
      const auto extension = entry.path().extension();
      if ((extension == ".h" || extension == ".inl") && relative.find("/internal/") == std::string::npos) {
        EXPECT_TRUE(installed.contains(relative)) << relative << " is not installed";
      }
    }
  }
  EXPECT_TRUE(fs::is_directory(Prefix() / "share/skiff/builtin"));
  EXPECT_TRUE(fs::is_regular_file(Prefix() / "share/skiff/templates/new-project/CMakeLists.txt"));
  EXPECT_TRUE(fs::is_regular_file(Prefix() / "lib/cmake/Skiff/SkiffConfig.cmake"));
  EXPECT_FALSE(PkgConfig("--modversion").empty());
}

TEST_F(InstalledGame, ANewProjectBuildsItsOwnClientOnThePackageAndItsComponentAnswersLua) {
  const fs::path game = work_->path() / "games" / "space-trader";
  const auto made = RunProcess(Tool("skiff-build"), {"new", game.string(), "--name", "Space Trader"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_TRUE(fs::is_regular_file(game / "keys/release.key"));
  const std::string settings = ReadFile(game / "config/build-settings.json");
  EXPECT_EQ(nlohmann::json::parse(settings)["ReleasePublicKey"], ReadFile(game / "keys/release.key.pub"));
  // It refuses to write over what is there.
  const auto again = RunProcess(Tool("skiff-build"), {"new", game.string()});
  EXPECT_EQ(again.exitCode, 1) << again.output;

  const fs::path client = game / "build/client";
  const auto configure = RunProcess(
      SKIFF_CMAKE_COMMAND, {"-S", game.string(), "-B", client.string(), "-G", SKIFF_CMAKE_GENERATOR,
                            "-DCMAKE_MAKE_PROGRAM=" SKIFF_MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" SKIFF_C_COMPILER,
                            "-DCMAKE_CXX_COMPILER=" SKIFF_CXX_COMPILER, "-DCMAKE_PREFIX_PATH=" + Prefix().string()});
  ASSERT_EQ(configure.exitCode, 0) << configure.output;
  const auto build = RunProcess(SKIFF_CMAKE_COMMAND, {"--build", client.string()}, std::chrono::seconds(240));
  ASSERT_EQ(build.exitCode, 0) << build.output;

  // The game compiled against the moved prefix alone.
  const auto commands = nlohmann::json::parse(ReadFile(client / "compile_commands.json"));
  ASSERT_FALSE(commands.empty());
  for (const auto& command : commands) {
    const std::string line = command["command"];
    for (const char* tree : {"SKIFF_SOURCE_DIR", "SKIFF_BINARY_DIR"})
      EXPECT_EQ(line.find(std::getenv(tree)), std::string::npos) << tree << " in " << line;
    EXPECT_NE(line.find((Prefix() / "include").string()), std::string::npos) << line;
  }

  const std::string keys = "SKIFF_BUILD_SETTINGS=" + (game / "config/build-settings.json").string();
  const fs::path content = game / "build/content";
  const auto packed = RunWith({keys}, Tool("skiff-build"), {"content", game.string(), "--out", content.string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  const fs::path log = game / "build/client.log";
  const auto run = RunWith(
      {keys}, (client / "space-trader-client").string(),
      {"--game", content.string(), "--data", (game / "build/data").string(), "--log", log.string(), "--frames", "120"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("[info] Greeter.Greet: Welcome to Space Trader, player\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[info] game: Welcome to Space Trader, player\n"), std::string::npos) << text;
  EXPECT_NE(text.find("skiff-client: 120 frames in"), std::string::npos) << text;
  EXPECT_EQ(text.find("[exception]"), std::string::npos) << text;
}

TEST_F(InstalledGame, EveryHeaderCompilesOnItsOwnAndPkgConfigBuildsAProgram) {
  const std::string cflags = PkgConfig("--cflags");
  const std::string libs = PkgConfig("--libs");
  ASSERT_NE(cflags.find("-I"), std::string::npos) << cflags;

  // One translation unit per header, all cores at once. The outside headers nearly every header
  // parses (the standard library, JSON) come precompiled, which takes the check from minutes to
  // seconds on two cores; what it still catches is a header missing from the prefix or one that
  // does not include the Skiff headers it uses. clang where it is installed: it parses faster.
  const fs::path units = work_->path() / "header-units";
  std::ostringstream list;
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix() / "include")) {
    if (entry.path().extension() != ".h") continue;
    const fs::path unit = units / (std::to_string(count++) + ".cpp");
    WriteFile(unit, "#include \"" + entry.path().lexically_relative(Prefix() / "include").string() + "\"\n");
    list << unit.string() << '\n';
  }
  ASSERT_GT(count, 100);
  WriteFile(units / "list.txt", list.str());
  const bool clang = RunShell("command -v clang++ >/dev/null", std::chrono::seconds(10)).exitCode == 0;
  const std::string compiler = clang ? std::string("clang++") : ShellQuote(SKIFF_CXX_COMPILER);
  std::string compile = compiler + " " + cflags + " -fsyntax-only";
  if (clang) {
    const fs::path outside = units / "outside.h";
    WriteFile(outside,
              "#include <algorithm>\n#include <chrono>\n#include <cstdint>\n#include <filesystem>\n#include "
              "<functional>\n#include <map>\n#include <memory>\n#include <optional>\n#include <span>\n#include "
              "<string>\n#include <string_view>\n#include <unordered_map>\n#include <variant>\n#include <vector>\n"
              "#include <nlohmann/json.hpp>\n");
    const auto pch = RunShell(compiler + " " + cflags + " -x c++-header " + ShellQuote(outside.string()) + " -o " +
                                  ShellQuote((units / "outside.pch").string()) + " 2>&1",
                              std::chrono::seconds(120));
    ASSERT_EQ(pch.exitCode, 0) << pch.output;
    compile += " -include-pch " + ShellQuote((units / "outside.pch").string());
  }
  const auto headers = RunShell("xargs -P \"$(nproc)\" -n 1 sh -c " +
                                    ShellQuote(compile + " \"$0\" 2>&1 || { echo \"FAILED $0:\"; head -1 \"$0\"; }") +
                                    " < " + ShellQuote((units / "list.txt").string()),
                                std::chrono::seconds(600));
  ASSERT_FALSE(headers.timedOut);
  EXPECT_EQ(headers.output.find("FAILED"), std::string::npos) << headers.output;

  const std::string program = work_->Write("one-file/main.cpp", R"(#include "engine/Log.h"
int main() {
  skiff::engine::Log::Info("a program built from the pkg-config file alone");
  return 0;
}
)");
  const std::string exe = *work_ / "one-file/main";
  const auto built = RunShell(
      ShellQuote(SKIFF_CXX_COMPILER) + " " + cflags + " " + ShellQuote(program) + " -o " + ShellQuote(exe) + " " + libs,
      std::chrono::seconds(120));
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const auto ran = RunProcess(exe, {});
  EXPECT_EQ(ran.exitCode, 0) << ran.output;
  EXPECT_NE(ran.output.find("a program built from the pkg-config file alone"), std::string::npos) << ran.output;
}

}  // namespace
}  // namespace skiff::test
