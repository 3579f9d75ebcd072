// The plain-object pool: one stack per class, emptied stacks leave the map, a refusing OnCreate,
// pushes under a base class, and bundle infos keeping their count across a trip through the pool.
#include <gtest/gtest.h>

#include "assets/AssetBundleInfo.h"
#include "assets/NativeObjectPool.h"

namespace skiff::test {
namespace {

struct Calls {
  static inline std::vector<std::string> log;
};

class Counted : public IRecycle {
 public:
  Counted() = default;
  explicit Counted(const ObjectArgs& args) : madeWithArgs(!args.empty()) {}
  bool madeWithArgs = false;
  bool accept = true;
  void OnRefresh(const ObjectArgs&) override { Calls::log.push_back("refresh"); }
  bool OnCreate() override {
    Calls::log.push_back("create");
    return accept;
  }
  void OnDispose() override { Calls::log.push_back("dispose"); }
};
class Derived : public Counted {
 public:
  using Counted::Counted;
};

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeObjectPool::clearAll();
    Calls::log.clear();
  }
};

TEST_F(Pool, PoppingTheLastIdleObjectRemovesTheStack) {
  auto info = std::make_shared<AssetBundleInfo>();
  info->refCount = 3;
  NativeObjectPool::push<AssetBundleInfo>(info);
  EXPECT_EQ(NativeObjectPool::IdleCount<AssetBundleInfo>(), 1u);
  auto again = NativeObjectPool::pop<AssetBundleInfo>();
  EXPECT_EQ(again, info);
  EXPECT_EQ(again->refCount, 3);  // a reused info keeps its count
  EXPECT_FALSE(NativeObjectPool::ObjectPoolMap().contains(NativeObjectPool::Key<AssetBundleInfo>()));
  EXPECT_NE(NativeObjectPool::pop<AssetBundleInfo>(), info);  // a new one
}

TEST_F(Pool, APushUnderTheBaseIsNotHandedOutAsTheDerivedClass) {
  NativeObjectPool::push<Counted>(std::make_shared<Derived>());
  auto popped = NativeObjectPool::pop<Derived>();
  EXPECT_EQ(NativeObjectPool::IdleCount<Counted>(), 1u);
  EXPECT_FALSE(popped->madeWithArgs);
  // The untyped push files it under its run-time class.
  NativeObjectPool::push(std::shared_ptr<IRecycle>(std::make_shared<Derived>()));
  EXPECT_EQ(NativeObjectPool::IdleCount<Derived>(), 1u);
}

TEST_F(Pool, PopWithCallbackHonoursARefusingOnCreate) {
  int called = 0;
  auto callback = Callback<std::shared_ptr<Counted>>::FromFunction([&](std::shared_ptr<Counted>) { ++called; });
  auto refusing = std::make_shared<Counted>();
  refusing->accept = false;
  NativeObjectPool::push<Counted>(refusing);
  Calls::log.clear();
  EXPECT_EQ(NativeObjectPool::pop<Counted>(callback, {1}), refusing);
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"refresh", "create"}));  // no dispose
  EXPECT_EQ(NativeObjectPool::IdleCount<Counted>(), 1u);
  EXPECT_EQ(called, 0);

  refusing->accept = true;
  EXPECT_EQ(NativeObjectPool::pop<Counted>(callback, {1}), refusing);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(NativeObjectPool::IdleCount<Counted>(), 0u);

  // A new object made with the arguments.
  auto made = NativeObjectPool::pop<Counted>(callback, {1});
  EXPECT_TRUE(made->madeWithArgs);
  EXPECT_EQ(called, 2);
}

TEST_F(Pool, UntypedPopAndClear) {
  EXPECT_FALSE(NativeObjectPool::clear<Counted>());
  NativeObjectPool::Initialize<Counted>(2);
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"dispose", "dispose"}));
  auto reused = NativeObjectPool::pop(typeid(Counted), {});
  ASSERT_TRUE(reused);
  EXPECT_EQ(Calls::log.back(), "create");
  EXPECT_TRUE(NativeObjectPool::clear<Counted>());
  EXPECT_EQ(NativeObjectPool::IdleCount<Counted>(), 0u);
  // A class the pool has met can be made by type.
  auto made = NativeObjectPool::pop(typeid(Counted), {7});
  ASSERT_TRUE(made);
  EXPECT_TRUE(std::static_pointer_cast<Counted>(made)->madeWithArgs);
  Entitiy entity;
  EXPECT_FALSE(entity.OnCreate());
}

}  // namespace
}  // namespace skiff::test
