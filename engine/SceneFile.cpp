// Reading and writing scene and template files. Building runs in two passes with Awake held
// back: first every object and component of the file, then every field (so a reference may
// point anywhere in the file); only then do the hierarchy's Awake/OnEnable calls run. On a
// malformed file what was built is destroyed before any hook ran, and the error names the place.
#include "engine/SceneFile.h"

#include <fstream>
#include <sstream>

#include "engine/EngineState.h"
#include "engine/Log.h"
#include "engine/Reflection.h"

namespace skiff::engine {
namespace {

using nlohmann::json;

// Turns JSON into object trees and object trees back into JSON. TreeBuilder creates objects depth
// first and queues each component's fields; ApplyFields then sets them, with a resolver turning
// paths into objects. Load and Instantiate share one order: Build, ApplyFields, end of the
// builder, RefreshHierarchy, with Undo on any exception. The builder raises the shared
// awakeSuspended counter, so it must be gone before the refresh. SaveNode uses the same resolvers
// in the other direction, so saved paths can be read back.
std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Paths below a template's root; "" is the root.
class TreeResolver : public ReferenceResolver {
 public:
  explicit TreeResolver(const SceneObject& root) : root_(root) {}
  SceneObject* Resolve(std::string_view path) const override { return root_.Find(path); }
  std::optional<std::string> PathOf(const SceneObject& object) const override {
    // An object outside the tree has no path here. Without this check the loop below would climb
    // past the topmost parent to null.
    if (!object.transform().IsChildOf(root_.transform())) return std::nullopt;
    std::string path;
    // Climbs from the object and puts each name in front, leaving out the root's own. For Hand
    // under Arm under the root, path is "Hand", then "Arm/Hand".
    for (const SceneObject* o = &object; o != &root_; o = o->parent())
      path = path.empty() ? o->name() : o->name() + "/" + path;
    return path;
  }

 private:
  const SceneObject& root_;
};

// Paths that start with a root object's name of one scene.
class SceneResolver : public ReferenceResolver {
 public:
  explicit SceneResolver(const Scene& scene) : scene_(scene) {}
  SceneObject* Resolve(std::string_view path) const override {
    // "Ship/Gun/Muzzle" splits at 4 into "Ship" and "Gun/Muzzle". For "Ship" alone find gives
    // npos, so substr takes the whole text and rest is empty.
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Root names need not be unique. A root with the right name but without the rest of the path
    // is passed over and the next one is tried.
    for (SceneObject* root : scene_.rootObjects())
      if (root->name() == rootName)
        if (SceneObject* found = root->Find(rest)) return found;
    return nullptr;
  }
  std::optional<std::string> PathOf(const SceneObject& object) const override {
    if (object.scene() != &scene_) return std::nullopt;
    // Unlike a template path, this one includes the root's name, because Resolve needs it to
    // choose among the scene's roots.
    std::string path = object.name();
    for (const SceneObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
  }

 private:
  const Scene& scene_;
};

// The result points into node and lives only as long as the document does. A member that is
// present with a JSON null still gives a non-null pointer, so "components": null is rejected as
// not an array instead of being treated as absent.
const json* Member(const json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

class TreeBuilder {
 public:
  // Holds Awake back for as long as the builder lives.
  TreeBuilder() { ++State().awakeSuspended; }
  // A counter rather than a flag: if builders nest, Awake stays held back until the outermost one
  // ends.
  ~TreeBuilder() { --State().awakeSuspended; }

  // Creates one object, then its components, then its children by recursion. With a parent the
  // scene argument is not used for placement, since the object takes its parent's scene. An
  // exception leaves the partial tree in place for Undo.
  SceneObject* Build(const json& node, SceneObject* parent, Scene* scene, const std::string& parentPath) {
    if (!node.is_object()) throw SceneFileError("object under \"" + parentPath + "\" is not a JSON object");
    std::string name;
    if (const json* n = Member(node, "name")) {
      if (!n->is_string()) throw SceneFileError("object under \"" + parentPath + "\": \"name\" is not a string");
      name = n->get<std::string>();
    }
    const std::string where = JoinPath(parentPath, name);
    SceneObject* object = parent ? SceneObject::Create(name, parent) : EngineAccess::CreateRoot(name, *scene);
    // Recorded before any later step can throw, so a half-built top is still found by Undo.
    // Children have depth_ of 1 or more and go with their top.
    if (depth_ == 0) roots_.push_back(object);  // the tops are what Undo destroys
    // Restores depth_ on every way out, exceptions included.
    struct Depth {
      int& d;
      Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);

    try {
      if (const json* active = Member(node, "active"))
        EngineAccess::SetActiveFlag(*object, FieldCodec<bool>::FromJson(*active));
      if (const json* t = Member(node, "transform")) ReadTransform(*t, object->transform());
      // SetLayer throws std::invalid_argument for a value such as 32, while ReadTransform throws
      // FieldError. Both are rethrown below as SceneFileError with the object's path.
      if (const json* layer = Member(node, "layer")) object->SetLayer(FieldCodec<int>::FromJson(*layer));
    } catch (const std::invalid_argument& e) {
      throw SceneFileError("object \"" + where + "\": " + e.what());
    } catch (const FieldError& e) {
      throw SceneFileError("object \"" + where + "\": " + e.what());
    }

    if (const json* components = Member(node, "components")) {
      if (!components->is_array()) throw SceneFileError("object \"" + where + "\": \"components\" is not an array");
      for (const json& entry : *components) AddComponent(entry, *object, where);
    }
    if (const json* children = Member(node, "children")) {
      if (!children->is_array()) throw SceneFileError("object \"" + where + "\": \"children\" is not an array");
      // Passing where extends the path used in errors: "Gun" below "Ship" is reported as
      // "Ship/Gun".
      for (const json& child : *children) Build(child, object, scene, where);
    }
    return object;
  }

  // Call once, after the last Build: a reference to an object not yet created could not be
  // resolved.
  void ApplyFields(const ReferenceResolver& resolver) {
    for (auto& p : pending_) {
      // The Ref reads null if the component has been destroyed since it was queued; its fields are
      // then dropped.
      Component* c = p.component.get();
      if (!c) continue;
      // nlohmann::json keeps object keys sorted, so fields are set in key order, not in the order
      // of the file.
      for (auto& [key, value] : p.fields->items()) {
        const ComponentField* field = p.type->FindField(key);
        if (!field) {
          Log::Error("Scene file: " + p.type->name + " on \"" + p.where + "\" has no field \"" + key + "\"");
          continue;
        }
        try {
          field->set(*c, value, &resolver);
        } catch (const std::exception& e) {
          // Whatever a setter throws becomes a SceneFileError, so callers have one type to catch
          // and the message names component, object and field.
          throw SceneFileError(p.type->name + " on \"" + p.where + "\", field \"" + key + "\": " + e.what());
        }
      }
    }
  }

  // Before any hook ran: nothing is awake, so nothing is called.
  void Undo() {
    // DestroyObject calls hooks only for components marked as awoken or enabled, and none are
    // while Awake is held back. Call this while the builder still lives.
    for (auto& root : std::vector<Ref<SceneObject>>(roots_.begin(), roots_.end())) DestroyImmediate(root.get());
    roots_.clear();
  }
  const std::vector<SceneObject*>& roots() const { return roots_; }

 private:
  // One component's "fields" block, kept from AddComponent until ApplyFields.
  struct PendingFields {
    Ref<Component> component;
    const ComponentType* type;
    // Points into the caller's JSON, which must therefore outlive the builder.
    const json* fields;
    std::string where;
  };

  // Keys that are absent leave the transform's current value alone.
  static void ReadTransform(const json& t, Transform& transform) {
    if (!t.is_object()) throw FieldError("\"transform\" is not an object");
    if (const json* v = Member(t, "localPosition")) transform.SetLocalPosition(FieldCodec<Vector3>::FromJson(*v));
    if (const json* v = Member(t, "localEulerAngles")) transform.SetLocalEulerAngles(FieldCodec<Vector3>::FromJson(*v));
    // Read after localEulerAngles, so the quaternion wins when a file gives both.
    if (const json* v = Member(t, "localRotation")) transform.SetLocalRotation(FieldCodec<Quaternion>::FromJson(*v));
    if (const json* v = Member(t, "localScale")) transform.SetLocalScale(FieldCodec<Vector3>::FromJson(*v));
  }

  void AddComponent(const json& entry, SceneObject& object, const std::string& where) {
    if (!entry.is_object()) throw SceneFileError("object \"" + where + "\": a component is not a JSON object");
    const json* typeName = Member(entry, "type");
    if (!typeName || !typeName->is_string())
      throw SceneFileError("object \"" + where + "\": a component has no \"type\" string");
    const ComponentType* type = ComponentRegistry::Find(typeName->get<std::string>());
    // A type registered without a create function is treated like an unknown one. The entry is
    // dropped with its fields, and the rest of the object is still built.
    if (!type || !type->create) {
      Log::Error("Scene file: unknown component type \"" + typeName->get<std::string>() + "\" on \"" + where +
                 "\" skipped");
      return;
    }
    Component* c = type->create(object);
    if (const json* enabled = Member(entry, "enabled")) {
      if (!enabled->is_boolean()) throw SceneFileError("object \"" + where + "\": \"enabled\" is not true or false");
      EngineAccess::SetEnabledFlag(*c, enabled->get<bool>());
    }
    if (const json* fields = Member(entry, "fields")) {
      if (!fields->is_object()) throw SceneFileError(type->name + " on \"" + where + "\": \"fields\" is not an object");
      // Only queued here, because a field may refer to an object that comes later in the file.
      pending_.push_back({Ref<Component>(c), type, fields, where});
    }
  }

  std::vector<SceneObject*> roots_;
  std::vector<PendingFields> pending_;
  int depth_ = 0;
};

// Writes the object, its components and, by recursion, its children in order, so Build recreates
// the same order. Layer 0, zero position, identity rotation and unit scale are left out. Rotation
// is written as localRotation, not as Euler angles.
json SaveNode(const SceneObject& object, const ReferenceResolver& resolver) {
  json node = {{"name", object.name()}, {"active", object.activeSelf()}};
  if (object.layer() != 0) node["layer"] = object.layer();
  const Transform& t = object.transform();
  json transform = json::object();
  if (t.localPosition() != Vector3::zero()) transform["localPosition"] = FieldCodec<Vector3>::ToJson(t.localPosition());
  if (t.localRotation() != Quaternion::Identity())
    transform["localRotation"] = FieldCodec<Quaternion>::ToJson(t.localRotation());
  if (t.localScale() != Vector3::one()) transform["localScale"] = FieldCodec<Vector3>::ToJson(t.localScale());
  if (!transform.empty()) node["transform"] = std::move(transform);
  json components = json::array();
  for (auto& c : object.components()) {
    // typeid on a reference to a polymorphic object gives its dynamic type, which is what the
    // registry is searched for.
    const Component& component = *c;
    const ComponentType* type = ComponentRegistry::Find(typeid(component));
    if (!type) continue;  // unregistered types have nothing to store
    json fields = json::object();
    // The resolver lets a field that refers to an object be stored as a path.
    for (auto& field : type->fields) fields[field.name] = field.get(*c, &resolver);
    components.push_back({{"type", type->name}, {"enabled", c->enabled()}, {"fields", std::move(fields)}});
  }
  node["components"] = std::move(components);
  json children = json::array();
  for (Transform* child : t.children()) children.push_back(SaveNode(child->sceneObject(), resolver));
  node["children"] = std::move(children);
  return node;
}

}  // namespace

json SceneFile::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneFileError("cannot read scene file \"" + path.string() + "\"");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const json::exception& e) {
    throw SceneFileError("scene file \"" + path.string() + "\" is not valid JSON: " + e.what());
  }
}

Scene* SceneFile::Load(const std::filesystem::path& path) { return Load(Read(path)); }

Scene* SceneFile::Load(const json& sceneFile) {
  if (!sceneFile.is_object()) throw SceneFileError("a scene file is a JSON object");
  std::string name;
  if (const json* n = Member(sceneFile, "name")) {
    if (!n->is_string()) throw SceneFileError("scene \"name\" is not a string");
    name = n->get<std::string>();
  }
  const json* objects = Member(sceneFile, "objects");
  // The checks up to here run before CreateScene, so a failure in them leaves no scene to clean
  // up.
  if (objects && !objects->is_array()) throw SceneFileError("scene \"" + name + "\": \"objects\" is not an array");

  Scene* scene = SceneManager::CreateScene(name);
  std::vector<SceneObject*> roots;
  {
    // The inner block ends the builder, and with it the hold on Awake, before the hierarchy is
    // refreshed below.
    TreeBuilder builder;
    try {
      if (objects)
        for (const json& object : *objects) builder.Build(object, nullptr, scene, "");
      builder.ApplyFields(SceneResolver(*scene));
    } catch (...) {
      // Undo comes before RemoveScene, so the roots have left the scene by the time it leaves the
      // loaded list.
      builder.Undo();
      EngineAccess::RemoveScene(scene);
      throw;
    }
    roots = builder.roots();
  }
  // Held as Refs because hooks run by one root's refresh may destroy another root, which the loop
  // then skips.
  for (auto& root : std::vector<Ref<SceneObject>>(roots.begin(), roots.end()))
    if (root) EngineAccess::RefreshHierarchy(*root);
  return scene;
}

SceneObject* SceneFile::Instantiate(const json& tree, SceneObject* parent) {
  SceneObject* root = nullptr;
  {
    TreeBuilder builder;
    try {
      // If Build throws, root stays null; Undo works from the builder's own list and does not need
      // it.
      root = builder.Build(tree, parent, parent ? parent->scene() : SceneManager::ActiveScene(), "");
      builder.ApplyFields(TreeResolver(*root));
    } catch (...) {
      builder.Undo();
      throw;
    }
  }
  // A hook run by the refresh may destroy the new object. The Ref then gives null, so callers must
  // expect a null result.
  Ref<SceneObject> result(root);
  EngineAccess::RefreshHierarchy(*root);
  return result.get();
}

SceneObject* SceneFile::Clone(const SceneObject& object, SceneObject* parent) {
  // The tree is fully saved before anything is built, so a copy may be placed under the original
  // without copying itself. Paths are relative to the tree's root, so a reference within the
  // original becomes one within the copy.
  return Instantiate(SaveTree(object), parent);
}

json SceneFile::Save(const Scene& scene) {
  SceneResolver resolver(scene);
  json objects = json::array();
  for (SceneObject* root : scene.rootObjects()) objects.push_back(SaveNode(*root, resolver));
  return {{"name", scene.name()}, {"objects", std::move(objects)}};
}

json SceneFile::SaveTree(const SceneObject& root) { return SaveNode(root, TreeResolver(root)); }

}  // namespace skiff::engine
