// Name hashes are 32-bit FNV-1a over the name's bytes: stable across runs and platforms.
#include "util/TreeNode.h"

#include <algorithm>

#include "util/RuntimeDebug.h"

namespace skiff {

// Link copies the node's alive_ token, so alive_ must stay declared before root_; otherwise the
// link would read a token not yet constructed.
TreeNode::TreeNode() : root_(this) {}

// Members initialise in declaration order, so name_ is filled before the hash reads it; the hash
// must not read n, which has been moved from by then. root_ stays empty until AddChild sets it.
TreeNode::TreeNode(std::string n, std::any d)
    : Data(std::move(d)), name_(std::move(n)), nameHashCode_(HashName(name_)) {}

TreeNode::~TreeNode() = default;

// Unsigned arithmetic wraps modulo 2^32, and reading the bytes as unsigned char keeps values above
// 127 from being sign-extended. For "a" the hash is 0xE40C292C, returned as -468965076.
std::int32_t TreeNode::HashName(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<std::int32_t>(hash);
}

// A live root link wins and t is ignored; t matters only when the link is empty or its node is
// gone.
TreeNode* TreeNode::GetRoot(TreeNode* t) {
  if (TreeNode* r = root_.get()) return r;
  if (t == nullptr) return nullptr;
  while (TreeNode* up = t->parent()) t = up;
  return t;
}

// Each search is written once, over the handles; the plain and the handle forms unwrap it.
const TreeNode::Ptr* TreeNode::ChildHandle(std::int32_t code) const {
  // The result points into children_, so it is good only until that vector changes.
  for (const auto& child : children_)
    if (child->nameHashCode_ == code) return &child;
  return nullptr;
}

const TreeNode::Ptr* TreeNode::ChildHandleAt(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return &children_[static_cast<std::size_t>(index)];
}

// A child's whole subtree is searched before its next sibling, so a deep match under the first
// child wins over a direct second child.
const TreeNode::Ptr* TreeNode::HandleBelow(std::int32_t code) const {
  for (const auto& child : children_) {
    if (child->nameHashCode_ == code) return &child;
    if (const Ptr* found = child->HandleBelow(code)) return found;
  }
  return nullptr;
}

TreeNode* TreeNode::GetNode(std::int32_t code) {
  if (nameHashCode_ == code) return this;
  const Ptr* found = HandleBelow(code);
  return found ? found->get() : nullptr;
}

TreeNode* TreeNode::GetChild(std::int32_t code) const {
  const Ptr* found = ChildHandle(code);
  return found ? found->get() : nullptr;
}

TreeNode* TreeNode::GetChildWithIndex(int index) const {
  const Ptr* found = ChildHandleAt(index);
  return found ? found->get() : nullptr;
}

TreeNode::Ptr TreeNode::GetChildPtr(std::string_view name) const {
  const Ptr* found = ChildHandle(HashName(name));
  return found ? *found : nullptr;
}

TreeNode::Ptr TreeNode::GetChildPtrWithIndex(int index) const {
  const Ptr* found = ChildHandleAt(index);
  return found ? *found : nullptr;
}

TreeNode::Ptr TreeNode::FindBelow(std::int32_t code) const {
  const Ptr* found = HandleBelow(code);
  return found ? *found : nullptr;
}

void TreeNode::AddChild(Ptr treeNode, const Action& callback) {
  if (treeNode == nullptr || treeNode.get() == this) return;
  // Tested before linking, so a refused node keeps its old links and the callback is not called.
  if (GetChild(treeNode->nameHashCode_) != nullptr) {
    RuntimeDebug::LogErrorFormat("Tree Node：{0} is already exit!", treeNode->name_);
    return;
  }
  treeNode->root_ = root_;
  treeNode->parent_ = Link(this);
  children_.push_back(std::move(treeNode));
  if (callback) callback();
}

void TreeNode::AddChild(std::string n, std::any data, const Action& callback) {
  AddChild(std::make_shared<TreeNode>(std::move(n), std::move(data)), callback);
}

TreeNode::Ptr TreeNode::RemoveChildWithHash(std::int32_t code) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [code](const Ptr& child) { return child->nameHashCode_ == code; });
  if (it == children_.end()) return nullptr;
  // Taken out before the erase, which would otherwise drop the tree's handle and perhaps destroy
  // the node.
  Ptr removed = std::move(*it);
  children_.erase(it);
  return removed;
}

TreeNode::Ptr TreeNode::RemoveChild(const TreeNode* treeNode) {
  return treeNode == nullptr ? nullptr : RemoveChildWithHash(treeNode->nameHashCode_);
}

TreeNode::Ptr TreeNode::RemoveChild(std::string_view n) { return RemoveChildWithHash(HashName(n)); }

}  // namespace skiff
