// Shell messages: the line format, delivery to a named scene object's components, standard
// input (here a pipe) whose end stops nothing, and the socket's rules (mode 0600, an existing
// path refused, the file removed at the end). Readers are real threads; the test waits on the
// log line of an input's end or stops the reader (which first reads what was sent), then steps
// one frame for the delivery.
#include "net/ShellInput.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/net/BridgeFixture.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

using namespace std::chrono_literals;

// The first two tabs split the line and later ones belong to the argument, so "Take\ta\tb" gives
// "a\tb". A missing argument becomes an empty one and a carriage return at the end is cut off. A
// line without a tab, or with an empty object or method, gives no message.
TEST(ShellInputParse, SplitsObjectMethodAndArgument) {
  struct Case {
    std::string line;
    std::optional<ShellMessage> expected;
  };
  const Case cases[] = {
      {"Bridge\tCallLuaFunc\tNet|OnNotify|abc", ShellMessage{"Bridge", "CallLuaFunc", "Net|OnNotify|abc"}},
      {"Bridge\tPing", ShellMessage{"Bridge", "Ping", ""}},
      {"Bridge\tPing\t", ShellMessage{"Bridge", "Ping", ""}},
      {"Bridge\tTake\ta\tb", ShellMessage{"Bridge", "Take", "a\tb"}},
      {"Bridge\tTake\tx\r", ShellMessage{"Bridge", "Take", "x"}},
      {"", std::nullopt},
      {"Bridge", std::nullopt},
      {"\tPing\tx", std::nullopt},
      {"Bridge\t\tx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ShellInput::Parse(c.line), c.expected);
  }
}

// Builds on the bridge fixture's scene object "Bridge" and its receiver, which records what it is
// sent. Readers only queue messages, so each test steps one engine frame before looking at the
// receiver.
class ShellInputTest : public BridgeTest {
 protected:
  // A reader logs its end after it has read its input, so once `count` such lines are there, the
  // messages of those inputs wait for the next frame. The limit is ten seconds.
  bool WaitForEnds(int count) { return log.WaitFor("end of input", count, 10s); }
  // Expects a single write to take the whole text. The descriptors are blocking, so a write to a
  // full pipe waits until the reader has made room.
  static void WriteAll(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Standard input as a pipe: a reader started on its read end, the write end for the test.
  // Whatever end is still open is closed once the reader has stopped.
  struct PipedInput {
    PipedInput() {
      // Throws because googletest's ASSERT macros cannot be used in a constructor.
      if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
      input.StartDescriptor(fds[0], "stdin");
    }
    ~PipedInput() {
      // The reader must have stopped before its descriptor is closed; otherwise the number could
      // be given to another file while the thread still reads from it. The read end stays the
      // test's to close.
      input.Stop();
      CloseWriteEnd();
      close(fds[0]);
    }
    void Write(const std::string& text) { WriteAll(fds[1], text); }
    void CloseWriteEnd() {
      // Leaves -1 behind, so the destructor does not close the end a second time after a test has
      // done so.
      if (fds[1] >= 0) close(std::exchange(fds[1], -1));
    }
    int fds[2] = {-1, -1};
    ShellInput input;
  };
  // Returns a connected descriptor that the caller closes, or -1 when the connection fails.
  static int Connect(const std::filesystem::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. The address was zeroed, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
};

TEST_F(ShellInputTest, DeliveryReachesEveryComponentOfTheNamedObjectAndReportsMisses) {
  // A second receiver on the same object: one message must reach both.
  auto* other = bridgeObject->AddComponent<ShellReceiver>();
  ShellInput::Deliver({"Bridge", "Take", "both"});
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:both"}));
  EXPECT_EQ(other->got, (std::vector<std::string>{"Take:both"}));

  struct Miss {
    ShellMessage message;
    std::string logged;
  };
  // The first two find no object or no method. The third reaches a method that refuses, and its
  // message becomes an error line without an exception leaving Deliver.
  const Miss misses[] = {
      {{"Nobody", "Take", "x"}, "shell message Take to \"Nobody\": no scene object of that name"},
      {{"Bridge", "Vanish", "x"}, "shell message Vanish to \"Bridge\": no component there has that method"},
      {{"Bridge", "Fail", "now"}, "receiver refused now"},
  };
  for (const auto& miss : misses) {
    SCOPED_TRACE(miss.logged);
    log.Clear();
    EXPECT_NO_THROW(ShellInput::Deliver(miss.message));
    EXPECT_TRUE(Logged(ErrorLines(), miss.logged));
  }
  // Still the one message from the start; none of the misses was recorded.
  EXPECT_EQ(receiver->got.size(), 1u);
}

TEST_F(ShellInputTest, TheEndOfStandardInputEndsOnlyItsReading) {
  Run("Net = { OnNotify = function(text) notified = text end }");
  PipedInput piped;
  // Two messages for the receiver, one for Lua and one malformed line between them that must not
  // stop the rest. The last has no newline and counts all the same, as the input ends there.
  piped.Write("Bridge\tTake\tfirst\nnot a message\nBridge\tCallLuaFunc\tNet|OnNotify|second\nBridge\tTake\tlast");
  piped.CloseWriteEnd();
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_TRUE(receiver->got.empty());  // delivered on the main thread, at the next frame
  engine::Engine::Instance().Step();
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:first", "Take:last"}));
  EXPECT_EQ(LuaText("notified"), "second");
  EXPECT_TRUE(Logged(ErrorLines(), "not OBJECT<TAB>METHOD<TAB>ARGUMENT, ignored: not a message"));
  EXPECT_TRUE(Logged(InfoLines(), "shell input (stdin): end of input; the client keeps running"));
  // A few more frames, in case the end of the input asked the client to quit later on.
  for (int i = 0; i < 3; ++i) engine::Engine::Instance().Step();
  EXPECT_FALSE(engine::Engine::Instance().QuitRequested());
}

TEST_F(ShellInputTest, AnOverlongLineIsDroppedAndTheNextOneStillCounts) {
  PipedInput piped;
  // The text can be more than the pipe holds, so the write may block until the reader catches up.
  // On its own thread it leaves the test free to wait with a time limit.
  std::thread writer([&] {
    // "Bridge\tTake\t" adds 12 bytes to the 65536 of the argument, so the line is over the limit
    // by its prefix. The short line after it shows that reading resumes at the next newline.
    piped.Write("Bridge\tTake\t" + std::string(ShellInput::MaxLineBytes, 'x') + "\nBridge\tTake\tafter\n");
    piped.CloseWriteEnd();
  });
  ASSERT_TRUE(WaitForEnds(1));
  writer.join();
  engine::Engine::Instance().Step();
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:after"}));
  EXPECT_TRUE(Logged(ErrorLines(), "a line longer than 65536 bytes was dropped"));
}

TEST_F(ShellInputTest, StopReadsWhatWasAlreadySent) {
  PipedInput piped;
  piped.Write("Bridge\tTake\tbefore stop\n");
  // The write end is still open, so the reader ends because of Stop and not because the input did.
  // What the pipe held is queued by the time Stop returns.
  piped.input.Stop();
  engine::Engine::Instance().Step();
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:before stop"}));
}

TEST_F(ShellInputTest, TheSocketIsPrivateTakesSeveralClientsAndIsRemovedAtTheEnd) {
  skiff::test::TempDir dir("skiff-shell");
  const auto path = dir.path() / "shell.sock";
  ShellInput input;
  input.StartSocket(path);

  struct stat made {};
  // lstat does not follow a symbolic link, so the entry itself has to be the socket.
  ASSERT_EQ(lstat(path.c_str(), &made), 0);
  EXPECT_TRUE(S_ISSOCK(made.st_mode));
  // The mask removes the file type bits. What remains is read and write for the owner and nothing
  // for others.
  EXPECT_EQ(made.st_mode & 0777, 0600u);

  // Both are connected before either sends, so the input has to serve two clients at once.
  int first = Connect(path);
  int second = Connect(path);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  WriteAll(first, "Bridge\tTake\tone\n");
  close(first);
  ASSERT_TRUE(WaitForEnds(1));  // the end of one client ends only that client
  WriteAll(second, "Bridge\tTake\ttwo\nBridge\tPing\n");
  // The second client is still connected: Stop reads what it sent, then ends it and removes the
  // socket file.
  input.Stop();
  close(second);
  engine::Engine::Instance().Step();
  // The order is certain because the second client wrote after the first one's end had been
  // logged.
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:one", "Take:two", "Ping"}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(engine::Engine::Instance().QuitRequested());
}

TEST_F(ShellInputTest, AnExistingPathIsRefusedAndLeftAsItWas) {
  skiff::test::TempDir dir("skiff-shell");
  const auto file = dir.path() / "taken";
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // refusals are tried.
  std::ofstream(file) << "keep me";
  const auto live = dir.path() / "live.sock";
  ShellInput owner;
  // A socket in use is the second kind of existing path. It must keep working after another input
  // was refused there.
  owner.StartSocket(live);

  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  // The 200-letter name does not fit a Unix socket address, which has 108 bytes for the path on
  // Linux. The last path passes the earlier checks and fails in bind, as its folder does not
  // exist.
  const Case cases[] = {
      {file, "shell socket path exists, refused: " + file.string()},
      {live, "shell socket path exists, refused: " + live.string()},
      {dir.path() / std::string(200, 'n'), "shell socket path is empty or too long"},
      {dir.path() / "missing" / "x.sock", "cannot bind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    ShellInput input;
    try {
      input.StartSocket(c.path);
      // Reached if StartSocket returned without throwing; it ends the test.
      FAIL() << "not refused";
    } catch (const ShellInputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Reads the whole file back to show that the refusal neither replaced nor emptied it.
  std::ifstream in(file);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep me");

  int client = Connect(live);  // the refused second listener took nothing from the first
  ASSERT_GE(client, 0);
  WriteAll(client, "Bridge\tTake\tstill here\n");
  owner.Stop();
  close(client);
  engine::Engine::Instance().Step();
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Take:still here"}));
}

}  // namespace
}  // namespace skiff::test
