/*
 * Keeps a list of cell objects in step with totalCount. InitLoop only stores the count, template
 * and callbacks; RefreshCells does the work, hiding the surplus through SetPoolsObj and passing
 * the remaining cells, old or newly cloned, through Fill. The two share curNum_: RefreshCells
 * zeroes it, and Fill uses it as the cell's number and steps it.
 */
#include "ui/UIListView.h"

#include <charconv>
#include <string_view>

#include "engine/SceneFile.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Toggle.h"

namespace skiff::ui {

using engine::SceneObject;

void UIListView::Awake() {
  group_ = sceneObject().GetComponent<engine::ToggleGroup>();
  if (!content) content = &transform();
  isAsync = true;
}

engine::ToggleGroup* UIListView::group() const { return group_.get(); }

engine::Transform& UIListView::Content() { return content ? *content : transform(); }

void UIListView::InitLoop(std::string name, SceneObject* obj, int count, FillCallback fill, ReturnCallback onReturn,
                          skiff::Callback<> initCallBack) {
  totalCount = count;
  cellName_ = std::move(name);
  cellObj_ = obj;
  fill_ = std::move(fill);
  return_ = std::move(onReturn);
  // Runs once the count, template and callbacks are stored, so it can already call RefreshCells.
  if (initCallBack) initCallBack();
  loopInited_ = true;
}

void UIListView::RefreshCells() {
  curNum_ = 0;
  const int n = static_cast<int>(cellList_.size());
  if (refreshed_ && totalCount < n) {
    // With 5 cells and a count of 3, positions 4 and 3 are hidden and the return callback gets 6
    // and 5. The list is not shortened, so each refresh with a smaller count reports the surplus
    // again, hidden or not.
    for (int position = n - 1; position >= totalCount; --position) {
      SetPoolsObj(cellList_[std::size_t(position)].get(), position + 1, true);
    }
  }
  for (int i = 0; i < totalCount; ++i) {
    if (i < n) {
      Fill(cellList_[std::size_t(i)].get());
      continue;
    }
    if (!cellObj_) break;  // nothing to make cells from
    SceneObject* cell = engine::SceneFile::Clone(*cellObj_);
    cell->transform().SetParent(&Content(), true);
    cellList_.emplace_back(cell);
    // Normalize sets local values, so it has to follow SetParent to place the cell relative to its
    // new parent.
    Normalize(cell);
    Fill(cell);
  }
  refreshed_ = true;
}

void UIListView::RefreshAll(int) { RefreshCells(); }

void UIListView::UpdateCell(int index) {
  if (index < 1 || index >= static_cast<int>(cellList_.size())) return;
  // Index counts from 1, so 1 refills cell 0. Only the callback runs: the cell is not activated or
  // renamed, and curNum_ stays put.
  if (fill_) fill_(cellList_[std::size_t(index - 1)].get(), index - 1);
}

void UIListView::SetToggleFalse(SceneObject* cell) {
  if (!cell || !group_) return;
  if (auto* toggle = cell->GetComponent<engine::Toggle>()) {
    toggle->SetGroup(group_.get());
    toggle->SetIsOnWithoutNotify(false);
  }
}

void UIListView::DisposeAll() {
  // The cells stay; a later refresh still shows and numbers them but calls nothing until InitLoop
  // sets new callbacks.
  fill_ = nullptr;
  return_ = nullptr;
}

void UIListView::Normalize(SceneObject* obj) {
  if (!obj) return;
  auto& t = obj->transform();
  t.SetLocalPosition({0, 0, 0});
  t.SetLocalScale({1, 1, 1});
  t.SetLocalRotation(engine::Quaternion::Identity());
}

SceneObject* UIListView::GetPoolsObj() {
  if (!m_CellTemplate) return nullptr;
  SceneObject* cell = engine::SceneFile::Clone(*m_CellTemplate);
  cell->transform().SetParent(&Content(), true);
  Normalize(cell);
  cell->SetActive(true);
  return cell;
}

void UIListView::SetPoolsObj(SceneObject* cell, int i, bool isCallBack) {
  if (!cell) return;
  if (isCallBack && return_) return_(i + 1);
  cell->SetActive(false);
}

void UIListView::Fill(SceneObject* cell) {
  // A destroyed cell returns before curNum_ moves, so the next cell takes its number.
  if (!cell) return;
  cell->SetActive(true);
  SetToggleFalse(cell);
  // A second refresh usually finds the same name: compare it piece by piece, build only a change.
  char digits[16];
  // An int needs at most 11 characters, so the conversion cannot run out of room.
  const auto written = std::to_chars(digits, digits + sizeof digits, curNum_);
  const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
  const std::string& name = cell->name();
  // For "Item" and 12 the name must be 4 + 1 + 2 long, "Item_12". The length test comes first
  // because it makes the index of the underscore valid.
  const bool same = name.size() == cellName_.size() + 1 + number.size() && name.starts_with(cellName_) &&
                    name[cellName_.size()] == '_' && name.ends_with(number);
  if (!same) {
    nameBuffer_.assign(cellName_);
    nameBuffer_ += '_';
    nameBuffer_ += number;
    cell->SetName(nameBuffer_);
  }
  if (fill_) fill_(cell, curNum_);
  ++curNum_;
}

}  // namespace skiff::ui
