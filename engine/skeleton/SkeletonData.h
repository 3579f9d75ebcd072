// The shared, read-only description of a skeleton: bones, slots, skins with their attachments,
// animations made of timelines, and events. One SkeletonData serves every Skeleton made from it.
//
// It is read from our JSON form (docs/skeleton.md) by ReadSkeletonData, which refuses a bone
// whose parent is missing, a parent cycle, and an animation or skin naming an unknown bone or
// slot, with an error naming the file and the element; the content tool runs the same reader
// and adds the check of region sprites against the atlas it bundles (CheckRegions).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace skiff::engine::skeleton {

class SkeletonDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BoneData {
  std::string name;
  int parent = -1;  // index into SkeletonData::bones, -1 for a root
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SlotData {
  std::string name;
  int bone = 0;
  std::string attachment;  // shown in the setup pose; empty for none
  Color color = Color::white();
};

enum class AttachmentKind { Region, Mesh };

struct Attachment {
  AttachmentKind kind = AttachmentKind::Region;
  std::string name;
  std::string path;  // the atlas sprite drawn; the name when not given
  Color color = Color::white();
  // Region: a rectangle of width x height centred on (x, y), turned and scaled in the bone's space.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  // Mesh: without weights, vertices are x, y pairs in the slot bone's space; with weights each
  // vertex is a list of (bone, x, y, weight) in the bone spaces it follows.
  struct Weight {
    int bone = 0;
    float x = 0, y = 0, weight = 0;
  };
  std::vector<float> vertices;
  std::vector<std::vector<Weight>> weightedVertices;
  std::vector<float> uvs;
  std::vector<int> triangles;
  bool Weighted() const { return !weightedVertices.empty(); }
  int VertexCount() const {
    return Weighted() ? static_cast<int>(weightedVertices.size()) : static_cast<int>(vertices.size() / 2);
  }
};

struct Skin {
  std::string name;
  // (slot index, attachment name) -> attachment
  std::map<std::pair<int, std::string>, std::shared_ptr<const Attachment>> attachments;
  const Attachment* Find(int slot, const std::string& name) const;
};

// How the value goes from one key to the next.
//
// A Bezier curve keeps its parameter at evenly spaced times, sampled once when it is made
// (SetBezier): Apply starts from the sample nearest the time asked and refines it by Newton's
// method, which takes a step or two where bisecting the whole curve took twenty.
struct Curve {
  enum class Kind { Linear, Stepped, Bezier } kind = Kind::Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // Bezier control points in the unit square
  // The fraction of the value change at this fraction of the time between the keys.
  float Apply(float fraction) const;
  // Makes this a Bezier curve through these controls (x controls in [0, 1]).
  void SetBezier(float x1, float y1, float x2, float y2);

  static constexpr int kSamples = 32;
  // The curve parameter at time fraction i / kSamples; all zero until SetBezier, when Apply
  // searches the whole curve instead.
  float parameterAt[kSamples + 1] = {};
};

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

enum class TimelineKind { Rotate, Translate, Scale, Attachment, Colour, DrawOrder, Event };

struct Timeline {
  TimelineKind kind = TimelineKind::Rotate;
  int target = -1;  // bone for rotate/translate/scale, slot for attachment/colour
  struct Key {
    float time = 0;
    float values[4] = {0, 0, 0, 0};  // angle; x, y; r, g, b, a
    Curve curve;                     // towards the next key
    std::string name;                // attachment name (empty: none)
    std::vector<int> drawOrder;      // slot indices in drawing order (empty: the setup order)
    Event event;
  };
  std::vector<Key> keys;
  // An earlier timeline of the same animation keyed at the same times with the same curves,
  // whose key lookup and eased fraction serve this one too; -1 for none.
  int sharesKeysWith = -1;
  // The index of the last key at or before `time`, -1 before the first.
  int KeyAt(float time) const;
  // Keyed values at `time`, interpolated (count values).
  void ValuesAt(float time, int count, float* out) const;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  bool hasEvents = false;  // whether the state needs to look for event keys at all
  // Links the timelines keyed alike (sharesKeysWith); done once when the animation is read.
  void ShareKeyLookups();
};

struct SkeletonData {
  std::string name;
  std::string atlas;  // the atlas its sprites come from; empty: any
  std::vector<BoneData> bones;
  std::vector<int> boneOrder;  // parents before children
  std::vector<SlotData> slots;
  std::vector<Skin> skins;  // skins[0] is "default"
  std::map<std::string, EventData> events;
  std::map<std::string, Animation> animations;

  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  const Skin* FindSkin(std::string_view name) const;
  const Animation* FindAnimation(std::string_view name) const;
  const Skin& DefaultSkin() const { return skins.front(); }
};

// Reads our JSON form; `fileName` names the source in errors. Throws SkeletonDataError.
std::shared_ptr<const SkeletonData> ReadSkeletonData(std::string_view json, std::string_view fileName);

// Every region or mesh sprite must be one `hasSprite` knows; throws naming file, skin, slot and
// attachment otherwise.
void CheckRegions(const SkeletonData& data, std::string_view fileName,
                  const std::function<bool(std::string_view)>& hasSprite);

}  // namespace skiff::engine::skeleton
