/*
 * Keeps one process-wide list of sorting layers and answers lookups between a layer's name, its id
 * and its position. The position is the value that drawing sorts by, while ids stay with their
 * names when the list is reordered. SetLayers builds a whole new list and swaps it in, and the
 * lookups scan whatever list is current, first match first. The draw sequence counter lives apart
 * from that state, so Reset leaves it running.
 */
#include "engine/Sorting.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Log.h"

namespace skiff::engine {
namespace {

struct SortingState {
  std::vector<SortingLayer> layers{{0, "Default"}};
  int nextId = 1;
};

SortingState& State() {
  static SortingState state;
  return state;
}

}  // namespace

std::vector<SortingLayer> SortingLayer::layers() { return State().layers; }

void SortingLayer::CheckLayers(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) throw std::invalid_argument("sorting layer " + std::to_string(i) + " has no name");
    if (std::find(names.begin(), names.begin() + static_cast<long>(i), names[i]) !=
        names.begin() + static_cast<long>(i))
      throw std::invalid_argument("sorting layer \"" + names[i] + "\" is listed twice");
  }
}

void SortingLayer::SetLayers(const std::vector<std::string>& names) {
  CheckLayers(names);
  SortingState& s = State();
  std::vector<SortingLayer> next;
  // Counting on a copy and committing at the end keeps the old list readable by NameToID during
  // the loop and intact if something throws. From the initial state, {"Back", "Default", "Front"}
  // gives ids 1, 0, 2 and leaves nextId at 3. A following {"Front"} gives Default 0 and Front 2,
  // and a "Back" listed after that gets 3, since ids are not reused.
  int nextId = s.nextId;
  if (std::find(names.begin(), names.end(), "Default") == names.end()) next.push_back({0, "Default"});
  for (const auto& name : names) {
    int id = name == "Default" ? 0 : NameToID(name);
    if (id < 0) id = nextId++;
    next.push_back({id, name});
  }
  s.layers = std::move(next);
  s.nextId = nextId;
}

int SortingLayer::NameToID(std::string_view name) {
  for (const auto& layer : State().layers)
    if (layer.name == name) return layer.id;
  return -1;
}

std::string SortingLayer::IDToName(int id) {
  for (const auto& layer : State().layers)
    if (layer.id == id) return layer.name;
  return {};
}

int SortingLayer::GetLayerValueFromID(int id) {
  const auto& layers = State().layers;
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id == id) return static_cast<int>(i);
  return GetLayerValueFromName("Default");
}

int SortingLayer::GetLayerValueFromName(std::string_view name) {
  const auto& layers = State().layers;
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return static_cast<int>(i);
  // The check for "Default" ends the recursion: any other unknown name asks once more with
  // "Default".
  return name == "Default" ? 0 : GetLayerValueFromName("Default");
}

bool SortingLayer::AssignByName(int& id, std::string_view name, std::string_view owner) {
  const int found = NameToID(name);
  if (found < 0) {
    Log::Error("no sorting layer named \"" + std::string(name) + "\" (asked by " + std::string(owner) + ")");
    return false;
  }
  id = found;
  return true;
}

unsigned long long NextDrawSequence() {
  static unsigned long long sequence = 0;
  // The first value handed out is 1, so a SortingKey left at sequence 0 sorts ahead of an
  // otherwise equal one that took a number.
  return ++sequence;
}

void SortingLayer::Reset() { State() = SortingState{}; }

}  // namespace skiff::engine
