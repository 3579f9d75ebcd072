// The registry's tables: types by name and by C++ type. The engine's own components register
// on first use of the registry, so no static initialiser can be dropped by the linker.
#include "engine/Reflection.h"

#include <map>

#include "engine/EngineState.h"
#include "engine/Log.h"

namespace skiff::engine {
namespace detail {
void RegisterEngineComponents();
}

namespace {

struct Tables {
  // This map owns the entries and byType only points into them, so an entry's pointer must be
  // dropped or replaced whenever its slot is.
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
  std::map<std::type_index, ComponentType*> byType;
  bool builtInsDone = false;
};

Tables& TheTables() {
  static Tables tables;
  if (!tables.builtInsDone) {
    tables.builtInsDone = true;  // set first: registering calls back in here
    detail::RegisterEngineComponents();
  }
  return tables;
}

// Absolute paths through the loaded scenes: "root/child/...".
class LoadedScenesResolver : public ReferenceResolver {
 public:
  SceneObject* Resolve(std::string_view path) const override {
    // "root/a/b" splits into the root name "root" and the rest "a/b"; without a slash the rest is
    // empty. Root names may repeat, so when one root has no such child the search moves on to the
    // next of that name.
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (Scene* scene : SceneManager::LoadedScenes())
      for (SceneObject* root : scene->rootObjects())
        if (root->name() == rootName)
          if (SceneObject* found = root->Find(rest)) return found;
    return nullptr;
  }
  std::optional<std::string> PathOf(const SceneObject& object) const override {
    std::string path = object.name();
    // Grows from the object up to its root: "c", then "b/c", then "a/b/c". This resolver gives a
    // path for any object and never answers nullopt.
    for (const SceneObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
  }
};

}  // namespace

const ComponentField* ComponentType::FindField(std::string_view fieldName) const {
  for (auto& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

ComponentType& ComponentRegistry::Add(std::string name, std::type_index type) {
  auto& t = TheTables();
  auto& slot = t.byName[name];
  if (slot && slot->type != type) {
    Log::Error("Component type name \"" + name + "\" registered again for another type");
    // The assignment below frees the old entry, so its type pointer has to go first or lookups by
    // type would reach freed memory. When the same type registers again, its pointer is simply
    // overwritten further down.
    t.byType.erase(slot->type);
  }
  // A fresh entry drops the earlier fields and methods, and pointers that Find returned for this
  // name before now are no longer valid.
  slot = std::make_unique<ComponentType>();
  slot->name = std::move(name);
  slot->type = type;
  t.byType[type] = slot.get();
  return *slot;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  auto& t = TheTables();
  auto it = t.byName.find(name);
  return it == t.byName.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(const std::type_info& type) {
  auto& t = TheTables();
  auto it = t.byType.find(type);
  return it == t.byType.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() {
  std::vector<const ComponentType*> list;
  // The map is sorted, so the list comes out in name order, not in order of registration.
  for (auto& [name, type] : TheTables().byName) list.push_back(type.get());
  return list;
}

bool ComponentRegistry::CallMethod(Component& component, std::string_view method, const std::string& argument) {
  // The lookup uses the component's exact runtime type, so a subclass that is not registered
  // itself is not found through its base.
  const ComponentType* type = Find(typeid(component));
  if (!type) return false;
  auto it = type->methods.find(method);
  if (it == type->methods.end()) return false;
  // The method's return value is dropped, and a method registered without a parameter ignores the
  // argument.
  it->second(component, argument);
  return true;
}

std::optional<nlohmann::json> ComponentRegistry::GetField(const Component& component, std::string_view field) {
  const ComponentType* type = Find(typeid(component));
  const ComponentField* f = type ? type->FindField(field) : nullptr;
  if (!f) return std::nullopt;
  LoadedScenesResolver resolver;
  // Only reference fields use the resolver; plain values go straight through their codec.
  return f->get(component, &resolver);
}

void ComponentRegistry::SetField(Component& component, std::string_view field, const nlohmann::json& value) {
  const ComponentType* type = Find(typeid(component));
  const ComponentField* f = type ? type->FindField(field) : nullptr;
  if (!f) throw FieldError("no field \"" + std::string(field) + "\" on " + std::string(component.TypeName()));
  LoadedScenesResolver resolver;
  // The value is converted before it is assigned or passed to a setter, so a FieldError from the
  // conversion leaves the component as it was.
  f->set(component, value, &resolver);
}

}  // namespace skiff::engine
