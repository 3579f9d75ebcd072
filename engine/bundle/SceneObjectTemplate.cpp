// A template is the scene JSON of one object tree; instantiating hands it to the scene-file
// builder, which creates the objects, adds their registered components and sets their fields.
#include "engine/SceneFile.h"
#include "engine/bundle/Assets.h"

namespace skiff::engine {

SceneObject* SceneObjectTemplate::Instantiate(SceneObject* parent) const {
  if (!IsAlive()) return nullptr;
  return SceneFile::Instantiate(tree_, parent);
}

}  // namespace skiff::engine
