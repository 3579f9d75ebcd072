// UIListView: one cell object under `content` for each of totalCount items, made from a template
// as needed and handed to a fill callback (Lua fills every cell; the view holds no data). A
// refresh numbers the shown cells from 0 in list order; cells beyond the count are hidden, last
// first, each reported to the return callback with its position + 2, and kept for later
// refreshes with a larger count. A cell carrying a toggle joins the view's toggle group switched
// off, without its change event.
#pragma once

#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/Component.h"
#include "engine/Ref.h"

namespace skiff::engine {
class SceneObject;
class Transform;
class ToggleGroup;
}  // namespace skiff::engine

namespace skiff::ui {

class UIListView : public engine::Component {
 public:
  enum class TriggerEnum : int { NoTrigger = 1, TriggerAndEvent = 2, TriggerAndNoEvent = 3 };
  using FillCallback = skiff::Callback<engine::SceneObject*, int>;
  using ReturnCallback = skiff::Callback<int>;

  bool isAsync = false;
  // Parent of the cells; the view's own transform when not set.
  engine::Ref<engine::Transform> content;
  TriggerEnum isTriggerToggle = TriggerEnum::TriggerAndEvent;
  engine::Ref<engine::SceneObject> m_CellTemplate;
  int totalCount = 0;

  void Awake() override;

  void InitLoop(std::string name, engine::SceneObject* obj, int count, FillCallback fill, ReturnCallback onReturn,
                skiff::Callback<> initCallBack);
  void RefreshCells();
  void RefreshAll(int startPos);
  // Refills cell index - 1 when index is below the cell count.
  void UpdateCell(int index);
  void SetToggleFalse(engine::SceneObject* cell);
  void DisposeAll();
  void UpdateSize() {}
  bool IsCellNull() const { return !m_CellTemplate; }
  static void Normalize(engine::SceneObject* obj);
  int GetTriggerType() const { return static_cast<int>(isTriggerToggle); }

  // Every cell ever made, in creation order (hidden ones stay).
  const std::vector<engine::Ref<engine::SceneObject>>& cellList() const { return cellList_; }
  engine::ToggleGroup* group() const;

 protected:
  virtual engine::SceneObject* GetPoolsObj();
  virtual void SetPoolsObj(engine::SceneObject* cell, int i, bool isCallBack);

 private:
  engine::Transform& Content();
  void Fill(engine::SceneObject* cell);

  FillCallback fill_;
  ReturnCallback return_;
  bool loopInited_ = false;
  bool refreshed_ = false;
  int curNum_ = 0;
  std::string cellName_;
  std::string nameBuffer_;
  engine::Ref<engine::SceneObject> cellObj_;
  std::vector<engine::Ref<engine::SceneObject>> cellList_;
  engine::Ref<engine::ToggleGroup> group_;
};

}  // namespace skiff::ui
