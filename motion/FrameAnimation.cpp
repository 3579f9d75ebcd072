// The flip-books, the delayed animation, the graphic bridge and the frame clock; their template
// registration, the sequence data's asset kind and the UI kinds of clip properties.
#include "motion/FrameAnimation.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "assets/AssetBundleInfo.h"
#include "assets/AssetReferenceResolver.h"
#include "engine/Animation.h"
#include "engine/AssetReference.h"
#include "engine/Log.h"
#include "engine/Record.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/animation/ClipCurves.h"
#include "engine/bundle/Assets.h"
#include "engine/bundle/SpriteReference.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Renderer.h"
#include "engine/ui/SpriteRenderer.h"
#include "util/TimeTask.h"

namespace skiff::engine {
// In a template: the record key of a "SequenceFrameData" data asset, or the record inline.
template <>
struct FieldCodec<std::shared_ptr<skiff::SequenceFrameData>> {
  // A null pointer is written as JSON null. Data that was reached through a reference goes back as
  // its key, so the template keeps pointing at the asset; only data without a key is written out
  // as a full record.
  static nlohmann::json ToJson(const std::shared_ptr<skiff::SequenceFrameData>& data) {
    if (!data) return nullptr;
    if (const std::string* key = HeldReferenceKey(data)) return *key;
    return FieldCodec<skiff::SequenceFrameData>::ToJson(*data);
  }
  // An object without an "asset" member is taken as the record itself and gets its own fresh copy.
  // Anything else, such as a plain key, null or an object with "asset", goes to the reference
  // codec, and HoldReference keeps the data tied to its key for ToJson.
  static std::shared_ptr<skiff::SequenceFrameData> FromJson(const nlohmann::json& j) {
    if (j.is_object() && !j.contains("asset"))
      return std::make_shared<skiff::SequenceFrameData>(FieldCodec<skiff::SequenceFrameData>::FromJson(j));
    return HoldReference(FieldCodec<AssetRef<skiff::SequenceFrameData>>::FromJson(j));
  }
};
}  // namespace skiff::engine

namespace skiff {

using engine::Color;
using engine::Sprite;

// ---- SequenceFrameData ----------------------------------------------------------------------

std::shared_ptr<Sprite> SequenceFrameData::GetFrameName(int index) const {
  // The sign is tested before the cast, since a negative index cast to size_t would become a huge
  // one. With 4 frames, 0 to 3 pass, while -1 and 4 throw.
  if (index < 0 || index >= static_cast<int>(frameName.size()))
    throw std::out_of_range("SequenceFrameData.GetFrameName: index " + std::to_string(index) + " is outside the " +
                            std::to_string(frameName.size()) + " frames");
  return frameName[static_cast<std::size_t>(index)];
}

void SequenceFrameData::Fields(engine::RecordFields<SequenceFrameData>& f) {
  f.Field("atlasName", &SequenceFrameData::atlasName)
      .Field("prefixName", &SequenceFrameData::prefixName)
      .Field("frameName", &SequenceFrameData::frameName)
      .Field("frameRate", &SequenceFrameData::frameRate);
}

// ---- the flip-books -------------------------------------------------------------------------

void SequenceFrameBase::ResetFrames() {
  // The index goes back to 0 even without an asset. allCount and rate then keep their former
  // values, which does no harm because Step and both Update methods test asset first.
  frameIndex = 0;
  if (!asset) return;
  // The count is taken here and Step only ever lowers it, so frames added to the list later are
  // not played until the next Reset.
  allCount = static_cast<int>(asset->frameName.size());
  // A rate of 0 or less would step without end: such a list shows its first frame only.
  rate = asset->frameRate > 0 ? 1.0f / asset->frameRate : 0.0f;
  // An empty list shows nothing, as GetFrameName(0) would throw for it. Passing false marks this
  // frame as not stepped, which makes SequenceFrame leave the renderer's colour alone.
  if (allCount > 0) ShowFrame(asset->GetFrameName(0), false);
}

bool SequenceFrameBase::Step(float frameTime) {
  // Having nothing to step is not the end of a run, so the answer is true and SequenceFrame stays
  // active. Writing the test as a negation also stops a rate that is NaN.
  if (!asset || allCount <= 0 || !(rate > 0)) return true;
  // The list may have been swapped for a shorter one since the last Reset.
  allCount = std::min(allCount, static_cast<int>(asset->frameName.size()));
  if (allCount <= 0) return true;
  delta_ += frameTime;
  while (delta_ > rate) {
    delta_ -= rate;
    frameIndex += 1;
    // If the list shrank below the current index, this test catches it too: a looping run goes
    // back to frame 0 and an unlooped one ends.
    if (frameIndex >= allCount) {
      if (!loop) {
        frameIndex = allCount;  // stays past the end, never read as a frame
        // Leaves before ShowFrame below, because the index now equals the count and GetFrameName
        // may throw for it.
        PastTheEnd();
        return false;
      }
      frameIndex = 0;
    }
    // Runs for each step, so when one update covers several periods the sprite of the last step is
    // the one that remains.
    ShowFrame(asset->GetFrameName(frameIndex), true);
  }
  return true;
}

// A renderer assigned beforehand is kept; only an empty reference is filled from the object's own
// components.
void SequenceFrame::Awake() {
  if (!spriteRenderer)
    spriteRenderer = engine::Ref<engine::SpriteRenderer>(sceneObject().GetComponent<engine::SpriteRenderer>());
  // The alpha stored here is never applied: steps show the renderer opaque.
  if (auto* r = spriteRenderer.get()) color_ = {r->color.r, r->color.g, r->color.b, 0};
}

// PastTheEnd switched the renderer off and Update cleared active, so both are restored before the
// first frame is shown. The base class calls this from OnEnable, which means that enabling the
// component restarts the run.
void SequenceFrame::Reset() {
  if (auto* r = spriteRenderer.get()) r->SetEnabled(true);
  active = true;
  ResetFrames();
}

// Once Step reports the end, active stays false and nothing moves until Reset. An asset assigned
// while allCount is still 0 does not play either until Reset has counted its frames.
void SequenceFrame::Update() {
  if (!asset || !active || allCount <= 0) return;
  if (!Step(static_cast<float>(engine::Time::deltaTime()))) active = false;
}

// The frame shown by Reset keeps whatever colour the renderer has. Each later step writes the red,
// green and blue read in Awake with alpha 1, so a colour set on the renderer in between lasts only
// until the next step.
void SequenceFrame::ShowFrame(const std::shared_ptr<Sprite>& sprite, bool stepped) {
  auto* r = spriteRenderer.get();
  if (!r) return;
  r->sprite = sprite;
  if (stepped) r->color = {color_.r, color_.g, color_.b, 1};
}

void SequenceFrame::PastTheEnd() {
  if (auto* r = spriteRenderer.get()) r->SetEnabled(false);
}

void SequenceImageFrame::Awake() {
  if (!spriteRenderer) spriteRenderer = engine::Ref<engine::Image>(sceneObject().GetComponent<engine::Image>());
  // scale is applied once, here, to the transform of the image's own object; changing the field
  // afterwards does not resize anything by itself.
  if (auto* image = spriteRenderer.get()) image->transform().SetLocalScale({scale, scale, scale});
}

void SequenceImageFrame::Reset() {
  if (auto* image = spriteRenderer.get()) image->SetEnabled(true);
  ResetFrames();
}

// Unlike SequenceFrame, this kind neither reads nor clears active. After an unlooped end the clock
// goes on, and each further period comes back to PastTheEnd, which disables the image again.
void SequenceImageFrame::Update() {
  if (!asset || allCount <= 0) return;
  Step(static_cast<float>(engine::Time::deltaTime()));
}

// The stepped flag is ignored because the image's colour is left alone in both cases.
void SequenceImageFrame::ShowFrame(const std::shared_ptr<Sprite>& sprite, bool) {
  if (auto* image = spriteRenderer.get()) image->sprite = sprite;
}

void SequenceImageFrame::PastTheEnd() {
  if (auto* image = spriteRenderer.get()) image->SetEnabled(false);
}

// ---- AnimationDelay -------------------------------------------------------------------------

void AnimationDelay::Awake() {
  m_animation = engine::Ref<engine::Animation>(sceneObject().GetComponent<engine::Animation>());
  if (!m_animation) engine::Destroy(this);
}

// m_isPlay is true while a delay is pending, and Cancel does not clear it. A component disabled
// during its wait therefore does not start over when enabled again, whereas one whose animation
// has started hides the object and waits anew.
void AnimationDelay::OnEnable() {
  // Without an animation this component is on its way out: it must not hide the object.
  if (!m_animation || m_isPlay) return;
  Play();
}

// Scales the object to localScale and schedules the real start. A call during a wait drops the
// pending start and begins the full wait again: with m_waittime 2, calls at 0 s and 1.5 s start
// the animation once, at 3.5 s.
void AnimationDelay::Play() {
  m_isPlay = true;
  transform().SetLocalScale(localScale);
  if (!m_animation) return;
  Cancel();
  // The callback can outlive this component, so it captures a Ref that yields null after
  // destruction; a captured this would dangle.
  engine::Ref<AnimationDelay> self(this);
  m_coro = TimeTask::DelayInvoke(m_waittime, Action::FromFunction([self] {
                                   AnimationDelay* delay = self.get();
                                   if (!delay) return;
                                   // The scheduled call has fired, so its handle is dropped first;
                                   // isWaiting then reads false, and a later Cancel has nothing to
                                   // stop.
                                   delay->m_coro = nullptr;
                                   // The scale becomes one on every axis, whatever it was before
                                   // Play.
                                   delay->transform().SetLocalScale(engine::Vector3::one());
                                   if (auto* animation = delay->m_animation.get()) animation->Play();
                                   delay->m_isPlay = false;
                                 }),
                                 isRealTime);
}

// Clearing the handle makes a repeated call harmless, as when OnDisable is followed by OnDestroy.
void AnimationDelay::Cancel() {
  if (!m_coro) return;
  TimeTask::StopInvoke(m_coro);
  m_coro = nullptr;
}

void AnimationDelay::OnDisable() { Cancel(); }
void AnimationDelay::OnDestroy() { Cancel(); }

// ---- GraphicAnimation -----------------------------------------------------------------------

void GraphicAnimation::Data::Fields(engine::RecordFields<Data>& f) {
  f.Field("name", &Data::name).Field("type", &Data::type).Field("enable", &Data::enable);
}

engine::Graphic* GraphicAnimation::graphic() const { return graphic_.get(); }

void GraphicAnimation::Awake() {
  graphic_ = engine::Ref<engine::Graphic>(sceneObject().GetComponent<engine::Graphic>());
  renderer_ = engine::Ref<engine::Renderer>(sceneObject().GetComponent<engine::Renderer>());
  if (auto* g = graphic_.get()) graphicMat_ = g->material;
  // Graphic and renderer now refer to the same material; LateUpdate keeps them in step when it
  // swaps in a copy.
  if (auto* r = renderer_.get()) r->material = graphicMat_;
}

// Reads the renderer's property block into a local one and passes on each enabled entry according
// to its type. Running late matters: the values written during this frame's updates are then
// already in the block.
void GraphicAnimation::LateUpdate() {
  engine::Renderer* r = renderer_.get();
  engine::Graphic* g = graphic_.get();
  if (!r || !g || !r->HasPropertyBlock()) return;
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  for (const Data& entry : Property) {
    if (!entry.enable) continue;
    // A colour goes to the graphic itself, so it works without a material. With several enabled
    // colour entries the last one in the list wins.
    if (entry.type == "Color") {
      g->color = block.GetColor(entry.name);
      continue;
    }
    const bool isFloat = entry.type == "Float" || entry.type == "Range";
    if (!isFloat && entry.type != "Vector") continue;
    if (!graphicMat_) continue;  // the default material has no values to set
    // The material may be shared with other graphics: write on a copy of our own.
    if (!ownMaterial_) {
      // The copy is made on the first float or vector entry and only once, guarded by
      // ownMaterial_. Graphics that animate nothing but colour thus go on sharing their material.
      graphicMat_ = graphicMat_->Copy();
      ownMaterial_ = true;
      g->material = graphicMat_;
      r->material = graphicMat_;
    }
    if (isFloat) graphicMat_->SetFloat(entry.name, block.GetFloat(entry.name));
    else graphicMat_->SetVector(entry.name, block.GetVector(entry.name));
    g->SetMaterialDirty();
  }
}

// ---- SpriteAnimation ------------------------------------------------------------------------

void SpriteAnimation::Awake() {
  // An Image is preferred over a SpriteRenderer. With neither, component_ stays empty and SetColor
  // only records the colour.
  engine::Component* found = sceneObject().GetComponent<engine::Image>();
  if (!found) found = sceneObject().GetComponent<engine::SpriteRenderer>();
  component_ = engine::Ref<engine::Component>(found);
}

void SpriteAnimation::SetColor(Color color) {
  color_ = color;
  engine::Component* c = component_.get();
  if (auto* image = dynamic_cast<engine::Image*>(c)) image->color = color;
  else if (auto* sprite = dynamic_cast<engine::SpriteRenderer*>(c)) sprite->color = color;
}

// Besides restarting the index, this brings back AlphaOne, undoing the AlphaZero that an unlooped
// end leaves behind. Play alone does not restore the colour.
void SpriteAnimation::ResetToBeginning() {
  mActive = true;
  frameIndex = 0;
  SetColor(AlphaOne);
}

void SpriteAnimation::Update() {
  if (!mActive || mSpriteNames.size() <= 1 || mFPS <= 0) return;
  const float period = 1.0f / static_cast<float>(mFPS);
  // One update adds at most a second, which bounds the loop below: at 30 frames per second a 10 s
  // stall costs about 30 steps instead of 300.
  mDelta += std::min(1.0f, static_cast<float>(engine::Time::deltaTime()));
  while (mDelta > period) {
    mDelta -= period;
    frameIndex += 1;
    if (frameIndex >= static_cast<int>(mSpriteNames.size())) {
      frameIndex = 0;
      // At the end of the list the clock stays active only when looping. With 3 unlooped names the
      // index runs 0, 1, 2, then returns to 0 with the colour set to AlphaZero.
      mActive = mLoop;
      if (!mActive) {
        SetColor(AlphaZero);
        return;
      }
    }
  }
}

// ---- registration ---------------------------------------------------------------------------

namespace {

// Turns a one-letter suffix into its position in letters, so "b" in "rgba" gives 2. The size test
// also protects suffix[0] from an empty suffix. The key is left empty for callers that need none.
std::optional<std::pair<std::string, int>> Channel(std::string_view letters, std::string_view suffix) {
  if (suffix.size() != 1) return std::nullopt;
  auto at = letters.find(suffix[0]);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair<std::string, int>{"", static_cast<int>(at)};
}

void AddUiClipProperties() {
  // color.r|g|b|a: the object's UI graphic, else its sprite renderer.
  engine::AddClipPropertyKind(
      "color",
      {[](std::string_view rest) { return Channel("rgba", rest); },
       [](engine::SceneObject& object, const std::string&, const engine::ClipChannels& c) {
         // Channels the clip does not animate keep their present value: with only alpha given as
         // 0.5, (1, 0, 0, 1) becomes (1, 0, 0, 0.5).
         auto apply = [&](Color& color) {
           color = {c[0].value_or(color.r), c[1].value_or(color.g), c[2].value_or(color.b), c[3].value_or(color.a)};
         };
         if (auto* g = object.GetComponent<engine::Graphic>()) apply(g->color);
         else if (auto* s = object.GetComponent<engine::SpriteRenderer>()) apply(s->color);
       },
       "color.r|g|b|a"});
  // material.NAME (a float), material.NAME.r|g|b|a (a colour), material.NAME.x|y|z|w (a vector),
  // into the first renderer's property block. The key carries the kind: "f:", "c:" or "v:".
  engine::AddClipPropertyKind(
      "material",
      {[](std::string_view rest) -> std::optional<std::pair<std::string, int>> {
         if (rest.empty()) return std::nullopt;
         // The last dot separates the channel, so a name may itself contain dots: "a.b.r" is the
         // colour "a.b", channel 0. A suffix that is not a channel letter is refused, not read as
         // part of a float's name.
         auto dot = rest.rfind('.');
         if (dot == std::string_view::npos) return std::pair<std::string, int>{"f:" + std::string(rest), 0};
         std::string name(rest.substr(0, dot));
         if (name.empty()) return std::nullopt;
         // "rgba" and "xyzw" share no letter, so the order of these two tests does not matter. The
         // prefix keeps "NAME.r" and "NAME.x" under different keys.
         if (auto c = Channel("rgba", rest.substr(dot + 1))) return std::pair{"c:" + name, c->second};
         if (auto v = Channel("xyzw", rest.substr(dot + 1))) return std::pair{"v:" + name, v->second};
         return std::nullopt;
       },
       [](engine::SceneObject& object, const std::string& key, const engine::ClipChannels& c) {
         auto* renderer = object.GetComponent<engine::Renderer>();
         if (!renderer) return;
         // This is the renderer's own block, taken by reference, and it is what
         // GraphicAnimation::LateUpdate later reads. Each branch falls back on the stored value
         // for a channel that is absent.
         engine::MaterialPropertyBlock& block = renderer->propertyBlock();
         // Removes the two-character prefix; the parser above builds every key with one, followed
         // by a name that is not empty.
         const std::string name = key.substr(2);
         if (key[0] == 'f') {
           block.SetFloat(name, c[0].value_or(block.GetFloat(name)));
         } else if (key[0] == 'c') {
           Color v = block.GetColor(name);
           block.SetColor(name, {c[0].value_or(v.r), c[1].value_or(v.g), c[2].value_or(v.b), c[3].value_or(v.a)});
         } else {
           engine::Vector4 v = block.GetVector(name);
           block.SetVector(name, {c[0].value_or(v.x), c[1].value_or(v.y), c[2].value_or(v.z), c[3].value_or(v.w)});
         }
       },
       "material.NAME[.r|g|b|a|.x|y|z|w]"});
}

// Shared members go through FlipBookField because &F::loop has the type of a SequenceFrameBase
// member, while the registry takes members of F. spriteRenderer and Reset are declared in F itself
// and need no conversion.
template <class F>
void RegisterFlipBook(std::string name) {
  engine::ComponentRegistry::Register<F>(std::move(name))
      .Field("spriteRenderer", &F::spriteRenderer)
      .Field("loop", FlipBookField<F>(&SequenceFrameBase::loop))
      .Field("asset", FlipBookField<F>(&SequenceFrameBase::asset))
      .Field("scale", FlipBookField<F>(&SequenceFrameBase::scale))
      .Field("filter", FlipBookField<F>(&SequenceFrameBase::filter))
      .Method("Reset", &F::Reset);
}

}  // namespace

void RegisterFrameAnimationComponents() {
  engine::RegisterAnimationComponents();
  AddUiClipProperties();
  AssetReferenceResolver::Instance().AddKind<SequenceFrameData>(
      "sequence frames", [](AssetBundleInfo& info, const std::string& key) -> std::shared_ptr<SequenceFrameData> {
        auto asset = info.LoadAsset<engine::DataAsset>(key);
        // A key that loads nothing, or a data asset of another type, gives null instead of a
        // record with default values.
        if (!asset || asset->typeName() != "SequenceFrameData") return nullptr;
        return std::make_shared<SequenceFrameData>(asset->Read<SequenceFrameData>());
      });

  using engine::ComponentRegistry;
  RegisterFlipBook<SequenceFrame>("SequenceFrame");
  RegisterFlipBook<SequenceImageFrame>("SequenceImageFrame");
  // The animation reference is not a field here, since Awake looks it up on the object.
  ComponentRegistry::Register<AnimationDelay>("AnimationDelay")
      .Field("m_waittime", &AnimationDelay::m_waittime)
      .Field("localScale", &AnimationDelay::localScale)
      .Field("isRealTime", &AnimationDelay::isRealTime)
      .Method("Play", &AnimationDelay::Play);
  ComponentRegistry::Register<GraphicAnimation>("GraphicAnimation").Field("Property", &GraphicAnimation::Property);
  ComponentRegistry::Register<SpriteAnimation>("SpriteAnimation")
      .Field("frameIndex", &SpriteAnimation::frameIndex)
      .Field("mFPS", &SpriteAnimation::mFPS)
      .Field("mLoop", &SpriteAnimation::mLoop)
      .Field("mSpriteNames", &SpriteAnimation::mSpriteNames)
      .Field("mPrefix", &SpriteAnimation::mPrefix)
      .Field("mDelta", &SpriteAnimation::mDelta)
      .Field("mActive", &SpriteAnimation::mActive)
      .Field("AlphaZero", &SpriteAnimation::AlphaZero)
      .Field("AlphaOne", &SpriteAnimation::AlphaOne)
      .Method("Play", &SpriteAnimation::Play)
      .Method("Pause", &SpriteAnimation::Pause)
      .Method("ResetToBeginning", &SpriteAnimation::ResetToBeginning);
}

}  // namespace skiff
