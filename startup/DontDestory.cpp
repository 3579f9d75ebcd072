/*
 * Makes its object survive scene loads, but only if this component is the singleton's instance.
 */
#include "startup/DontDestory.h"

#include "engine/SceneObject.h"

namespace skiff {

void DontDestory::Awake() {
  Singleton<DontDestory>::Awake();
  if (Instance() == this) sceneObject().DontDestroyOnLoad();
}

}  // namespace skiff
