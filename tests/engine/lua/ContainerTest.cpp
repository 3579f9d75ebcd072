// Host lists, queues and dictionaries as Lua objects; tables where copies are wanted.
#include <deque>
#include <map>
#include <unordered_map>

#include "LuaFixture.h"

namespace skiff::test {
using namespace skiff::engine;
using namespace skiff::engine::lua;
namespace {

// Plain host object with public containers, so a test can fill a member from C++, run a chunk
// against it and compare the member afterwards.
struct Inbox {
  std::deque<std::string> queue;
  std::vector<int> numbers;
  std::map<std::string, int> scores;
  std::unordered_map<int, std::string> names;
  // Takes its vector by value, so a Lua table and a bound host list can both be converted into the
  // argument, and the sum leaves the source alone.
  static int Sum(std::vector<int> values) {
    int s = 0;
    for (int v : values) s += v;
    return s;
  }
  static std::vector<std::string> Split() { return {"a", "b", "c"}; }
};

class Containers : public LuaTest {
 protected:
  Inbox inbox;
  void SetUp() override {
    BindClass<Inbox>(lua, "Inbox")
        .Field("queue", &Inbox::queue)
        .Field("numbers", &Inbox::numbers)
        .Field("scores", &Inbox::scores)
        .Field("names", &Inbox::names)
        .Static("Sum", &Inbox::Sum)
        .Static("Split", &Inbox::Split);
    // Passed by address, so what a script does through `inbox` shows up in the C++ assertions on
    // the fixture's own member.
    lua.SetGlobal("inbox", &inbox);
  }
};

TEST_F(Containers, ListMembersWorkOnTheHostList) {
  inbox.numbers = {10, 20};
  // From {10, 20}: Add gives {10, 20, 30}, Insert at 0 gives {5, 10, 20, 30}, n[1] = 11 replaces
  // the 10, and Remove(20) leaves {5, 11, 30}. Remove takes a value, not an index, and reports
  // whether it found one, so 99 gives false.
  Run("local n = inbox.numbers; n:Add(30); n:Insert(0, 5); n[1] = 11; removed = n:Remove(20); missing = n:Remove(99)");
  EXPECT_EQ(inbox.numbers, (std::vector<int>{5, 11, 30}));
  EXPECT_TRUE(Eval("removed").As<bool>());
  EXPECT_FALSE(Eval("missing").As<bool>());
  EXPECT_EQ(Eval("inbox.numbers.Count").As<int>(), 3);
  EXPECT_EQ(Eval("#inbox.numbers").As<int>(), 3);
  EXPECT_EQ(Eval("inbox.numbers[0]").As<int>(), 5);
  EXPECT_EQ(Eval("inbox.numbers:IndexOf(30)").As<int>(), 2);
  EXPECT_TRUE(Eval("inbox.numbers:Contains(11)").As<bool>());
  EXPECT_EQ(Eval("(function() local s = '' for i, v in pairs(inbox.numbers) do s = s .. i .. '=' .. v .. ' ' end "
                 "return s end)()")
                .As<std::string>(),
            "0=5 1=11 2=30 ");
  // An index equal to Count is the first one past the end. Reading it raises an error instead of
  // giving nil as a Lua table would.
  std::string error = ErrorOf("return inbox.numbers[3]");
  EXPECT_NE(error.find("index 3 is out of range (Count 3)"), std::string::npos) << error;
  EXPECT_NE(ErrorOf("inbox.numbers:RemoveAt(-1)").find("out of range"), std::string::npos);
}

TEST_F(Containers, TablesConvertWhereACopyIsWanted) {
  EXPECT_EQ(Eval("Inbox.Sum({1, 2, 3})").As<int>(), 6);
  inbox.numbers = {4, 5};
  EXPECT_EQ(Eval("Inbox.Sum(inbox.numbers)").As<int>(), 9);
  // The element number in the message counts from 1, as the table does, so 'x' is element 2.
  EXPECT_NE(ErrorOf("Inbox.Sum({1, 'x'})").find("element 2: integer expected, got string"), std::string::npos);
  // A list returned by value is Lua's own copy.
  EXPECT_EQ(Eval("Inbox.Split()[2]").As<std::string>(), "c");
  // ToTable gives a real Lua table, which starts at 1, while the list indexed above starts at 0.
  EXPECT_EQ(Eval("Inbox.Split():ToTable()[1]").As<std::string>(), "a");
}

TEST_F(Containers, QueueDequeuesInOrder) {
  inbox.queue = {"first", "second"};
  Run("q = inbox.queue; q:Enqueue('third'); a = q:Dequeue(); b = q:Peek()");
  EXPECT_EQ(Eval("a").As<std::string>(), "first");
  EXPECT_EQ(Eval("b").As<std::string>(), "second");
  EXPECT_EQ(inbox.queue, (std::deque<std::string>{"second", "third"}));
  // q is a global left by the earlier chunk and still refers to the host's deque, so the loop
  // empties inbox.queue itself.
  Run("while q.Count > 0 do q:Dequeue() end");
  EXPECT_TRUE(inbox.queue.empty());
  EXPECT_NE(ErrorOf("q:Dequeue()").find("the queue is empty"), std::string::npos);
}

TEST_F(Containers, DictionaryMembers) {
  inbox.scores = {{"ann", 3}};
  inbox.names = {{1, "one"}};
  // 'ann' is looked up before it is removed, so value is 3, and removed before the loop, so total
  // is 5 + 7 = 12.
  Run(R"(
    local s = inbox.scores
    s:Add('bob', 5)
    s['cy'] = 7
    has = s:ContainsKey('bob')
    ok, value = s:TryGetValue('ann')
    nok, none = s:TryGetValue('zed')
    gone = s:Remove('ann')
    byKey = inbox.names[1]
    absent = inbox.names[2]
    total = 0
    for k, v in pairs(s) do total = total + v end
  )");
  EXPECT_EQ(inbox.scores, (std::map<std::string, int>{{"bob", 5}, {"cy", 7}}));
  EXPECT_TRUE(Eval("has").As<bool>());
  EXPECT_TRUE(Eval("ok").As<bool>());
  EXPECT_EQ(Eval("value").As<int>(), 3);
  EXPECT_FALSE(Eval("nok").As<bool>());
  EXPECT_TRUE(Eval("none").isNil());
  EXPECT_TRUE(Eval("gone").As<bool>());
  EXPECT_EQ(Eval("byKey").As<std::string>(), "one");
  EXPECT_TRUE(Eval("absent").isNil());
  EXPECT_EQ(Eval("total").As<int>(), 12);
  EXPECT_EQ(Eval("inbox.scores.Count").As<int>(), 2);
  // The host member is a std::map, whose keys are sorted, so "bob" comes before "cy".
  EXPECT_EQ(Eval("inbox.scores.Keys[0]").As<std::string>(), "bob");
  // Add refuses a key that is present and leaves its value at 5, whereas s['cy'] = 7 above simply
  // assigns.
  EXPECT_NE(ErrorOf("inbox.scores:Add('bob', 1)").find("same key already exists"), std::string::npos);
  EXPECT_EQ(inbox.scores["bob"], 5);
}

TEST_F(Containers, ByteArraysAreLuaStrings) {
  BindClass<Inbox>(lua, "Inbox").Static("Reverse", [](Bytes b) { return Bytes(b.rbegin(), b.rend()); });
  // The length 4 is spelled out because a std::string built from the bare literal would stop at
  // the zero byte after "c".
  EXPECT_EQ(Eval("Inbox.Reverse('ab\\0c')").As<std::string>(), std::string("c\0ba", 4));
  EXPECT_EQ(Eval("#Inbox.Reverse('')").As<int>(), 0);
}

}  // namespace
}  // namespace skiff::test
