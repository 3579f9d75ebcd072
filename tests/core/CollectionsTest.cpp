// The core collections' edge cases: growth, insertion past the end, stable sort, trimming,
// checked enumeration, dictionary views, the two-list dictionary and the array helpers, and
// every operation that takes another collection handed the collection itself (or a part of it).
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/BetterList.h"
#include "core/DictionaryView.h"
#include "core/LinqS.h"
#include "core/ListValueView.h"
#include "core/ListView.h"
#include "core/ReadonlyContext.h"
#include "core/SerializableDictionary.h"
#include "engine/Log.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

// Puts the core collection types through short call sequences and compares contents, capacities
// and errors with literal expectations. Steps within a test depend on their order, since an
// expectation describes the state left by the calls before it. BetterList exposes its raw buffer,
// whose length is the capacity rather than the element count, so this helper cuts it to the first
// size elements; comparing the buffer itself would take in spare slots. The aliasing table at the
// end wraps each case in a closure returning plain strings, so one loop can check different
// containers.
std::vector<int> Items(const BetterList<int>& list) {
  return std::vector<int>(list.buffer.begin(), list.buffer.begin() + list.size);
}

TEST(BetterList, GrowsFromNoBufferToEightThenDoubles) {
  BetterList<int> list;
  EXPECT_FALSE(list.HasBuffer());
  list.Add(1);
  EXPECT_EQ(list.buffer.size(), 8u);
  // Seven more adds bring the size to 8, exactly the capacity, so no growth is due yet. The ninth
  // element is the first to find no free slot and takes the buffer from 8 to 16.
  for (int i = 2; i <= 8; ++i) list.Add(i);
  EXPECT_EQ(list.buffer.size(), 8u);
  list.Add(9);
  EXPECT_EQ(list.buffer.size(), 16u);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BetterList, InsertRemoveAndStackOperations) {
  BetterList<int> list;
  for (int v : {1, 2, 3}) list.Add(v);
  list.Insert(5, 9);   // past the end: appended
  list.Insert(-1, 8);  // negative: appended
  // The two appends above left 1, 2, 3, 9, 8; this insert shifts all five up by one.
  list.Insert(0, 0);
  EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 2, 3, 9, 8}));
  EXPECT_TRUE(list.Remove(9));
  EXPECT_FALSE(list.Remove(42));
  list.RemoveAt(10);  // out of range: nothing
  list.RemoveAt(0);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 8}));
  // Before RemoveAt(0) the list was 0, 1, 2, 3, 8, so slot 4 held the 8 that has now moved down to
  // slot 3. A shift that did not clear the tail would leave a second 8 here.
  EXPECT_EQ(list.buffer[4], 0) << "freed slots are cleared";
  EXPECT_EQ(list.Pop(), 8);
  EXPECT_EQ(list.Peek(), 3);
  EXPECT_EQ(list.IndexOf(2), 1);
  EXPECT_EQ(list.IndexOf(8), -1) << "popped slots are not part of the list";
  list.Clear();
  // Clear keeps the buffer while Release drops it. On an empty list Pop and Peek give the default
  // value instead of throwing, so a caller cannot tell that 0 from a stored 0 without looking at
  // the size.
  EXPECT_TRUE(list.HasBuffer());
  EXPECT_EQ(list.Pop(), 0);
  EXPECT_EQ(list.Peek(), 0);
  list.Release();
  EXPECT_FALSE(list.HasBuffer());
}

TEST(BetterList, SortIsStable) {
  BetterList<std::pair<int, char>> list;
  for (auto p : {std::pair{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}, {2, 'f'}}) list.Add(p);
  // The comparator is three-way: negative, zero or positive. Equal keys must keep their insertion
  // order, so key 0 gives d, key 1 gives b then e, and key 2 gives a, c, f.
  list.Sort([](const auto& x, const auto& y) { return x.first - y.first; });
  std::string order;
  for (auto& p : list) order += p.second;
  EXPECT_EQ(order, "dbeacf");
}

TEST(BetterList, ToArrayTrimsAndHandsOutTheBuffer) {
  BetterList<int> empty;
  empty.Add(1);
  empty.Pop();
  // The add and pop leave a buffer with no elements in it. ToArray then returns null rather than a
  // pointer to an empty vector, so callers must check before they dereference.
  EXPECT_EQ(empty.ToArray(), nullptr);
  EXPECT_FALSE(empty.HasBuffer()) << "trimming an empty list drops its buffer";

  BetterList<int> list;
  for (int v : {4, 5, 6}) list.Add(v);
  // The result points at the list's own buffer, not at a copy, so it belongs to the list. Trimming
  // has cut the eight slots to three, which is why the whole vector can be compared without Items.
  std::vector<int>* array = list.ToArray();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array, &list.buffer);
  EXPECT_EQ(*array, (std::vector<int>{4, 5, 6}));
}

TEST(BetterList, AddRangeGrowsToExactlyWhatIsNeeded) {
  BetterList<int> list;
  const std::vector<int> three{1, 2, 3};
  list.AddRange(&three);
  EXPECT_EQ(list.buffer.size(), 3u);
  // The cast selects the pointer overload, for which null adds nothing. The capacity stays 3, and
  // the one element from the other list then makes it 3 + 1 = 4, not a doubled 6.
  list.AddRange(static_cast<const std::vector<int>*>(nullptr));
  BetterList<int> other;
  other.Add(7);
  list.AddRange(other);
  EXPECT_EQ(list.buffer.size(), 4u);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 7}));
}

TEST(BetterList, EnumerationReadsSizeAtEveryStep) {
  BetterList<int> list;
  for (int v : {1, 2, 3, 4}) list.Add(v);
  std::vector<int> seen;
  for (int v : list) {
    seen.push_back(v);
    // The removal at value 2 shrinks the size from 4 to 3 in mid-loop, so the walk stops after 3.
    // An end fixed when the loop began would go on to the vacated fourth slot.
    if (v == 2) list.RemoveAt(list.size - 1);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  BetterList<int> none;
  // This list never had a buffer, so its range must be empty without one; entering the body at all
  // fails the test.
  for (int v : none) ADD_FAILURE() << v;
}

TEST(ListView, TypedAccessOverUntypedStorage) {
  ListLinqView<std::string> view(std::vector<std::string>{"c", "a", "b"});
  view.Add("a");
  EXPECT_EQ(view.Count(), 4);
  EXPECT_EQ(view.IndexOf("a"), 1);
  EXPECT_EQ(view.LastIndexOf("a"), 3);
  view.AddRange(static_cast<const std::vector<std::string>*>(nullptr));
  view.Sort();
  EXPECT_EQ(view.ToArray(), (std::vector<std::string>{"a", "a", "b", "c"}));
  EXPECT_EQ(view.BinarySearch("b", [](const std::string& x, const std::string& y) { return x.compare(y); }), 2);
  // A miss returns the bitwise complement of the insertion index. In a, a, b, c the text "bb"
  // belongs at index 3, so the result is ~3 = -4: negative means not found, and applying ~ again
  // gives back 3.
  EXPECT_EQ(view.BinarySearch("bb", [](const std::string& x, const std::string& y) { return x.compare(y); }), ~3);
  view.Reverse();
  EXPECT_EQ(view[0], "c");
  // Start 2 plus count 3 reaches 5, past the four elements. The refused call must change nothing:
  // the later RemoveRange(1, 2) still finds c, b, a, a and leaves c, a.
  EXPECT_THROW(view.RemoveRange(2, 3), ArgumentException);
  EXPECT_THROW(view[4], ArgumentOutOfRangeException);
  view.RemoveRange(1, 2);
  EXPECT_EQ(view.ToArray(), (std::vector<std::string>{"c", "a"}));
}

TEST(ListValueView, EnumerationFailsAfterAChange) {
  ListValueView<int> list;
  list.Add(1);
  list.Add(2);
  auto e = list.GetEnumerator();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), 1);
  list.Add(3);
  // A try block is used because the message text is checked as well as the type. One old element
  // is still unread here, so the error comes from the change and not from reaching the end.
  try {
    e.MoveNext();
    FAIL() << "no error after a change";
  } catch (const InvalidOperationException& error) {
    EXPECT_STREQ(error.what(), "Collection was modified; enumeration operation may not execute.");
  }
  auto released = list.GetEnumerator();
  released.Dispose();
  EXPECT_THROW(released.MoveNext(), ObjectDisposedException);
  // Range-for uses the same checked enumeration. The list is 1, 2, 3, and removing the first
  // element makes the following advance throw instead of silently skipping one.
  EXPECT_THROW(
      {
        for (int v : list)
          if (v == 1) list.RemoveAt(0);
      },
      InvalidOperationException);
}

TEST(ListValueView, GrowthRangesAndErrors) {
  EXPECT_THROW(ListValueView<int>(-1), ArgumentOutOfRangeException);
  ListValueView<int> list;
  EXPECT_EQ(list.Capacity(), 0);
  list.Add(1);
  EXPECT_EQ(list.Capacity(), 4);
  for (int v = 2; v <= 5; ++v) list.Add(v);
  EXPECT_EQ(list.Capacity(), 8);
  // Five elements are stored, so a capacity of 3 would cut some off and is refused.
  EXPECT_THROW(list.SetCapacity(3), ArgumentOutOfRangeException);
  // The optional arguments are a start index and a count, and the result is an index into the
  // whole list. The value 4 sits at index 3: a search from 2 finds it, a count of 3 from 0 covers
  // only indexes 0 to 2, and a count of 3 from 3 would run past the end and throws.
  EXPECT_EQ(list.IndexOf(4, 2), 3);
  EXPECT_EQ(list.IndexOf(4, 0, 3), -1);
  EXPECT_THROW(list.IndexOf(4, 3, 3), ArgumentOutOfRangeException);
  EXPECT_THROW(list.RemoveRange(4, 2), ArgumentException);
  EXPECT_THROW(list.RemoveAt(5), ArgumentOutOfRangeException);
  EXPECT_THROW(list[5], ArgumentOutOfRangeException);
  list.RemoveRange(1, 2);
  std::vector<int> rest(list.begin(), list.end());
  EXPECT_EQ(rest, (std::vector<int>{1, 4, 5}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 8);
}

TEST(DictionaryViews, TypedOverUntyped) {
  DictionaryView<std::string, int> typed;
  DictionaryObjectView<std::string, int> untyped;
  // A generic lambda runs the same calls on both views, so they need only matching member names,
  // not a common base, and must agree on every result.
  auto exercise = [](auto& d) {
    d.Add("a", 1);
    d.Set("b", 2);
    d.Set("b", 3);
    EXPECT_THROW(d.Add("a", 9), ArgumentException);
    EXPECT_THROW(d["missing"], KeyNotFoundException);
    int value = -1;
    EXPECT_FALSE(d.TryGetValue("missing", value));
    // A failed lookup overwrites the output with the default value; the -1 set beforehand shows
    // that it was written.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(d.TryGetValue("b", value));
    EXPECT_EQ(value, 3);
    int sum = 0;
    for (auto [key, v] : d) sum += v + static_cast<int>(key.size());
    // The entries are a = 1 and b = 3, each with a one-letter key: (1 + 1) + (3 + 1) = 6. Had the
    // refused Add stored its 9, the sum would be 14.
    EXPECT_EQ(sum, 6);
    EXPECT_TRUE(d.Remove("a"));
    EXPECT_FALSE(d.ContainsKey("a"));
    EXPECT_EQ(d.Count(), 1);
  };
  exercise(typed);
  exercise(untyped);
  EXPECT_EQ(typed.Keys(), (std::vector<std::string>{"b"}));
}

TEST(ReadonlyContext, ShowsTheListItWasMadeFrom) {
  std::vector<int> source{1, 2};
  ReadonlyContext<int> view(source);
  // Growing the vector may move its storage, so the view has to go through the vector itself and
  // not through a data pointer or length saved when it was made.
  source.push_back(3);
  EXPECT_EQ(view.Count(), 3);
  EXPECT_EQ(std::vector<int>(view.begin(), view.end()), source);
  EXPECT_EQ(ReadonlyContext<int>().Count(), 0);
}

TEST(SerializableDictionary, ListsFeedTheMapAtDeserialisation) {
  LogCapture log;
  SerializableDictionary<std::string, int> dict;
  EXPECT_TRUE(dict.AddNode("a", 1));
  EXPECT_FALSE(dict.AddNode("a", 2)) << "a listed key is refused";
  EXPECT_TRUE(dict.empty()) << "the map changes only at deserialisation";
  dict.keys().push_back("a");  // a repeat as a hand-edited file may hold
  dict.values().push_back(5);
  dict.keys().push_back("only-key");  // no value: beyond the shorter list
  // The keys are now a, a, only-key and the values 1, 5. Pairing by position gives (a, 1) and (a,
  // 5); the second is dropped with one logged error, and only-key has no partner.
  dict.OnAfterDeserialize();
  const auto errors = log.LinesOf(engine::LogLevel::Error);
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_EQ(dict.at("a"), 1) << "the first of a repeated key is kept";
  EXPECT_EQ(errors, (std::vector<std::string>{"重复的Key"}));
  dict.ClearNode();
  EXPECT_TRUE(dict.empty());
  EXPECT_TRUE(dict.keys().empty());
}

TEST(LinqS, ArrayHelpers) {
  const std::vector<std::string> words{"a", "bb", "c"};
  EXPECT_FALSE(LinqS::ToStringList(nullptr).has_value());
  EXPECT_EQ(*LinqS::ToStringList(&words), words);
  EXPECT_EQ(LinqS::Skip(words, 2), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(LinqS::Skip(words, 5).empty());
  // Take returns as many slots as were asked for, padding with empty optionals, whereas Skip past
  // the end returns an empty result.
  const auto taken = LinqS::Take(words, 4);
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(*taken[2], "c");
  EXPECT_FALSE(taken[3].has_value()) << "slots beyond the source stay null";
  EXPECT_EQ(LinqS::Where(words, [](const std::string& s) { return s.size() == 1; }),
            (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(LinqS::Contains(&words, "bb"));
  EXPECT_FALSE(LinqS::Contains(nullptr, "bb"));
  ListView<int> view(std::vector<int>{3, 4});
  EXPECT_EQ(*LinqS::ToArray(&view), (std::vector<int>{3, 4}));
  EXPECT_FALSE(LinqS::ToArray<int>(nullptr).has_value());
}

// Long enough to live on the heap, so a read of a freed slot is a read of freed memory.
std::string Long(const char* tag) { return std::string(tag) + " ........................"; }

std::vector<std::string> Words(const std::vector<std::string>& tags) {
  std::vector<std::string> words;
  for (const auto& t : tags) words.push_back(Long(t.c_str()));
  return words;
}

template <class List>
std::vector<std::string> Elements(const List& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(CollectionAliasing, AnOperationHandedItsOwnCollectionSeesItAsItWasAtTheCall) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> run;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"BetterList.AddRange(itself) with a full buffer",
       [] {
         BetterList<std::string> list;
         const auto three = Words({"a", "b", "c"});
         list.AddRange(&three);  // exactly three slots: the self-append must grow
         list.AddRange(list);
         return std::vector<std::string>(list.buffer.begin(), list.buffer.begin() + list.size);
       },
       Words({"a", "b", "c", "a", "b", "c"})},
      {"BetterList.AddRange(itself) with room to spare",
       [] {
         BetterList<std::string> list;
         list.Add(Long("a"));
         list.Add(Long("b"));
         // Two of eight slots are used, so nothing is reallocated. The hazard is the count: a walk
         // bounded by the live size would keep feeding on the elements it had just appended.
         list.AddRange(list);
         return std::vector<std::string>(list.buffer.begin(), list.buffer.begin() + list.size);
       },
       Words({"a", "b", "a", "b"})},
      {"BetterList.AddRange(its own ToArray())",
       [] {
         BetterList<std::string> list;
         for (const char* t : {"a", "b", "c"}) list.Add(Long(t));
         // ToArray trims the buffer to three slots and returns its address, so the call must grow
         // the very vector it reads from.
         list.AddRange(list.ToArray());
         return std::vector<std::string>(list.buffer.begin(), list.buffer.begin() + list.size);
       },
       Words({"a", "b", "c", "a", "b", "c"})},
      {"BetterList.AddRange(a span of its own buffer)",
       [] {
         BetterList<std::string> list;
         const auto three = Words({"a", "b", "c"});
         list.AddRange(&three);
         // The span covers b and c inside a full buffer. Growth to five slots replaces the storage
         // it points into, so those strings must be kept until they have been copied.
         list.AddRange(std::span<const std::string>(list.buffer.data() + 1, 2));
         return std::vector<std::string>(list.buffer.begin(), list.buffer.begin() + list.size);
       },
       Words({"a", "b", "c", "b", "c"})},
      {"ListView.AddRange(itself)",
       [] {
         ListView<std::string> view(Words({"a", "b", "c"}));
         view.AddRange(view);
         return Elements(view);
       },
       Words({"a", "b", "c", "a", "b", "c"})},
      {"ListLinqView.AddRange(itself)",
       [] {
         ListLinqView<std::string> view(Words({"a", "b"}));
         view.AddRange(view);
         return view.ToArray();
       },
       Words({"a", "b", "a", "b"})},
      {"SerializableDictionary.AddNode(new key, one of its own keys as the value)",
       [] {
         SerializableDictionary<std::string, std::string> dict;
         dict.AddNode(Long("k1"), Long("v1"));
         dict.AddNode(Long("k2"), dict.keys()[0]);  // the key list grows before the value is read
         // Joining keys and values into one vector lets a single comparison check both lists: k1,
         // k2, then v1, k1.
         auto both = dict.keys();
         both.insert(both.end(), dict.values().begin(), dict.values().end());
         return both;
       },
       Words({"k1", "k2", "v1", "k1"})},
      {"SerializableDictionary.AddNode(one of its own values as the key, value)",
       [] {
         SerializableDictionary<std::string, std::string> dict;
         dict.AddNode(Long("k1"), Long("v1"));
         // The key argument refers into the value list, which this same call extends; both lists
         // must end up with intact text.
         dict.AddNode(dict.values()[0], Long("v2"));
         auto both = dict.keys();
         both.insert(both.end(), dict.values().begin(), dict.values().end());
         return both;
       },
       Words({"k1", "v1", "v1", "v2"})},
      {"LinqS.Where(array, a predicate that appends to that array)",
       [] {
         auto words = Words({"a", "b"});
         return LinqS::Where(words, [&words](const std::string& s) {
           words.push_back(s);  // grows the array under the walk
           return true;
         });
       },
       Words({"a", "b"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

}  // namespace
}  // namespace skiff::test
