// skiff-build as a user runs it: the real binary on real folders, its exit codes and messages,
// and its output checked with our readers and with md5sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/build/CommandHelp.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "tests/hotupdate/formats/PackageBytes.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// Runs the built binary through a shell from the folder `in`, so relative paths in the arguments
// resolve there. The arguments are pasted in unquoted: a test that needs a space or a slash inside
// one argument quotes it itself, as in --name 'Space Trader'. A failed cd skips the tool, and
// standard input is /dev/null, so the tool cannot wait for typed input.
skiff::test::ProcessResult Tool(const std::string& arguments, const fs::path& in = fs::current_path()) {
  return RunShell("cd " + ShellQuote(in.string()) + " && " + ShellQuote(SKIFF_BUILD_EXECUTABLE) + " " + arguments +
                  " </dev/null");
}

TEST(BuildToolTest, PackNamesEntriesFromTheFolderAndUnpackRestoresThem) {
  TempDir scratch;
  WriteFile(scratch.path() / "game/assets/ui/main.u", "main");
  // The .meta file lies beside its asset and must not become an entry; the listing below would
  // show it.
  WriteFile(scratch.path() / "game/assets/ui/main.u.meta", "skipped");
  WriteFile(scratch.path() / "game/assets/b.txt", "b");
  // Entry names start at the last part of the source folder: game/assets/ui/main.u becomes
  // assets/ui/main.u, without "game", even with the slash at the end. The folder out/ does not
  // exist yet, so pack has to create it.
  const auto pack = Tool("pack game/assets/ out/assets.upk", scratch.path());
  ASSERT_EQ(pack.exitCode, 0) << pack.output;
  EXPECT_EQ(pack.output, "");  // not a terminal: quiet
  std::vector<std::string> paths;
  for (const auto& record : UPKFolder::ReadRecords(scratch / "out/assets.upk")) paths.push_back(record.path);
  // The order counts too: b.txt comes first although it was written last.
  EXPECT_EQ(paths, (std::vector<std::string>{"assets/b.txt", "assets/ui/main.u"}));

  // The target is given with and without a slash at the end, and neither folder exists beforehand.
  for (const char* out : {"restored", "restored2/"}) {
    const auto unpack = Tool(std::string("unpack out/assets.upk ") + out, scratch.path());
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    // The whole listing is compared, so an extra file in the target fails as surely as a missing
    // one.
    const std::map<std::string, std::string> expected = {{"assets/b.txt", "b"}, {"assets/ui/main.u", "main"}};
    EXPECT_EQ(Listing(scratch.path() / out), expected);
  }
}

TEST(BuildToolTest, UnpackIsAllOrNothingWhenWritingFailsPartWay) {
  // The second entry's name is longer than any file system takes: its file cannot be created
  // after the first one has been written.
  TempDir scratch;
  // The usual Linux file systems stop at 255 bytes for one name, so 300 is refused when the file
  // is created, not when the package is read.
  const std::string tooLong(300, 'n');
  WriteFile(scratch.path() / "p.upk", skiff::test::WellFormed({{"assets/a.u", "new a"}, {"assets/" + tooLong, "x"}}));
  // One old file shares its name with the package's first entry and one does not. Undoing the run
  // therefore has to bring back replaced content as well as leave the unrelated file alone.
  WriteFile(scratch.path() / "kept/assets/a.u", "old a");
  WriteFile(scratch.path() / "kept/assets/other.u", "other");
  const auto before = Listing(scratch.path() / "kept");
  // Three kinds of target: a folder that does not exist, one that already holds files, and one
  // whose parent does not exist either.
  for (const char* out : {"fresh", "kept", "deeper/fresh/"}) {
    SCOPED_TRACE(out);
    const auto run = Tool(std::string("unpack p.upk ") + out, scratch.path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.output.starts_with("skiff-build unpack: ")) << run.output;
    // The message has to name the entry that failed, so that the user can find it in the package.
    EXPECT_NE(run.output.find(tooLong), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "fresh"));
  EXPECT_FALSE(fs::exists(scratch.path() / "deeper/fresh"));
  EXPECT_EQ(Listing(scratch.path() / "kept"), before);
  // Nothing is left beside the targets either.
  std::vector<std::string> left;
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  for (const auto& entry : fs::directory_iterator(scratch.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"deeper", "kept", "p.upk"}));
  // The parent made for the third target may stay, but it must be empty.
  EXPECT_TRUE(fs::is_empty(scratch.path() / "deeper"));
}

TEST(BuildToolTest, UnpackOverAFolderReplacesItsEntriesAndKeepsTheRest) {
  TempDir scratch;
  WriteFile(scratch.path() / "p.upk", skiff::test::WellFormed({{"assets/a.u", "new a"}, {"assets/b/c.u", "new c"}}));
  // The old content is longer than "new a": writing over it without cutting the file short would
  // leave the old tail behind.
  WriteFile(scratch.path() / "out/assets/a.u", "an older and longer a");
  WriteFile(scratch.path() / "out/assets/other.u", "other");
  const auto run = Tool("unpack p.upk out", scratch.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::map<std::string, std::string> expected = {
      {"assets/a.u", "new a"}, {"assets/b/c.u", "new c"}, {"assets/other.u", "other"}};
  EXPECT_EQ(Listing(scratch.path() / "out"), expected);
  // Counting the direct entries of the scratch folder shows that no working folder was left beside
  // the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2);  // out, p.upk
}

TEST(BuildToolTest, FileListIsRelativeToTheFolder) {
  TempDir scratch;
  WriteFile(scratch.path() / "assets/x/y.u", "yy");
  // A .manifest file is left out of the list, which is why one record is expected from two files.
  WriteFile(scratch.path() / "assets/Windows.manifest", "skipped");
  const auto run = Tool("filelist assets FileList.json", scratch.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto records = ParseFileList(ReadFile(scratch.path() / "FileList.json"));
  // An ASSERT, because the next lines read records[0].
  ASSERT_EQ(records.size(), 1u);
  // Names here leave out the folder itself: x/y.u, where pack would store assets/x/y.u.
  EXPECT_EQ(records[0].F, "x/y.u");
  EXPECT_EQ(records[0].S, 2);
  // md5sum prints the 32 hex digits, then the file name; the first 32 characters are the digest
  // alone.
  EXPECT_EQ(records[0].M, RunShell("md5sum " + ShellQuote(scratch / "assets/x/y.u")).output.substr(0, 32));
}

TEST(BuildToolTest, Md5PrintsTheDigestAndWritesAValidDigestFile) {
  TempDir scratch;
  WriteFile(scratch.path() / "assets.upk", "package bytes");
  const std::string theirs = RunShell("md5sum " + ShellQuote(scratch / "assets.upk")).output.substr(0, 32);
  const auto printed = Tool("md5 assets.upk", scratch.path());
  ASSERT_EQ(printed.exitCode, 0) << printed.output;
  // On the terminal the digest ends with a newline; the file checked below holds the 32 digits and
  // nothing else.
  EXPECT_EQ(printed.output, theirs + "\n");
  const auto written = Tool("md5 assets.upk --out md5.txt", scratch.path());
  ASSERT_EQ(written.exitCode, 0) << written.output;
  EXPECT_EQ(ReadFile(scratch.path() / "md5.txt"), theirs);
  // Reading the file back with the project's own reader shows that its form is accepted, not only
  // that its text is equal.
  EXPECT_EQ(ReadMd5File(scratch / "md5.txt"), theirs);
}

TEST(BuildToolTest, BadInputGivesOneMessageAndANonZeroExit) {
  TempDir scratch;
  // The four bytes are the number 5, lowest byte first, with no records after it; this is the
  // count that the expected message quotes. The explicit length is needed because a string built
  // from a plain literal would end at the first zero byte.
  WriteFile(scratch.path() / "bad.upk", std::string("\x05\x00\x00\x00", 4));
  // An existing plain file: the md5 rows use it so that only their options are wrong, and "new
  // file" uses it as a target that is not a folder.
  WriteFile(scratch.path() / "file", "x");
  // Exit code 2 stands for a command line the tool does not accept, 1 for an accepted one whose
  // work fails. The message is the expected start of the output, so a row may stop before text
  // that it does not pin down.
  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {"", 2, "usage: skiff-build"},
      {"frobnicate", 2, "skiff-build: unknown command \"frobnicate\"\nusage:"},
      {"pakc onlyone", 2, "skiff-build: unknown command \"pakc\" (did you mean pack?)"},
      {"relase out", 2, "skiff-build: unknown command \"relase\" (did you mean release?)"},
      {"help contnet", 2, "skiff-build help: unknown command \"contnet\" (did you mean content?)"},
      {"help content new", 2, "skiff-build help: expects [COMMAND]"},
      {"content . --outt x", 2, "skiff-build content: unexpected argument \"--outt\" (did you mean --out?); expects"},
      {"md5 file --uot x", 2, "skiff-build md5: unexpected argument \"--uot\" (did you mean --out?)"},
      {"md5 file --verbose", 2, "skiff-build md5: unexpected argument \"--verbose\"\n"},
      {"pack onlyone", 2, "skiff-build pack: expects DIR OUT.upk"},
      {"pack missing out.upk", 1, "skiff-build pack: no such folder: missing"},
      {"unpack missing.upk out", 1, "skiff-build unpack: no such file: missing.upk"},
      {"unpack bad.upk out", 1, "skiff-build unpack: the package's count (5) cannot fit"},
      {"filelist missing out.json", 1, "skiff-build filelist: no such folder: missing"},
      {"md5", 2, "skiff-build md5: expects FILE [--out FILE]"},
      {"md5 file --out", 2, "skiff-build md5: --out needs a file name"},
      {"md5 missing", 1, "skiff-build md5: no such file: missing"},
      {"new", 2, "skiff-build new: expects DIR [--name NAME]"},
      {"new out --name", 2, "skiff-build new: --name expects a value"},
      {"new out --bogus", 2, "skiff-build new: unexpected argument \"--bogus\""},
      {"new out --name 'a/b'", 2, "skiff-build new: the game name \"a/b\" may hold only"},
      {"new out --name '9 lives'", 2, "skiff-build new: the game name \"9 lives\" must start with a letter"},
      {"new file", 1, "skiff-build new: will not write into "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto run = Tool(c.arguments, scratch.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.output.starts_with(c.message)) << run.output;
    if (c.exitCode == 1) {
      // A failure at work is one line. Rows with code 2 are not counted, since usage text may
      // follow their message, as it does for "frobnicate".
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
  }
  // Several rows name these targets, and a refused command must not create even an empty one.
  EXPECT_FALSE(fs::exists(scratch.path() / "out"));
  EXPECT_FALSE(fs::exists(scratch.path() / "out.upk"));
  EXPECT_FALSE(fs::exists(scratch.path() / "out.json"));
}

// Every command of the usage has help listing its options and an example, and a near miss of
// any of its options is answered with that option.
TEST(BuildToolTest, HelpOfEveryCommandListsItsOptionsWithAnExample) {
  const auto usage = Tool("help");
  ASSERT_EQ(usage.exitCode, 0) << usage.output;
  std::set<std::string> commands;
  // Collects the word after each "skiff-build " in the usage text, up to the next space or
  // newline. The set merges commands that have several usage lines. Commands are thus taken from
  // what the user sees, and a new one is tested without a change here.
  for (std::size_t at = usage.output.find("skiff-build "); at != std::string::npos;
       at = usage.output.find("skiff-build ", at + 1)) {
    const std::size_t start = at + std::string("skiff-build ").size();
    commands.insert(usage.output.substr(start, usage.output.find_first_of(" \n", start) - start));
  }
  // Guards the loop below: if the usage text changed its form and few or no names were found, the
  // loop would pass without testing much.
  EXPECT_GE(commands.size(), 11u) << usage.output;
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    const auto help = Tool("help " + command);
    ASSERT_EQ(help.exitCode, 0) << help.output;
    // The space after the command keeps a longer name with the same beginning from matching.
    EXPECT_TRUE(help.output.starts_with("usage: skiff-build " + command + " ")) << help.output;
    const std::size_t examples = help.output.find("\nexample");
    ASSERT_NE(examples, std::string::npos) << help.output;
    // The search starts at the example heading, so text above it cannot count as the example.
    EXPECT_NE(help.output.find("  skiff-build " + command + " ", examples), std::string::npos) << help.output;
    // The options come from the tool's own table; one that is added there without a line in the
    // help text fails here.
    for (const auto& option : build::OptionNames(command)) {
      EXPECT_NE(help.output.find("  " + option + " "), std::string::npos) << option;
      // Drops the last letter, so --out becomes --ou. The answer must suggest the full name for
      // this very option, so two options of one command must not be so alike that the other is
      // suggested.
      const std::string nearMiss = option.substr(0, option.size() - 1);
      // The words x and y only fill places. Exit code 2 shows that the arguments were refused
      // before any work on x began.
      const auto run = Tool(command + " x " + nearMiss + " y");
      EXPECT_EQ(run.exitCode, 2) << run.output;
      EXPECT_NE(run.output.find("\"" + nearMiss + "\" (did you mean " + option + "?)"), std::string::npos)
          << run.output;
    }
  }
}

TEST(BuildToolTest, NewWritesAGameProjectWithItsOwnKeysThatContentBuilds) {
  TempDir scratch;
  fs::create_directories(scratch.path() / "empty");
  // The parent folder games/ does not exist, so new has to create it too.
  const auto made = Tool("new games/space --name 'Space Trader'", scratch.path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto other = Tool("new empty", scratch.path());  // an empty folder is taken over
  ASSERT_EQ(other.exitCode, 0) << other.output;
  const fs::path game = scratch.path() / "games/space";
  // No hidden folder of this name may remain beside the finished project.
  EXPECT_FALSE(fs::exists(scratch.path() / "games/.space.new"));

  for (const char* file : {".gitignore", "src/main.cpp", "src/Greeter.cpp", "CMakeLists.txt", "README.md",
                           "Assets/AssetsBundleRes/Lua/StartUp.lua", "ProcedureHotFixData/tips.json"})
    EXPECT_TRUE(fs::is_regular_file(game / file)) << file;
  // Walks the whole project for traces of the templates: a file still ending in .in, or a
  // placeholder beginning with @GAME_ that was not filled in.
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_NE(entry.path().extension(), ".in") << entry.path();
    EXPECT_EQ(ReadFile(entry.path()).find("@GAME_"), std::string::npos) << entry.path();
  }
  // One name takes two forms: "Space Trader" becomes space-trader in the build target, while the
  // window text keeps it as typed.
  EXPECT_NE(ReadFile(game / "CMakeLists.txt").find("space-trader-client"), std::string::npos);
  EXPECT_NE(ReadFile(game / "Assets/AssetsBundleRes/UI/Main/MainWindow.prefab").find("Welcome to Space Trader"),
            std::string::npos);
  // Without --name the game is called after its folder.
  EXPECT_NE(ReadFile(scratch.path() / "empty/CMakeLists.txt").find("empty-client"), std::string::npos);

  // Its own keys: the private half for the owner alone, the public half in its settings, and
  // content keys of its own.
  EXPECT_EQ(fs::status(game / "keys/release.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto settings = nlohmann::json::parse(ReadFile(game / "config/build-settings.json"));
  const auto otherSettings = nlohmann::json::parse(ReadFile(scratch.path() / "empty/config/build-settings.json"));
  // The two must agree byte for byte, so a newline added on one side only would fail.
  EXPECT_EQ(settings["ReleasePublicKey"], ReadFile(game / "keys/release.key.pub"));
  // Comparing two new projects shows that keys are made for each one and not copied from a shared
  // template.
  EXPECT_NE(settings["ReleasePublicKey"], otherSettings["ReleasePublicKey"]);
  EXPECT_NE(settings["AssetSecretKey"], otherSettings["AssetSecretKey"]);

  // Its content builds with its own settings.
  const auto content = RunShell("cd " + ShellQuote(scratch.path().string()) +
                                " && SKIFF_BUILD_SETTINGS=games/space/config/build-settings.json " +
                                ShellQuote(SKIFF_BUILD_EXECUTABLE) + " content games/space --out built </dev/null");
  // The settings variable is set in front of the binary, so it holds for that one command and does
  // not leak into other tests.
  EXPECT_EQ(content.exitCode, 0) << content.output;
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "built/Version.txt"));
}

TEST(BuildToolTest, ProgressBarOnlyOnATerminal) {
  TempDir scratch;
  WriteFile(scratch.path() / "a/x", std::string(5000, 'x'));
  // `script` gives the tool a terminal; without one the same command is silent (above).
  const auto run = RunShell("cd " + ShellQuote(scratch.path().string()) + " && script -qec " +
                            ShellQuote(ShellQuote(SKIFF_BUILD_EXECUTABLE) + " pack a p.upk") + " /dev/null");
  // The -e option makes script return the exit code of the command it ran, so this checks pack
  // itself. The command is quoted twice because two shells read it: the outer one and the one that
  // script starts.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The label names the command and its output file. Only the final state is looked for, because
  // the steps drawn before it may vary.
  EXPECT_NE(run.output.find("100%  pack p.upk"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace skiff::test
