// The name tree: children told apart by name hash, pre-order search, roots, removal.
#include "util/TreeNode.h"

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "tests/support/EngineTest.h"
#include "util/RuntimeDebug.h"

namespace skiff::test {
namespace {

// The tests build small trees by name and look nodes up through plain pointers and shared handles.
// Lookups give null for a name or index that is not there, and a plain pointer is good just as
// long as something owns its node. RuntimeDebug's state is static, so each test begins with a
// reset console and with output enabled, and the engine log can then be checked for messages.
class TreeNodeTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RuntimeDebug::ResetConsole();
    RuntimeDebug::IsEnable = true;
  }
  void TearDown() override {
    RuntimeDebug::ResetConsole();
    EngineTest::TearDown();
  }
};

TEST_F(TreeNodeTest, DuplicateNameIsRefusedWithItsMessage) {
  TreeNode root;
  int added = 0;
  // Runs when a child is really added, so it tells an accepted name from a refused one: two calls,
  // one count.
  const Action count = Action::FromFunction([&] { ++added; });
  root.AddChild("a", 1, count);
  root.AddChild("a", 2, count);
  EXPECT_EQ(added, 1);
  ASSERT_EQ(root.Children().size(), 1u);
  // The first child keeps its data; the refused call does not overwrite it with 2.
  EXPECT_EQ(std::any_cast<int>(root.Children()[0]->Data), 1);
  // The text is compared exactly, with its full-width colon.
  EXPECT_EQ(log.LinesOf(engine::LogLevel::Error), (std::vector<std::string>{"Tree Node：a is already exit!"}));
}

TEST_F(TreeNodeTest, SearchIsDepthFirstPreOrder) {
  TreeNode root;
  root.AddChild("a", std::string("first a"));
  root.AddChild("b", 0);
  // The tree is now root, a, x, b and a second "a" under b, in pre-order. The differing data tell
  // which "a" a search has found.
  root.GetChild("a")->AddChild("x", std::string("x under a"));
  root.GetChild("b")->AddChild("a", std::string("a under b"));
  EXPECT_EQ(std::any_cast<std::string>(root.GetNode("a")->Data), "first a");
  EXPECT_EQ(std::any_cast<std::string>(root.GetNode("x")->Data), "x under a");
  EXPECT_EQ(root.GetNode("missing"), nullptr);
  EXPECT_EQ(root.GetChild("x"), nullptr) << "children only";
  EXPECT_EQ(root.GetChildWithIndex(1)->Name(), "b");
  EXPECT_EQ(root.GetChildWithIndex(2), nullptr) << "index == count";
  EXPECT_EQ(root.GetChildWithIndex(-1), nullptr);
}

TEST_F(TreeNodeTest, RootsAndRemoval) {
  TreeNode root;
  EXPECT_EQ(root.GetRoot(nullptr), &root) << "a default node is its own root";
  root.AddChild("a", 0);
  TreeNode* a = root.GetChild("a");
  a->AddChild("b", 0);
  TreeNode* b = a->GetChild("b");
  // The root is known two levels down, not just to direct children.
  EXPECT_EQ(b->root(), &root);
  EXPECT_EQ(b->parent(), a);

  // Named nodes have no root of their own: the topmost ancestor answers.
  auto top = std::make_shared<TreeNode>("top", 0);
  top->AddChild("mid", 0);
  TreeNode* mid = top->GetChild("mid");
  EXPECT_EQ(mid->root(), nullptr);
  // root() reads null here, so GetRoot has to climb the parent links from mid to top.
  EXPECT_EQ(mid->GetRoot(mid), top.get());

  TreeNode::Ptr removed = root.RemoveChild("a");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->parent(), &root) << "a removed child keeps its links";
  EXPECT_EQ(root.RemoveChild("a"), nullptr);
  // Removing "a" takes its whole subtree out of the search, although removed keeps those nodes
  // alive.
  EXPECT_EQ(root.GetNode("b"), nullptr);

  // Destroys the tree that mid points into; mid must not be used from here on.
  top.reset();
  auto orphanParent = std::make_shared<TreeNode>("p", 0);
  orphanParent->AddChild("c", 0);
  TreeNode::Ptr c = orphanParent->RemoveChild("c");
  // The handle c keeps the child alone alive. Its link to the parent does not own it, so the
  // parent is destroyed here.
  orphanParent.reset();
  EXPECT_EQ(c->parent(), nullptr) << "a link to a node that is gone reads as none";
}

// The handle forms hand out the tree's own handles, so a node kept through one outlives its
// removal, and they search exactly as the plain forms do.
TEST_F(TreeNodeTest, HandleFormsGiveTheTreesOwnHandles) {
  auto root = std::make_shared<TreeNode>("root", 0);
  root->AddChild("a", 0);
  root->AddChild("b", 0);
  root->GetChild("a")->AddChild("x", 0);
  // A second "a" lets the loop below check that both searches settle on the same one.
  root->GetChild("b")->AddChild("a", 0);

  EXPECT_EQ(root->GetChildPtr("b").get(), root->GetChild("b"));
  EXPECT_EQ(root->GetChildPtr("x"), nullptr) << "children only";
  EXPECT_EQ(root->GetChildPtrWithIndex(1).get(), root->GetChildWithIndex(1));
  EXPECT_EQ(root->GetChildPtrWithIndex(2), nullptr);
  EXPECT_EQ(root->GetChildPtrWithIndex(-1), nullptr);
  for (const char* name : {"a", "x", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(root->FindBelow(TreeNode::HashName(name)).get(), root->GetNode(name));
  }
  EXPECT_EQ(root->FindBelow(TreeNode::HashName("root")), nullptr) << "the node itself is not below it";

  TreeNode::Ptr kept = root->GetChildPtr("a");
  // One owner is the tree and the other is kept. A copied node would show a count of 1.
  EXPECT_EQ(kept.use_count(), 2) << "shared with the tree, not a copy";
  root->RemoveChild("a");
  // The handle returned by RemoveChild is dropped at once, leaving kept as the sole owner of the
  // node and, through it, of x.
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->GetChild("x")->Name(), "x");
}

}  // namespace
}  // namespace skiff::test
