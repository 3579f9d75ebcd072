// LuaWindowAnimationEvent: the receiver of events placed in a window's animation clips. Each
// event names a bind node; a node counts when both its script and method names are set. A
// counting node is validated only: it triggers nothing further.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace skiff {

struct LuaWindowBindNode {
  std::string UIScriptName;
  std::string UIMethodName;
  bool Counts() const { return !UIScriptName.empty() && !UIMethodName.empty(); }
};

class LuaWindowAnimationEvent : public engine::Component {
 public:
  std::vector<LuaWindowBindNode> UIBindNodes;

  // The node the event refers to, when there is one that counts (nullptr otherwise).
  const LuaWindowBindNode* CallBackEvent_1() const { return NodeThatCounts(0); }
  const LuaWindowBindNode* CallBackEvent_2() const { return NodeThatCounts(1); }
  // The same for animation events, which reach components by name through non-const members.
  const LuaWindowBindNode* CallBackEvent_1() { return NodeThatCounts(0); }
  const LuaWindowBindNode* CallBackEvent_2() { return NodeThatCounts(1); }

 private:
  const LuaWindowBindNode* NodeThatCounts(std::size_t index) const {
    if (index >= UIBindNodes.size() || !UIBindNodes[index].Counts()) return nullptr;
    return &UIBindNodes[index];
  }
};

}  // namespace skiff
