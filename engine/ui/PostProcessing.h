// The render pipeline's side of the cameras: per-camera data, post-processing volumes with their
// effects, and the shader-variant warm-up.
//
// A `CameraData` beside a `Camera` says how the pipeline treats it: a base camera owns the camera
// stack (the camera's own list of overlays), an overlay is drawn into a base's stack. It also
// holds the transparency sort (how the presenter orders transparent world sprites) and when the
// camera's volume values are brought up to date: every frame, only when a script asks
// (UpdateVolumeStack), or as the pipeline's own setting says. The values are resolved at the
// camera's late step, after the frame's updates and tweens, so what `vignette()` holds is what
// this frame's presenter draws.
//
// A `Volume` holds a profile, a list of effects each with its own type; a global volume whose
// layer the camera's volume mask takes applies everywhere, the highest priority last so it wins.
// Only the vignette effect (colour, intensity, smoothness) is drawn today; a profile may hold
// other kinds, which the lookups by exact type skip.
//
// The warm-up has no GPU programs to compile headless: it records which variants were asked for,
// in order, so a presenter compiles the same list and tests see that the step ran.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/Layer.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace skiff::engine {

class Camera;
template <class T>
class RecordFields;

enum class CameraRenderType : int { Base = 0, Overlay = 1 };
enum class VolumeFrameworkUpdateMode : int { EveryFrame = 0, ViaScripting = 1, UsePipelineSettings = 2 };
enum class TransparencySortMode : int { Default = 0, Perspective = 1, Orthographic = 2, CustomAxis = 3 };

// One effect of a profile; `active` false leaves it out of the blend.
struct VolumeEffect {
  virtual ~VolumeEffect() = default;
  bool active = true;
};

// Darkens (or tints) the screen's edges: colour at the rim, intensity 0 (none) to 1, smoothness
// of the fall-off 0.01 to 1.
struct Vignette : VolumeEffect {
  Color color{0, 0, 0, 1};
  float intensity = 0.0f;
  float smoothness = 0.2f;
};

// A glow over bright parts; kept in profiles, not drawn yet.
struct Bloom : VolumeEffect {
  float intensity = 0.0f;
};

class VolumeProfile {
 public:
  std::vector<std::shared_ptr<VolumeEffect>> components;

  // The first effect whose type is exactly T, or nullptr.
  template <class T>
  T* Get() const {
    for (const auto& c : components) {
      if (!c) continue;
      const VolumeEffect& effect = *c;
      if (typeid(effect) == typeid(T)) return static_cast<T*>(c.get());
    }
    return nullptr;
  }
  template <class T>
  T* Add() {
    components.push_back(std::make_shared<T>());
    return static_cast<T*>(components.back().get());
  }
};

// The vignette as templates write it into a volume's profile.
struct VignetteRecord {
  bool active = true;
  Color color{0, 0, 0, 1};
  float intensity = 0.0f;
  float smoothness = 0.2f;
  static void Fields(RecordFields<VignetteRecord>& f);
};

class Volume : public Component {
 public:
  bool isGlobal = true;
  float priority = 0.0f;
  float weight = 1.0f;  // 0 to 1: how much of its effects' values it lays over those below
  VolumeProfile profile;

  // Sets the profile's vignette from a template's record (adding one when there is none).
  void SetVignetteRecord(VignetteRecord record);
  VignetteRecord vignetteRecord() const;

  // Enabled volumes of active objects, lowest priority first.
  static std::vector<Volume*> allVolumes();
  void OnEnable() override;
  void OnDisable() override;
};

class CameraData : public Component {
 public:
  CameraRenderType renderType = CameraRenderType::Base;
  bool renderPostProcessing = true;
  VolumeFrameworkUpdateMode volumeFrameworkUpdateMode = VolumeFrameworkUpdateMode::UsePipelineSettings;
  LayerMask volumeLayerMask = LayerMask::Everything();
  TransparencySortMode transparencySortMode = TransparencySortMode::Default;
  Vector3 transparencySortAxis{0, 0, 1};

  // The camera on this object, or nullptr.
  Camera* camera() const;
  // The overlays drawn on top of this base camera: its camera's stack; nullptr for an overlay or
  // without a camera.
  std::vector<Ref<Camera>>* cameraStack() const;

  // Whether the late step resolves the volumes this frame (the mode, or the pipeline's setting).
  bool updatesVolumesEveryFrame() const;
  // Resolves the volumes now.
  void UpdateVolumeStack();
  // The values last resolved: what the presenter draws.
  const Vignette& vignette() const { return vignette_; }
  // How many times the volumes were resolved, for tests of the update mode.
  int volumeUpdates() const { return volumeUpdates_; }

  void Start() override;
  void LateUpdate() override;

 private:
  Vignette vignette_;
  int volumeUpdates_ = 0;
};

class RenderPipeline {
 public:
  // The pipeline's own volume setting, which UsePipelineSettings cameras follow.
  static bool volumesUpdateEveryFrame;

  // Records the variants as compiled, in order; returns how many were new.
  static int WarmUpShaderVariants(const std::vector<std::string>& variants);
  static const std::vector<std::string>& warmedVariants();
  static void ResetForTests();
};

// Registers CameraData and Volume (with its vignette record) for templates.
void RegisterPostProcessingComponents();

}  // namespace skiff::engine
