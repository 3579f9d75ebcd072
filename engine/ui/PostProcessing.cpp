/*
 * Blends the vignettes of the enabled global volumes that a camera's layer mask takes into one,
 * which the camera keeps until the next resolve. Volumes enter a shared list while enabled;
 * CameraData reads it through allVolumes, once at Start and then in each LateUpdate if its mode or
 * the pipeline's flag says so. The record of warmed shader variants is separate state, also shared
 * by the whole program.
 */
#include "engine/ui/PostProcessing.h"

#include <algorithm>

#include "engine/Record.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"

namespace skiff::engine {

void VignetteRecord::Fields(RecordFields<VignetteRecord>& f) {
  f.Field("active", &VignetteRecord::active)
      .Field("color", &VignetteRecord::color)
      .Field("intensity", &VignetteRecord::intensity)
      .Field("smoothness", &VignetteRecord::smoothness);
}

namespace {
std::vector<Volume*>& EnabledVolumes() {
  static std::vector<Volume*> volumes;
  return volumes;
}

std::vector<std::string>& WarmedVariants() {
  static std::vector<std::string> variants;
  return variants;
}
}  // namespace

// Changes an existing vignette in place, leaving the profile's other effects alone. Values read
// back may differ from those written: intensity 1.5 comes back as 1, smoothness 0 as 0.01.
void Volume::SetVignetteRecord(VignetteRecord record) {
  Vignette* vignette = profile.Get<Vignette>();
  if (vignette == nullptr) vignette = profile.Add<Vignette>();
  vignette->active = record.active;
  vignette->color = record.color;
  vignette->intensity = std::clamp(record.intensity, 0.0f, 1.0f);
  vignette->smoothness = std::clamp(record.smoothness, 0.01f, 1.0f);
}

VignetteRecord Volume::vignetteRecord() const {
  const Vignette* vignette = profile.Get<Vignette>();
  // A profile without a vignette reads as inactive, although a default record is active.
  if (vignette == nullptr) return {false, {0, 0, 0, 1}, 0.0f, 0.2f};
  return {vignette->active, vignette->color, vignette->intensity, vignette->smoothness};
}

std::vector<Volume*> Volume::allVolumes() {
  std::vector<Volume*> volumes;
  for (Volume* v : EnabledVolumes())
    if (v->isActiveAndEnabled()) volumes.push_back(v);
  // Stable, so among equal priorities the volume enabled last stays last and is blended over the
  // others.
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const Volume* a, const Volume* b) { return a->priority < b->priority; });
  return volumes;
}

void Volume::OnEnable() {
  // Removing first keeps a single entry per volume. The list holds plain pointers, so a volume
  // must leave it through OnDisable before it is destroyed.
  std::erase(EnabledVolumes(), this);
  EnabledVolumes().push_back(this);
}

void Volume::OnDisable() { std::erase(EnabledVolumes(), this); }

Camera* CameraData::camera() const { return sceneObject().GetComponent<Camera>(); }

// The result points into the camera's own vector: edits through it change the stack, and it must
// not be kept beyond the camera's life.
std::vector<Ref<Camera>>* CameraData::cameraStack() const {
  if (renderType != CameraRenderType::Base) return nullptr;
  Camera* c = camera();
  return c == nullptr ? nullptr : &c->cameraStack;
}

bool CameraData::updatesVolumesEveryFrame() const {
  switch (volumeFrameworkUpdateMode) {
    case VolumeFrameworkUpdateMode::EveryFrame:
      return true;
    case VolumeFrameworkUpdateMode::ViaScripting:
      return false;
    case VolumeFrameworkUpdateMode::UsePipelineSettings:
      break;
  }
  // Read on each call, so a change of the flag reaches the cameras that follow it at their next
  // LateUpdate.
  return RenderPipeline::volumesUpdateEveryFrame;
}

// Lowest priority first, each volume's weight laying its values over what is below, so the
// highest priority at full weight decides.
void CameraData::UpdateVolumeStack() {
  ++volumeUpdates_;
  Vignette resolved;
  // A new Vignette is active by default, so it is switched off until a volume contributes. With
  // post-processing off this inactive result still replaces the previous one.
  resolved.active = false;
  if (renderPostProcessing) {
    for (Volume* volume : Volume::allVolumes()) {
      if (!volume->isGlobal || !volumeLayerMask.Contains(volume->sceneObject().layer())) continue;
      const Vignette* v = volume->profile.Get<Vignette>();
      if (v == nullptr || !v->active) continue;
      const float w = std::clamp(volume->weight, 0.0f, 1.0f);
      resolved.active = true;
      resolved.color = Color::Lerp(resolved.color, v->color, w);
      // Starting from 0, a volume of intensity 0.4 at weight 1 gives 0.4; a higher one of 0.8 at
      // weight 0.5 then gives 0.4 + 0.4 * 0.5 = 0.6.
      resolved.intensity += (v->intensity - resolved.intensity) * w;
      resolved.smoothness += (v->smoothness - resolved.smoothness) * w;
    }
  }
  vignette_ = resolved;
}

// Runs whatever the update mode, so a ViaScripting camera has resolved values before a script
// first asks.
void CameraData::Start() { UpdateVolumeStack(); }

void CameraData::LateUpdate() {
  if (updatesVolumesEveryFrame()) UpdateVolumeStack();
}

bool RenderPipeline::volumesUpdateEveryFrame = false;

int RenderPipeline::WarmUpShaderVariants(const std::vector<std::string>& variants) {
  int added = 0;
  for (const auto& variant : variants) {
    // Checked against the growing list, so repeats within one call count once too: a, b, a on an
    // empty record returns 2.
    if (std::find(WarmedVariants().begin(), WarmedVariants().end(), variant) != WarmedVariants().end()) continue;
    WarmedVariants().push_back(variant);
    ++added;
  }
  return added;
}

const std::vector<std::string>& RenderPipeline::warmedVariants() { return WarmedVariants(); }

// Enabled volumes stay listed, since their own OnEnable and OnDisable keep that list.
void RenderPipeline::ResetForTests() {
  WarmedVariants().clear();
  volumesUpdateEveryFrame = false;
}

void RegisterPostProcessingComponents() {
  ComponentRegistry::Register<CameraData>("CameraData")
      .Field("renderType", &CameraData::renderType)
      .Field("renderPostProcessing", &CameraData::renderPostProcessing)
      .Field("volumeFrameworkUpdateMode", &CameraData::volumeFrameworkUpdateMode)
      .Field("volumeLayerMask", &CameraData::volumeLayerMask)
      .Field("transparencySortMode", &CameraData::transparencySortMode)
      .Field("transparencySortAxis", &CameraData::transparencySortAxis);
  // The vignette goes through the getter and setter instead of a plain field, so template values
  // are clamped and land in the profile.
  ComponentRegistry::Register<Volume>("Volume")
      .Field("isGlobal", &Volume::isGlobal)
      .Field("priority", &Volume::priority)
      .Field("weight", &Volume::weight)
      .Property("vignette", &Volume::vignetteRecord, &Volume::SetVignetteRecord);
}

}  // namespace skiff::engine
