// PourOnParticle: shows its particle systems at an explicit simulation time rather than letting
// them run. Every frame each system is restarted with its seed held and simulated to
// startTime + its own accumulated time (the frame time × its simulation speed ×
// simulationSpeedScale), so what shows depends only on that time: scale 0 freezes the systems,
// and a negative time shows them empty. A system destroyed under it is skipped.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace skiff::engine {
class ParticleSystem;
}

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff::ui {

class PourOnParticle : public engine::Component {
 public:
  float startTime = 0;
  float simulationSpeedScale = 1;

  // The systems of the object and its active children, found when first enabled.
  const std::vector<engine::Ref<engine::ParticleSystem>>& particleSystems() const { return particleSystems_; }
  const std::vector<float>& simulationTimes() const { return simulationTimes_; }

  void setParticleState(float time, int iState);

  void OnEnable() override;
  void Update() override;

 private:
  bool found_ = false;
  std::vector<engine::Ref<engine::ParticleSystem>> particleSystems_;
  std::vector<float> simulationTimes_;
};

// Template fields of the particle components (the host engine's systems and this one).
void RegisterParticleUiComponents();
// ParticleSystem and PourOnParticle in Lua.
void BindUiParticles(engine::lua::LuaState& state);

}  // namespace skiff::ui
