// A tree of named nodes carrying any data. Children are told apart by the hash of their name
// alone; adding a second child with the same name hash is refused with an error on the
// logging facade.
//
// A node owns its children (shared, so a removed child can be kept by whoever removed it).
// The links up (parent and root) are weak: a node that is gone reads as none, never as a
// dangling pointer. A removed child keeps its links, as it had them.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Callback.h"

namespace skiff {

class TreeNode {
 public:
  using Ptr = std::shared_ptr<TreeNode>;

  // No name; its own root; no parent.
  TreeNode();
  TreeNode(std::string n, std::any d);
  ~TreeNode();
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  static std::int32_t HashName(std::string_view name);

  const std::string& Name() const { return name_; }
  std::int32_t NameHashCode() const { return nameHashCode_; }
  std::any Data;
  const std::vector<Ptr>& Children() const { return children_; }
  TreeNode* parent() const { return parent_.get(); }
  TreeNode* root() const { return root_.get(); }

  // This node's root when it has one; otherwise the topmost ancestor of t.
  TreeNode* GetRoot(TreeNode* t);
  // Depth-first, pre-order search of this node and everything below it.
  TreeNode* GetNode(std::int32_t code);
  TreeNode* GetNode(std::string_view name) { return GetNode(HashName(name)); }
  TreeNode* GetChild(std::int32_t code) const;
  TreeNode* GetChild(std::string_view name) const { return GetChild(HashName(name)); }
  TreeNode* GetChildWithIndex(int index) const;
  // The same searches handing out the tree's own handle, for a caller that keeps the node
  // (a script's handle keeps a node alive after it leaves the tree). FindBelow skips this
  // node itself.
  Ptr GetChildPtr(std::string_view name) const;
  Ptr GetChildPtrWithIndex(int index) const;
  Ptr FindBelow(std::int32_t code) const;

  // Refused (error "Tree Node：{0} is already exit!") when a child has the same name hash;
  // otherwise linked under this node and the callback, if any, is called.
  void AddChild(Ptr treeNode, const Action& callback = nullptr);
  void AddChild(std::string n, std::any data, const Action& callback = nullptr);
  // The removed child, or nullptr when none has that name hash.
  Ptr RemoveChild(const TreeNode* treeNode);
  Ptr RemoveChild(std::string_view n);

 private:
  // A weak link to a node: the node's address and its liveness token.
  class Link {
   public:
    Link() = default;
    explicit Link(TreeNode* node) : node_(node), alive_(node ? node->alive_ : nullptr) {}
    TreeNode* get() const { return alive_.expired() ? nullptr : node_; }

   private:
    TreeNode* node_ = nullptr;
    std::weak_ptr<void> alive_;
  };

  Ptr RemoveChildWithHash(std::int32_t code);
  // The handles of the tree that hold the match; nullptr when there is none.
  const Ptr* ChildHandle(std::int32_t code) const;
  const Ptr* ChildHandleAt(int index) const;
  const Ptr* HandleBelow(std::int32_t code) const;

  std::shared_ptr<void> alive_ = std::make_shared<int>(0);
  std::string name_;
  std::int32_t nameHashCode_ = 0;
  Link root_;
  Link parent_;
  std::vector<Ptr> children_;
};

}  // namespace skiff
