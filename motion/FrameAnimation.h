// Flip-books and small animation helpers placed on objects in templates and driven from Lua.
//
// - SequenceFrameData: an ordered list of sprites and a rate (frames per second); kept in a data
//   asset "SequenceFrameData" (or written inline in a template field).
// - SequenceFrame / SequenceImageFrame: step through such a list on a sprite renderer / a UI
//   image at the data's rate. A frame time longer than several periods advances as many frames
//   in one update; a list that does not loop ends by hiding its renderer (image).
// - AnimationDelay: keeps the object at `localScale` (hidden by default) and plays its legacy
//   animation only after a delay; disabled before, it stays as it is.
// - GraphicAnimation: copies values an animation clip wrote into the renderer's property block
//   onto the UI graphic (colour) and its material (floats, vectors), after every frame's updates.
// - SpriteAnimation: a frame clock over a list of names; it only colours what it finds (the
//   names are never turned into sprites).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace skiff::engine {
class Animation;
class CancellationTokenSource;
class Graphic;
class Image;
class Material;
class Renderer;
class Sprite;
class SpriteRenderer;
template <class T>
class RecordFields;
}  // namespace skiff::engine

namespace skiff {

struct SequenceFrameData {
  std::string atlasName;
  std::string prefixName;
  std::vector<std::shared_ptr<engine::Sprite>> frameName;
  float frameRate = 10;

  // Throws std::out_of_range naming the index and the count for an index outside the list.
  std::shared_ptr<engine::Sprite> GetFrameName(int index) const;
  static void Fields(engine::RecordFields<SequenceFrameData>& fields);
};

// The record a sequence was named by; no operation reads it.
struct SeqFrameRecord {
  std::string atlasNmae;
  std::string seqName;
  SeqFrameRecord(std::string atlas, std::string seq) : atlasNmae(std::move(atlas)), seqName(std::move(seq)) {}
};

// What SequenceFrame and SequenceImageFrame share: the stepping over the data's frames.
class SequenceFrameBase : public engine::Component {
 public:
  bool loop = true;
  std::shared_ptr<SequenceFrameData> asset;
  float rate = 0;  // seconds per frame
  int frameIndex = 0;
  int allCount = 0;
  bool active = true;
  float scale = 1;
  std::string filter;

  float delta() const { return delta_; }
  virtual void Reset() = 0;
  void OnEnable() override { Reset(); }

 protected:
  // Counts the frame time and steps; false once a list that does not loop ran past its end.
  bool Step(float frameTime);
  void ResetFrames();
  // stepped: shown by a step of the clock, not by Reset.
  virtual void ShowFrame(const std::shared_ptr<engine::Sprite>& sprite, bool stepped) = 0;
  virtual void PastTheEnd() = 0;

 private:
  float delta_ = 0;
};

// A shared field as a member of one flip-book type (the registries take members of the type).
template <class F, class M>
M F::*FlipBookField(M SequenceFrameBase::*member) {
  return static_cast<M F::*>(member);
}

class SequenceFrame : public SequenceFrameBase {
 public:
  engine::Ref<engine::SpriteRenderer> spriteRenderer;

  void Reset() override;
  void Awake() override;
  void Update() override;

 private:
  void ShowFrame(const std::shared_ptr<engine::Sprite>& sprite, bool stepped) override;
  void PastTheEnd() override;
  engine::Color color_{1, 1, 1, 0};
};

class SequenceImageFrame : public SequenceFrameBase {
 public:
  engine::Ref<engine::Image> spriteRenderer;

  void Reset() override;
  void Awake() override;
  void Update() override;

 private:
  void ShowFrame(const std::shared_ptr<engine::Sprite>& sprite, bool stepped) override;
  void PastTheEnd() override;
};

class AnimationDelay : public engine::Component {
 public:
  float m_waittime = 0;
  engine::Vector3 localScale;
  bool isRealTime = true;

  void Play();
  bool isPlay() const { return m_isPlay; }
  bool isWaiting() const { return m_coro != nullptr; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Cancel();
  engine::Ref<engine::Animation> m_animation;
  bool m_isPlay = false;
  std::shared_ptr<engine::CancellationTokenSource> m_coro;
};

class GraphicAnimation : public engine::Component {
 public:
  struct Data {
    std::string name;
    std::string type;  // "Color", "Float", "Range" or "Vector"
    bool enable = false;
    static void Fields(engine::RecordFields<Data>& fields);
  };
  std::vector<Data> Property;

  engine::Graphic* graphic() const;
  const std::shared_ptr<engine::Material>& graphicMat() const { return graphicMat_; }

  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Ref<engine::Graphic> graphic_;
  engine::Ref<engine::Renderer> renderer_;
  std::shared_ptr<engine::Material> graphicMat_;
  bool ownMaterial_ = false;
};

class SpriteAnimation : public engine::Component {
 public:
  enum class SAType : int { Image = 0, SPR = 1 };

  int frameIndex = 0;
  int mFPS = 30;
  bool mLoop = true;
  std::vector<std::string> mSpriteNames;
  std::string mPrefix;
  float mDelta = 0;
  bool mActive = true;
  engine::Color AlphaZero{1, 1, 1, 0};
  engine::Color AlphaOne{1, 1, 1, 1};

  int frames() const { return static_cast<int>(mSpriteNames.size()); }
  int framesPerSecond() const { return mFPS; }
  void SetFramesPerSecond(int fps) { mFPS = fps; }
  const std::string& namePrefix() const { return mPrefix; }
  void SetNamePrefix(std::string prefix) { mPrefix = std::move(prefix); }
  bool loop() const { return mLoop; }
  void SetLoop(bool value) { mLoop = value; }
  bool isPlaying() const { return mActive; }
  void Play() { mActive = true; }
  void Pause() { mActive = false; }
  void ResetToBeginning();
  void RebuildSpriteList() {}
  void SetColor(engine::Color color);
  // The colour last set (what the coloured component was given), for scripts reading it back.
  engine::Color color() const { return color_; }

  void Awake() override;
  void Update() override;

 private:
  engine::Ref<engine::Component> component_;
  engine::Color color_{1, 1, 1, 1};
};

// Registers the six components with the templates, the sequence data as an asset kind, and the
// clip properties that need UI components (graphic colours, renderer property blocks).
void RegisterFrameAnimationComponents();

}  // namespace skiff
