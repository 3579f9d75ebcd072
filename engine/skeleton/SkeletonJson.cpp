// Our skeleton JSON form to SkeletonData (the form is in docs/skeleton.md). Names are resolved
// after all bones are read, so a file may list a child before its parent; a missing parent or a
// cycle is refused with the bone named.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/skeleton/SkeletonData.h"

namespace skiff::engine::skeleton {

namespace {

using nlohmann::json;

// Turns the parsed document into SkeletonData one section at a time, and holds just the file name
// for its error messages. Later sections look up names from earlier ones, so the order is bones,
// slots, skins, events, animations. The first problem throws, which abandons the data built so
// far.
struct Reader {
  std::string file;

  // Messages run from the outside in, such as `hero.json: bone "arm": named twice`. Being
  // noreturn, it can end a function that returns a value, as in ParseCurve.
  [[noreturn]] void Fail(const std::string& element, const std::string& what) const {
    throw SkeletonDataError(file + ": " + element + ": " + what);
  }

  static std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

  // Only a missing key gives the fallback. A null counts as present and is refused, whereas Text
  // treats null as missing.
  float Number(const json& object, const char* key, float fallback, const std::string& element) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number()) Fail(element, std::string("\"") + key + "\" is not a number");
    return it->get<float>();
  }

  // An optional text that is missing comes back empty, so callers cannot tell it from an empty
  // one: a bone with parent "" is a root just like one without a parent.
  std::string Text(const json& object, const char* key, const std::string& element, bool required) const {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      if (required) Fail(element, std::string("no \"") + key + "\"");
      return {};
    }
    if (!it->is_string()) Fail(element, std::string("\"") + key + "\" is not a string");
    return it->get<std::string>();
  }

  const json& Array(const json& object, const char* key, const std::string& element) const {
    // Static so that a reference to it can be returned. Otherwise the reference points into the
    // parsed document, which has to outlive its use.
    static const json empty = json::array();
    auto it = object.find(key);
    if (it == object.end()) return empty;
    if (!it->is_array()) Fail(element, std::string("\"") + key + "\" is not a list");
    return *it;
  }

  const json& Object(const json& object, const char* key, const std::string& element) const {
    static const json empty = json::object();
    auto it = object.find(key);
    // As in Array, a missing key reads as an empty container, so callers loop over nothing instead
    // of testing for it.
    if (it == object.end()) return empty;
    if (!it->is_object()) Fail(element, std::string("\"") + key + "\" is not an object");
    return *it;
  }

  // "rrggbbaa" or "rrggbb".
  Color ParseColor(const json& object, const char* key, const std::string& element) const {
    auto text = Text(object, key, element, false);
    // A missing colour is white, which also makes it the value of a colour key that gives none.
    if (text.empty()) return Color::white();
    if ((text.size() != 8 && text.size() != 6) ||
        !std::all_of(text.begin(), text.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
      Fail(element, "colour " + Quoted(text) + " is not rrggbbaa in hexadecimal");
    // Six digits leave channel(6) past the end, so alpha becomes 1. In "ff8000" the green is 128 /
    // 255, about 0.5. The digits were checked above, so stoi has valid input.
    auto channel = [&](size_t i) {
      return i + 2 <= text.size() ? std::stoi(text.substr(i, 2), nullptr, 16) / 255.0f : 1.0f;
    };
    return {channel(0), channel(2), channel(4), channel(6)};
  }

  Curve ParseCurve(const json& key, const std::string& element) const {
    Curve curve;
    auto it = key.find("curve");
    // A new Curve is already linear, so a missing curve needs no further work.
    if (it == key.end() || (it->is_string() && *it == "linear")) return curve;
    if (it->is_string() && *it == "stepped") {
      curve.kind = Curve::Kind::Stepped;
      return curve;
    }
    if (it->is_array() && it->size() == 4 &&
        std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); })) {
      const float x1 = (*it)[0].get<float>(), x2 = (*it)[2].get<float>();
      // An x control outside the range could make time run backwards along the curve, and
      // SetBezier's search depends on it rising. The y controls are left free, so a value may
      // overshoot its key.
      if (!(x1 >= 0 && x1 <= 1 && x2 >= 0 && x2 <= 1)) Fail(element, "a Bezier curve's x controls must lie in [0, 1]");
      curve.SetBezier(x1, (*it)[1].get<float>(), x2, (*it)[3].get<float>());
      return curve;
    }
    Fail(element, "\"curve\" is \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2], got " + it->dump());
  }

  void ReadBones(const json& root, SkeletonData& data) const {
    const auto& bones = Array(root, "bones", "skeleton");
    if (bones.empty()) Fail("skeleton", "no bones");
    // Parent names by bone index, kept until the whole list is read and the names can be resolved.
    std::vector<std::string> parents;
    for (const auto& entry : bones) {
      if (!entry.is_object()) Fail("bones", "a bone is not an object");
      BoneData bone;
      bone.name = Text(entry, "name", "bones", true);
      const auto element = "bone " + Quoted(bone.name);
      // Names are how slots, weights and animations refer to bones, and a second bone of the same
      // name could not be reached by FindBone.
      if (data.FindBone(bone.name) >= 0) Fail(element, "named twice");
      bone.x = Number(entry, "x", 0, element);
      bone.y = Number(entry, "y", 0, element);
      bone.rotation = Number(entry, "rotation", 0, element);
      bone.scaleX = Number(entry, "scaleX", 1, element);
      bone.scaleY = Number(entry, "scaleY", 1, element);
      bone.length = Number(entry, "length", 0, element);
      parents.push_back(Text(entry, "parent", element, false));
      data.bones.push_back(std::move(bone));
    }
    for (size_t i = 0; i < data.bones.size(); ++i) {
      // Without a parent name the bone keeps parent -1 and is a root.
      if (parents[i].empty()) continue;
      const int parent = data.FindBone(parents[i]);
      if (parent < 0) Fail("bone " + Quoted(data.bones[i].name), "parent " + Quoted(parents[i]) + " is missing");
      data.bones[i].parent = parent;
    }
    // Parents first: a bone is placed once its parent is; what cannot be placed is in a cycle.
    std::vector<int> state(data.bones.size(), 0);  // 0 unvisited, 1 on the path, 2 placed
    for (size_t start = 0; start < data.bones.size(); ++start) {
      std::vector<int> path;
      int bone = static_cast<int>(start);
      // Climbs from the bone towards its root and stops past a root (-1), at a bone already
      // placed, or at one on this same path.
      while (bone >= 0 && state[bone] == 0) {
        state[bone] = 1;
        path.push_back(bone);
        bone = data.bones[bone].parent;
      }
      // Earlier paths were marked 2 when they ended, so a 1 met here belongs to the current climb:
      // with A under B and B under A, starting at A comes back to A.
      if (bone >= 0 && state[bone] == 1) Fail("bone " + Quoted(data.bones[bone].name), "its parents form a cycle");
      // The path runs from child to ancestor, so it is placed backwards. For a hand listed before
      // its arm the path is hand, arm and the order becomes arm, hand.
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        state[*it] = 2;
        data.boneOrder.push_back(*it);
      }
    }
  }

  void ReadSlots(const json& root, SkeletonData& data) const {
    // The position in this list is the slot's index and also its place in the setup drawing order.
    for (const auto& entry : Array(root, "slots", "skeleton")) {
      if (!entry.is_object()) Fail("slots", "a slot is not an object");
      SlotData slot;
      slot.name = Text(entry, "name", "slots", true);
      const auto element = "slot " + Quoted(slot.name);
      if (data.FindSlot(slot.name) >= 0) Fail(element, "named twice");
      const auto bone = Text(entry, "bone", element, true);
      slot.bone = data.FindBone(bone);
      if (slot.bone < 0) Fail(element, "bone " + Quoted(bone) + " is unknown");
      // Kept as a name and not checked, since skins are read later and each may have its own
      // attachment under it. A name found in neither the current nor the default skin shows
      // nothing.
      slot.attachment = Text(entry, "attachment", element, false);
      slot.color = ParseColor(entry, "color", element);
      data.slots.push_back(std::move(slot));
    }
  }

  std::shared_ptr<Attachment> ReadAttachment(const json& entry, const std::string& name, const SkeletonData& data,
                                             const std::string& element) const {
    if (!entry.is_object()) Fail(element, "not an object");
    auto attachment = std::make_shared<Attachment>();
    attachment->name = name;
    attachment->path = Text(entry, "path", element, false);
    // The map key doubles as the sprite name, so a path is needed only where the two differ.
    if (attachment->path.empty()) attachment->path = name;
    attachment->color = ParseColor(entry, "color", element);
    // Only an absent type means region; a null or non-string one is refused.
    const auto type = entry.contains("type") ? Text(entry, "type", element, true) : std::string("region");
    if (type == "region") {
      attachment->kind = AttachmentKind::Region;
      attachment->x = Number(entry, "x", 0, element);
      attachment->y = Number(entry, "y", 0, element);
      attachment->rotation = Number(entry, "rotation", 0, element);
      attachment->scaleX = Number(entry, "scaleX", 1, element);
      attachment->scaleY = Number(entry, "scaleY", 1, element);
      attachment->width = Number(entry, "width", 0, element);
      attachment->height = Number(entry, "height", 0, element);
      return attachment;
    }
    if (type != "mesh") Fail(element, "type " + Quoted(type) + " is neither \"region\" nor \"mesh\"");
    attachment->kind = AttachmentKind::Mesh;
    // Copies a list of numbers from the entry; a missing list gives an empty one, which the count
    // checks at the end then judge.
    auto numbers = [&](const char* key) {
      std::vector<float> out;
      for (const auto& v : Array(entry, key, element)) {
        if (!v.is_number()) Fail(element, std::string("\"") + key + "\" holds a non-number");
        out.push_back(v.get<float>());
      }
      return out;
    };
    attachment->uvs = numbers("uvs");
    // Indices pass through float and lose any fraction, so 2.7 becomes 2.
    for (float t : numbers("triangles")) attachment->triangles.push_back(static_cast<int>(t));
    const auto& weights = Array(entry, "weights", element);
    // With weights the positions come from them alone, and a "vertices" list in the same entry is
    // not read.
    if (!weights.empty()) {
      for (const auto& vertex : weights) {
        if (!vertex.is_array() || vertex.empty()) Fail(element, "a weighted vertex is a list of [bone, x, y, weight]");
        std::vector<Attachment::Weight> list;
        for (const auto& w : vertex) {
          if (!w.is_array() || w.size() != 4 || !w[0].is_string()) Fail(element, "a weight is [bone, x, y, weight]");
          Attachment::Weight weight;
          const auto bone = w[0].get<std::string>();
          // Weights store bone indices, so the bones must have been read by now. WorldVertices
          // uses these indices without checking them.
          weight.bone = data.FindBone(bone);
          if (weight.bone < 0) Fail(element, "weight bone " + Quoted(bone) + " is unknown");
          weight.x = w[1].get<float>();
          weight.y = w[2].get<float>();
          weight.weight = w[3].get<float>();
          list.push_back(weight);
        }
        attachment->weightedVertices.push_back(std::move(list));
      }
    } else {
      attachment->vertices = numbers("vertices");
      if (attachment->vertices.size() % 2) Fail(element, "\"vertices\" holds an odd count");
    }
    // Counted after the vertices or weights are in place, as VertexCount depends on them. A mesh
    // of four vertices needs eight uvs and triangle indices from 0 to 3.
    const int count = attachment->VertexCount();
    if (static_cast<int>(attachment->uvs.size()) != count * 2)
      Fail(element, "\"uvs\" does not hold two numbers a vertex");
    if (attachment->triangles.size() % 3) Fail(element, "\"triangles\" is not a multiple of three");
    for (int t : attachment->triangles)
      if (t < 0 || t >= count) Fail(element, "triangle index " + std::to_string(t) + " has no vertex");
    return attachment;
  }

  void ReadSkins(const json& root, SkeletonData& data) const {
    // Added even if the file has no skins, and first, because DefaultSkin returns the front of the
    // list and Skeleton's constructor calls it.
    data.skins.push_back(Skin{"default", {}});
    for (const auto& [skinName, slots] : Object(root, "skins", "skeleton").items()) {
      const auto skinElement = "skin " + Quoted(skinName);
      if (!slots.is_object()) Fail(skinElement, "not an object of slots");
      // Adding a skin may move the vector's elements, so this pointer is good only until the next
      // skin is added and is fetched anew on each round.
      Skin* skin = skinName == "default" ? &data.skins.front() : &data.skins.emplace_back(Skin{skinName, {}});
      for (const auto& [slotName, attachments] : slots.items()) {
        // Attachments are stored under the slot's index, the same number Skeleton derives from a
        // slot's place in its list.
        const int slot = data.FindSlot(slotName);
        const auto slotElement = skinElement + ", slot " + Quoted(slotName);
        if (slot < 0) Fail(slotElement, "the slot is unknown");
        if (!attachments.is_object()) Fail(slotElement, "not an object of attachments");
        for (const auto& [name, entry] : attachments.items())
          skin->attachments[{slot, name}] =
              ReadAttachment(entry, name, data, slotElement + ", attachment " + Quoted(name));
      }
    }
  }

  void ReadEvents(const json& root, SkeletonData& data) const {
    for (const auto& [name, entry] : Object(root, "events", "skeleton").items()) {
      const auto element = "event " + Quoted(name);
      if (!entry.is_object()) Fail(element, "not an object");
      EventData event;
      event.name = name;
      // Read through float and cut towards zero, so 2.9 gives 2. The values here are defaults that
      // an event key may override.
      event.intValue = static_cast<int>(Number(entry, "int", 0, element));
      event.floatValue = Number(entry, "float", 0, element);
      event.stringValue = Text(entry, "string", element, false);
      data.events[name] = std::move(event);
    }
  }

  // Keys in time order, each with its time; `fill` reads the rest.
  template <class Fill>
  Timeline ReadKeys(const json& keys, TimelineKind kind, int target, const std::string& element, Fill fill) const {
    // The rest relies on at least one key: KeyIndexAt returns index 0 without looking, and
    // ReadAnimation takes keys.back() for the duration.
    if (!keys.is_array() || keys.empty()) Fail(element, "a timeline is a non-empty list of keys");
    Timeline timeline{kind, target, {}};
    for (const auto& key : keys) {
      if (!key.is_object()) Fail(element, "a key is not an object");
      Timeline::Key k;
      k.time = Number(key, "time", 0, element);
      // Equal times are allowed and make an instant jump, as the lookup picks the later key. A key
      // without a time counts as 0, so it is refused after one at a positive time.
      if (!timeline.keys.empty() && k.time < timeline.keys.back().time) Fail(element, "keys are not in time order");
      k.curve = ParseCurve(key, element);
      // Runs after the time is set, because the event keys copy k.time.
      fill(key, k);
      timeline.keys.push_back(std::move(k));
    }
    return timeline;
  }

  void ReadAnimation(const std::string& name, const json& entry, SkeletonData& data) const {
    const auto element = "animation " + Quoted(name);
    if (!entry.is_object()) Fail(element, "not an object");
    Animation animation;
    animation.name = name;
    for (const auto& [boneName, timelines] : Object(entry, "bones", element).items()) {
      const int bone = data.FindBone(boneName);
      const auto boneElement = element + ", bone " + Quoted(boneName);
      if (bone < 0) Fail(boneElement, "the bone is unknown");
      // Keys in a JSON object are unique once parsed, so a bone gets at most one timeline of each
      // type.
      for (const auto& [type, keys] : timelines.items()) {
        const auto timelineElement = boneElement + ", " + type;
        if (type == "rotate") {
          animation.timelines.push_back(ReadKeys(
              keys, TimelineKind::Rotate, bone, timelineElement,
              [&](const json& key, Timeline::Key& k) { k.values[0] = Number(key, "angle", 0, timelineElement); }));
        } else if (type == "translate" || type == "scale") {
          // A missing x or y must leave the setup pose unchanged: 1 for scale, which
          // ApplyAnimation multiplies, and 0 for translation, which it adds.
          const bool scale = type == "scale";
          animation.timelines.push_back(ReadKeys(keys, scale ? TimelineKind::Scale : TimelineKind::Translate, bone,
                                                 timelineElement, [&](const json& key, Timeline::Key& k) {
                                                   k.values[0] = Number(key, "x", scale ? 1.0f : 0.0f, timelineElement);
                                                   k.values[1] = Number(key, "y", scale ? 1.0f : 0.0f, timelineElement);
                                                 }));
        } else {
          Fail(timelineElement, "a bone timeline is \"rotate\", \"translate\" or \"scale\"");
        }
      }
    }
    for (const auto& [slotName, timelines] : Object(entry, "slots", element).items()) {
      const int slot = data.FindSlot(slotName);
      const auto slotElement = element + ", slot " + Quoted(slotName);
      if (slot < 0) Fail(slotElement, "the slot is unknown");
      for (const auto& [type, keys] : timelines.items()) {
        const auto timelineElement = slotElement + ", " + type;
        if (type == "attachment") {
          // A key without a name, or with null, hides the slot's attachment from that time on.
          animation.timelines.push_back(
              ReadKeys(keys, TimelineKind::Attachment, slot, timelineElement,
                       [&](const json& key, Timeline::Key& k) { k.name = Text(key, "name", timelineElement, false); }));
        } else if (type == "color") {
          animation.timelines.push_back(
              ReadKeys(keys, TimelineKind::Colour, slot, timelineElement, [&](const json& key, Timeline::Key& k) {
                const Color c = ParseColor(key, "color", timelineElement);
                // The order r, g, b, a is what ApplyAnimation expects when it rebuilds the colour.
                k.values[0] = c.r, k.values[1] = c.g, k.values[2] = c.b, k.values[3] = c.a;
              }));
        } else {
          Fail(timelineElement, "a slot timeline is \"attachment\" or \"color\"");
        }
      }
    }
    // The test is needed before the lookup below, because operator[] on a const json requires the
    // key to exist.
    if (entry.contains("drawOrder")) {
      const auto orderElement = element + ", drawOrder";
      animation.timelines.push_back(ReadKeys(
          entry["drawOrder"], TimelineKind::DrawOrder, -1, orderElement, [&](const json& key, Timeline::Key& k) {
            const auto& order = Array(key, "order", orderElement);
            if (order.empty()) return;  // back to the setup order
            std::set<int> seen;
            for (const auto& slotName : order) {
              // An element that is not a string becomes -1 and is reported as an unknown slot;
              // dump() can print it whatever its type.
              const int slot = slotName.is_string() ? data.FindSlot(slotName.get<std::string>()) : -1;
              if (slot < 0) Fail(orderElement, "slot " + slotName.dump() + " is unknown");
              if (!seen.insert(slot).second) Fail(orderElement, "slot " + slotName.dump() + " is listed twice");
              k.drawOrder.push_back(slot);
            }
            // With no repeats and a full count, the list is a permutation of the slots. With three
            // slots, two names fail here, and three names with a repeat fail above.
            if (k.drawOrder.size() != data.slots.size()) Fail(orderElement, "an order lists every slot once");
          }));
    }
    if (entry.contains("events")) {
      const auto eventsElement = element + ", events";
      animation.timelines.push_back(
          ReadKeys(entry["events"], TimelineKind::Event, -1, eventsElement, [&](const json& key, Timeline::Key& k) {
            const auto eventName = Text(key, "name", eventsElement, true);
            auto it = data.events.find(eventName);
            if (it == data.events.end()) Fail(eventsElement, "event " + Quoted(eventName) + " is unknown");
            // Points into data.events, whose map nodes do not move when others are added. It ties
            // the key to this SkeletonData object, so a copy's keys would still point into the
            // original.
            k.event.data = &it->second;
            k.event.time = k.time;
            // A key's own value wins over the event's default, field by field.
            k.event.intValue =
                static_cast<int>(Number(key, "int", static_cast<float>(it->second.intValue), eventsElement));
            k.event.floatValue = Number(key, "float", it->second.floatValue, eventsElement);
            // Tested with contains so that an explicit null or empty string clears the default
            // text, while leaving the key out keeps it.
            k.event.stringValue =
                key.contains("string") ? Text(key, "string", eventsElement, false) : it->second.stringValue;
          }));
    }
    for (const auto& timeline : animation.timelines) {
      // The latest last key decides: timelines ending at 0.8 and 1.2 give 1.2. Keys are in time
      // order, so the last one is the latest.
      animation.duration = std::max(animation.duration, timeline.keys.back().time);
      animation.hasEvents = animation.hasEvents || timeline.kind == TimelineKind::Event;
    }
    // A stated duration replaces the computed one, longer or shorter, for instance to hold the
    // final pose before a loop starts over.
    animation.duration = Number(entry, "duration", animation.duration, element);
    // Has to follow the last push_back, since it compares complete timelines and stores their
    // indices. Indices also survive the move below, where pointers might not.
    animation.ShareKeyLookups();
    data.animations[name] = std::move(animation);
  }
};

}  // namespace

// The result is handed out as const: skeletons keep pointers into its bones, slots and skins, so
// those lists must not change afterwards.
std::shared_ptr<const SkeletonData> ReadSkeletonData(std::string_view text, std::string_view fileName) {
  Reader reader{std::string(fileName)};
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // Rethrown as a SkeletonDataError with the file name in front, so callers can catch syntax and
    // content errors alike.
    reader.Fail("JSON", e.what());
  }
  if (!root.is_object()) reader.Fail("skeleton", "the file is not a JSON object");
  auto data = std::make_shared<SkeletonData>();
  // The header is optional; without it the name and atlas stay empty.
  const auto& header = reader.Object(root, "skeleton", "skeleton");
  data->name = reader.Text(header, "name", "skeleton", false);
  data->atlas = reader.Text(header, "atlas", "skeleton", false);
  // Keep this order. Slots name bones, skins name slots and weight bones, and animations name
  // bones, slots and events.
  reader.ReadBones(root, *data);
  reader.ReadSlots(root, *data);
  reader.ReadSkins(root, *data);
  reader.ReadEvents(root, *data);
  for (const auto& [name, entry] : reader.Object(root, "animations", "skeleton").items())
    reader.ReadAnimation(name, entry, *data);
  return data;
}

void CheckRegions(const SkeletonData& data, std::string_view fileName,
                  const std::function<bool(std::string_view)>& hasSprite) {
  // Tests the sprite path and not the attachment's name, for regions and meshes alike, and stops
  // at the first one missing. The slot's name for the message comes from the index in the map key.
  for (const auto& skin : data.skins)
    for (const auto& [key, attachment] : skin.attachments)
      if (!hasSprite(attachment->path))
        throw SkeletonDataError(std::string(fileName) + ": skin \"" + skin.name + "\", slot \"" +
                                data.slots[key.first].name + "\", attachment \"" + attachment->name + "\": sprite \"" +
                                attachment->path + "\" is in no atlas");
}

}  // namespace skiff::engine::skeleton
