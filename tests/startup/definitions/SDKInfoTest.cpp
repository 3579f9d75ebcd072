// SDKInfo on a scene object: the information block with its log lines, duplicates, the
// derived values (version, inset width, sign) and the static accessors without an instance.
#include "startup/definitions/SDKInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "startup/definitions/Components.h"
#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// SDKInfo is exercised as a component on a live scene object: a text block fills its dictionary,
// and values such as the version and the inset width are derived from it on request. Derived
// values are cached on first use, so the order of SetInfo, the first read and the engine's first
// frame decides what a test sees. The version cache is static and outlives the component, which is
// why it is reset on both sides of each test.
class SDKInfoTest : public test::EngineTest {
 protected:
  // RuntimeDebug switched on, so its lines reach the engine log too.
  void SetUp() override {
    RuntimeDebug::IsEnable = true;
    EngineTest::SetUp();
    SDKInfo::ResetVersionForTests();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SDKInfo::ResetVersionForTests();
    RuntimeDebug::IsEnable = false;
  }

  // The component belongs to its scene object, so tests do not delete the returned pointer.
  static SDKInfo* MakeInfo() { return engine::SceneObject::Create("SDK")->AddComponent<SDKInfo>(); }
};

TEST_F(SDKInfoTest, BlockEntriesLaterDuplicateWins) {
  SDKInfo* info = MakeInfo();
  info->SetInfo(R"([{"token":"HotFixUrl","content":"http://127.0.0.1:8080/cdn"},)"
                R"({"token":"Channel","content":"a"},{"Token":"Channel","Content":"b"}])");
  EXPECT_EQ(info->GetInfo("Channel"), "b");
  // Three entries but two keys: the second Channel overwrites the first, while both are logged.
  EXPECT_EQ(info->SdkParameterDict.size(), 2u);
  EXPECT_EQ(SDKInfo::HotFixUrl(), "http://127.0.0.1:8080/cdn");
  EXPECT_TRUE(log.Contains("Token:Channel Content:a"));
  EXPECT_TRUE(log.Contains("Token:Channel Content:b"));
  EXPECT_EQ(info->GetInfo("absent"), "");
}

struct EmptyBlock {
  const char* text;
  const char* message;  // "" when nothing is logged
};

class SDKInfoEmptyBlock : public SDKInfoTest, public ::testing::WithParamInterface<EmptyBlock> {};

TEST_P(SDKInfoEmptyBlock, StoresNothing) {
  SDKInfo* info = MakeInfo();
  // An entry from before shows that an empty block neither adds to the dictionary nor clears it.
  info->SdkParameterDict["pre"] = "filled";
  log.Clear();
  info->SetInfo(GetParam().text);
  EXPECT_EQ(info->SdkParameterDict.size(), 1u);
  if (*GetParam().message != '\0') {
    EXPECT_TRUE(log.Contains(GetParam().message));
  } else {
    EXPECT_TRUE(log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SDKInfoEmptyBlock,
                         ::testing::Values(EmptyBlock{"", ""}, EmptyBlock{"[]", "SDKContentList Count is 0"},
                                           EmptyBlock{"null", "SDKContentList is null"}));

TEST_F(SDKInfoTest, InvalidBlockThrowsAndStoresNothing) {
  SDKInfo* info = MakeInfo();
  // The first entry is complete and only the array is broken off. The dictionary still has to stay
  // empty, so the block must be parsed as a whole before anything is stored.
  EXPECT_THROW(info->SetInfo(R"([{"token":"a","content":"1"},)"), SDKContentFormatError);
  EXPECT_THROW(info->SetInfo(R"({"token":"a","content":"1"})"), SDKContentFormatError);
  EXPECT_TRUE(info->SdkParameterDict.empty());
}

// The static accessors have to cope with a null Instance(): texts come back empty and the version
// falls back to 1.0.0.0.
TEST_F(SDKInfoTest, StaticAccessorsWithoutAnInstance) {
  EXPECT_EQ(SDKInfo::Instance(), nullptr);
  EXPECT_EQ(SDKInfo::HotFixUrl(), "");
  EXPECT_EQ(SDKInfo::HF_Debug(), "");
  EXPECT_EQ(SDKInfo::HF_Release(), "");
  EXPECT_EQ(SDKInfo::Version(), skiff::Version(1, 0, 0, 0));
}

struct VersionCase {
  const char* block;  // the "Version" entry, or nullptr for none
  skiff::Version expected;
};

class SDKInfoVersion : public SDKInfoTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(SDKInfoVersion, ParsedOnceAndCached) {
  SDKInfo* info = MakeInfo();
  // Has to come before the first Version() call, which fixes the value for good; the later "9.9"
  // is ignored.
  if (GetParam().block != nullptr) info->SetInfo("Version", GetParam().block);
  EXPECT_EQ(SDKInfo::Version(), GetParam().expected);
  EXPECT_TRUE(log.Contains("SDKInfo.Version："));
  info->SetInfo("Version", "9.9");
  EXPECT_EQ(SDKInfo::Version(), GetParam().expected);
}

// Text that cannot be parsed and a missing entry both fall back to 1.0.0.0.
INSTANTIATE_TEST_SUITE_P(Cases, SDKInfoVersion,
                         ::testing::Values(VersionCase{"2.3", skiff::Version(2, 3)},
                                           VersionCase{"3.4.5.6", skiff::Version(3, 4, 5, 6)},
                                           VersionCase{"abc", skiff::Version(1, 0, 0, 0)},
                                           VersionCase{nullptr, skiff::Version(1, 0, 0, 0)}));

TEST_F(SDKInfoTest, InsetWidthFirstLookupIsCached) {
  struct Case {
    const char* value;  // nullptr: no entry
    bool started;       // the component has had its first frame
    int expected;
  };
  // A readable entry wins whether or not the first frame has passed. Without one the width is 0
  // before that frame and 50 after it, and "wide", not being a number, counts as no entry.
  for (const Case& c : {Case{"80", true, 80}, Case{"80", false, 80}, Case{nullptr, true, 50}, Case{nullptr, false, 0},
                        Case{"wide", true, 50}}) {
    SCOPED_TRACE(c.value == nullptr ? "none" : c.value);
    // The width is cached, so each case needs a fresh engine and component.
    engine::Engine::Instance().Reset();
    SDKInfo* info = MakeInfo();
    if (c.value != nullptr) info->SetInfo("InsetWidth", c.value);
    if (c.started) engine::Engine::Instance().Step();
    EXPECT_EQ(info->GetInsetWidth(), c.expected);
    info->SetInfo("InsetWidth", "120");
    engine::Engine::Instance().Step();  // Start, if not yet, keeps a width read from the block
    // Only the "80" cases are checked again: the width stays 80 although the entry now says 120.
    if (c.value != nullptr && std::string(c.value) == "80") {
      EXPECT_EQ(info->GetInsetWidth(), 80);
    }
  }
}

TEST_F(SDKInfoTest, SignIsTheDigestOfEmptyText) { EXPECT_EQ(MakeInfo()->Sign(), "d41d8cd98f00b204e9800998ecf8427e"); }

TEST_F(SDKInfoTest, RegisteredForSceneFiles) {
  RegisterDefinitionComponents();
  RegisterDefinitionComponents();  // repeat is harmless
  // Adding by name goes through the registry, the way a scene file does it.
  engine::Component* component = engine::SceneObject::Create("SDK")->AddComponent("SDKInfo");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->TypeName(), "SDKInfo");
  EXPECT_EQ(SDKInfo::Instance(), component);
}

}  // namespace
}  // namespace skiff::test
