// The legacy animation component and its registration.
#include "engine/Animation.h"

#include "engine/Reflection.h"
#include "engine/Time.h"

namespace skiff::engine {

void Animation::Play() {
  elapsed_ = 0;
  playing_ = clipLength > 0;
}

void Animation::Stop() {
  playing_ = false;
  elapsed_ = 0;
}

void Animation::Update() {
  if (!playing_) return;
  elapsed_ += Time::deltaTime();
  // The length is a float: compare with float precision, not double.
  if (elapsed_ + 1e-6 >= clipLength) playing_ = false;
}

namespace detail {
// The kernel's component types (Animation is the only one); the registry calls this on first use.
void RegisterEngineComponents() {
  ComponentRegistry::Register<Animation>("Animation")
      .Field("clipName", &Animation::clipName)
      .Field("clipLength", &Animation::clipLength)
      .Method("Play", &Animation::Play)
      .Method("Stop", &Animation::Stop);
}
}  // namespace detail

}  // namespace skiff::engine
