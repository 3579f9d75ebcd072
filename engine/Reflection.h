// The component registry: each component type registers once under a name, with the fields the
// scene/template file stores and the methods the native shell may call by name. The same table
// serves the Lua binding (fields read and written as JSON values).
//
//   ComponentRegistry::Register<Launch>("Launch")
//       .Field("nativeLaunch", &Launch::nativeLaunch)
//       .Field("uiLaunch", &Launch::uiLaunch)        // SceneObject* / Ref<SceneObject>: a path
//       .Method("StartLaunch", &Launch::StartLaunch);
//
// A field's value goes through FieldCodec<T> (ToJson/FromJson); other folders specialise it for
// their own types. Object references (SceneObject*, Ref<SceneObject>, component pointers or Refs)
// are stored as paths that a ReferenceResolver turns into objects and back; a list of them
// (std::vector of such references) as an array of paths, null standing for an empty slot. A
// component reference names the first component of the field's type on the object at the path;
// {"path": "a/b", "component": "Text"} names one by its registered type name instead (how a
// list of plain components says which one it holds).
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace skiff::engine {

// A value that does not fit its field (wrong JSON type, out of range...).
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- value codecs ----------------------------------------------------------------------------

template <class T, class Enable = void>
struct FieldCodec;  // specialise: static nlohmann::json ToJson(const T&); static T FromJson(const nlohmann::json&);

template <>
struct FieldCodec<bool> {
  static nlohmann::json ToJson(bool v) { return v; }
  static bool FromJson(const nlohmann::json& j) {
    if (!j.is_boolean()) throw FieldError("expected true or false, got " + j.dump());
    return j.get<bool>();
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static nlohmann::json ToJson(T v) { return v; }
  static T FromJson(const nlohmann::json& j) {
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
          throw FieldError("integer out of range: " + j.dump());
        return static_cast<T>(u);
      }
      auto s = j.get<long long>();
      if (s < static_cast<long long>(std::numeric_limits<T>::min()) ||
          (s > 0 &&
           static_cast<unsigned long long>(s) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
        throw FieldError("integer out of range: " + j.dump());
      return static_cast<T>(s);
    }
    throw FieldError("expected an integer, got " + j.dump());
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static nlohmann::json ToJson(T v) { return v; }
  static T FromJson(const nlohmann::json& j) {
    if (!j.is_number()) throw FieldError("expected a number, got " + j.dump());
    return j.get<T>();
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static nlohmann::json ToJson(T v) { return static_cast<std::underlying_type_t<T>>(v); }
  static T FromJson(const nlohmann::json& j) {
    return static_cast<T>(FieldCodec<std::underlying_type_t<T>>::FromJson(j));
  }
};

template <>
struct FieldCodec<std::string> {
  static nlohmann::json ToJson(const std::string& v) { return v; }
  static std::string FromJson(const nlohmann::json& j) {
    if (!j.is_string()) throw FieldError("expected a string, got " + j.dump());
    return j.get<std::string>();
  }
};

template <>
struct FieldCodec<nlohmann::json> {
  static nlohmann::json ToJson(const nlohmann::json& v) { return v; }
  static nlohmann::json FromJson(const nlohmann::json& j) { return j; }
};

namespace detail {
// Objects {"x":..,"y":..}; arrays [x, y, ...] are read too. Missing members keep their defaults.
template <std::size_t N>
void ReadFloats(const nlohmann::json& j, const char* const (&keys)[N], float* (&&out)[N]) {
  if (j.is_array()) {
    if (j.size() != N) throw FieldError("expected " + std::to_string(N) + " numbers, got " + j.dump());
    for (std::size_t i = 0; i < N; ++i) *out[i] = FieldCodec<float>::FromJson(j[i]);
    return;
  }
  if (!j.is_object()) throw FieldError("expected an object, got " + j.dump());
  for (std::size_t i = 0; i < N; ++i)
    if (auto it = j.find(keys[i]); it != j.end()) *out[i] = FieldCodec<float>::FromJson(*it);
}
}  // namespace detail

template <>
struct FieldCodec<Vector2> {
  static nlohmann::json ToJson(const Vector2& v) { return {{"x", v.x}, {"y", v.y}}; }
  static Vector2 FromJson(const nlohmann::json& j) {
    Vector2 v;
    detail::ReadFloats(j, {"x", "y"}, {&v.x, &v.y});
    return v;
  }
};
template <>
struct FieldCodec<Vector3> {
  static nlohmann::json ToJson(const Vector3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
  static Vector3 FromJson(const nlohmann::json& j) {
    Vector3 v;
    detail::ReadFloats(j, {"x", "y", "z"}, {&v.x, &v.y, &v.z});
    return v;
  }
};
template <>
struct FieldCodec<Vector4> {
  static nlohmann::json ToJson(const Vector4& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}; }
  static Vector4 FromJson(const nlohmann::json& j) {
    Vector4 v;
    detail::ReadFloats(j, {"x", "y", "z", "w"}, {&v.x, &v.y, &v.z, &v.w});
    return v;
  }
};
template <>
struct FieldCodec<Quaternion> {
  static nlohmann::json ToJson(const Quaternion& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}; }
  static Quaternion FromJson(const nlohmann::json& j) {
    Quaternion q;
    detail::ReadFloats(j, {"x", "y", "z", "w"}, {&q.x, &q.y, &q.z, &q.w});
    return q;
  }
};
template <>
struct FieldCodec<Color> {
  static nlohmann::json ToJson(const Color& c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }
  static Color FromJson(const nlohmann::json& j) {
    Color c;
    detail::ReadFloats(j, {"r", "g", "b", "a"}, {&c.r, &c.g, &c.b, &c.a});
    return c;
  }
};
template <>
struct FieldCodec<Rect> {
  static nlohmann::json ToJson(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  }
  static Rect FromJson(const nlohmann::json& j) {
    Rect r;
    detail::ReadFloats(j, {"x", "y", "width", "height"}, {&r.x, &r.y, &r.width, &r.height});
    return r;
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static nlohmann::json ToJson(const std::vector<T>& v) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& e : v) j.push_back(FieldCodec<T>::ToJson(e));
    return j;
  }
  static std::vector<T> FromJson(const nlohmann::json& j) {
    if (!j.is_array()) throw FieldError("expected an array, got " + j.dump());
    std::vector<T> v;
    v.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        v.push_back(FieldCodec<T>::FromJson(j[i]));
      } catch (const FieldError& e) {
        throw FieldError("element " + std::to_string(i) + ": " + e.what());
      }
    }
    return v;
  }
};

// ---- references ------------------------------------------------------------------------------

// Turns object paths of a file into objects and back. A template's paths are relative to its
// root ("" is the root itself, "a/b" below it); a scene's begin with a root object's name.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  virtual SceneObject* Resolve(std::string_view path) const = 0;
  // nullopt for an object outside what this resolver covers.
  virtual std::optional<std::string> PathOf(const SceneObject& object) const = 0;
};

namespace detail {
template <class T>
struct RefTraits {
  static constexpr bool isRef = false;
};
template <class T>
struct RefTraits<T*> {
  static constexpr bool isRef = std::is_base_of_v<Object, T>;
  using Target = T;
  static T* Get(T* p) { return p; }
  static T* Make(T* p) { return p; }
};
template <class T>
struct RefTraits<Ref<T>> {
  static constexpr bool isRef = true;
  using Target = T;
  static T* Get(const Ref<T>& r) { return r.get(); }
  static Ref<T> Make(T* p) { return Ref<T>(p); }
};

template <class T>
struct RefListTraits {
  static constexpr bool isList = false;
};
template <class E>
struct RefListTraits<std::vector<E>> {
  static constexpr bool isList = RefTraits<E>::isRef;
  using Element = E;
};

template <class T>
SceneObject* OwnerOf(T* object) {
  if (!object) return nullptr;
  if constexpr (std::is_base_of_v<SceneObject, T>) return object;
  else if constexpr (std::is_base_of_v<Component, T>) return &object->sceneObject();
  else if constexpr (std::is_base_of_v<Transform, T>) return &object->sceneObject();
  else return nullptr;
}
template <class T>
T* FromOwner(SceneObject* owner) {
  if (!owner) return nullptr;
  if constexpr (std::is_base_of_v<SceneObject, T>) return dynamic_cast<T*>(owner);
  else if constexpr (std::is_base_of_v<Component, T>) return owner->GetComponent<T>();
  else if constexpr (std::is_same_v<T, Transform>) return &owner->transform();
  else return nullptr;
}

// One reference as a file holds it (see the top of this file); nullptr for JSON null. Throws
// FieldError naming the path that leads nowhere.
template <class Target>
Target* ReadReference(const nlohmann::json& j, const ReferenceResolver* resolver) {
  if (j.is_null()) return nullptr;
  std::string path;
  std::string componentName;
  if (j.is_string()) {
    path = j.get<std::string>();
  } else if (j.is_object() && j.contains("path") && j.at("path").is_string()) {
    path = j.at("path").get<std::string>();
    if (auto it = j.find("component"); it != j.end()) {
      if (!it->is_string()) throw FieldError("\"component\" is not a type name: " + j.dump());
      componentName = it->get<std::string>();
    }
  } else {
    throw FieldError("expected an object path or null, got " + j.dump());
  }
  SceneObject* owner = resolver ? resolver->Resolve(path) : nullptr;
  if (!owner) throw FieldError("no object at path \"" + path + "\"");
  Target* target = nullptr;
  if (componentName.empty()) {
    target = FromOwner<Target>(owner);
  } else if constexpr (std::is_base_of_v<Component, Target>) {
    target = dynamic_cast<Target*>(owner->GetComponent(componentName));
  } else {
    throw FieldError("\"component\" names a component, but the field holds no component: " + j.dump());
  }
  if (!target)
    throw FieldError(componentName.empty() ? "no object at path \"" + path + "\""
                                           : "no component \"" + componentName + "\" at path \"" + path + "\"");
  return target;
}

// The file form of one reference: a path, or the object form for a component that is not the
// first of the field's type on its object; null for none or for an object outside the resolver.
template <class Target>
nlohmann::json WriteReference(Target* target, const ReferenceResolver* resolver) {
  SceneObject* owner = OwnerOf<Target>(target);
  if (!owner || !resolver) return nullptr;
  auto path = resolver->PathOf(*owner);
  if (!path) return nullptr;
  if constexpr (std::is_base_of_v<Component, Target>) {
    if (FromOwner<Target>(owner) != target) return {{"path", *path}, {"component", std::string(target->TypeName())}};
  }
  return *path;
}
}  // namespace detail

// ---- the registry ----------------------------------------------------------------------------

struct ComponentField {
  std::string name;
  std::function<nlohmann::json(const Component&, const ReferenceResolver*)> get;
  // Throws FieldError for a value that does not fit.
  std::function<void(Component&, const nlohmann::json&, const ReferenceResolver*)> set;
  bool isReference = false;
};

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Component*(SceneObject&)> create;
  std::vector<ComponentField> fields;
  std::map<std::string, std::function<void(Component&, const std::string&)>, std::less<>> methods;

  const ComponentField* FindField(std::string_view fieldName) const;
};

class ComponentRegistry {
 public:
  template <class T>
  class Builder {
   public:
    explicit Builder(ComponentType& type) : type_(&type) {}

    template <class M>
    Builder& Field(std::string name, M T::*member) {
      ComponentField field;
      field.name = name;
      if constexpr (detail::RefTraits<M>::isRef) {
        using Target = typename detail::RefTraits<M>::Target;
        field.isReference = true;
        field.get = [member](const Component& c, const ReferenceResolver* resolver) -> nlohmann::json {
          return detail::WriteReference<Target>(detail::RefTraits<M>::Get(static_cast<const T&>(c).*member), resolver);
        };
        field.set = [member](Component& c, const nlohmann::json& j, const ReferenceResolver* resolver) {
          static_cast<T&>(c).*member = detail::RefTraits<M>::Make(detail::ReadReference<Target>(j, resolver));
        };
      } else if constexpr (detail::RefListTraits<M>::isList) {
        using Element = typename detail::RefListTraits<M>::Element;
        using Target = typename detail::RefTraits<Element>::Target;
        field.isReference = true;
        field.get = [member](const Component& c, const ReferenceResolver* resolver) -> nlohmann::json {
          nlohmann::json list = nlohmann::json::array();
          for (const Element& e : static_cast<const T&>(c).*member)
            list.push_back(detail::WriteReference<Target>(detail::RefTraits<Element>::Get(e), resolver));
          return list;
        };
        // The whole list is read before the field changes, so a bad element leaves it as it was.
        field.set = [member](Component& c, const nlohmann::json& j, const ReferenceResolver* resolver) {
          if (!j.is_array()) throw FieldError("expected an array of object paths, got " + j.dump());
          M list;
          list.reserve(j.size());
          for (std::size_t i = 0; i < j.size(); ++i) {
            try {
              list.push_back(detail::RefTraits<Element>::Make(detail::ReadReference<Target>(j[i], resolver)));
            } catch (const FieldError& e) {
              throw FieldError("element " + std::to_string(i) + ": " + e.what());
            }
          }
          static_cast<T&>(c).*member = std::move(list);
        };
      } else {
        field.get = [member](const Component& c, const ReferenceResolver*) -> nlohmann::json {
          return FieldCodec<M>::ToJson(static_cast<const T&>(c).*member);
        };
        field.set = [member](Component& c, const nlohmann::json& j, const ReferenceResolver*) {
          static_cast<T&>(c).*member = FieldCodec<M>::FromJson(j);
        };
      }
      type_->fields.push_back(std::move(field));
      return *this;
    }

    // A stored value the component reads and writes through its accessors, for a value whose
    // change the component must notice.
    template <class V, class C>
    Builder& Property(std::string name, V (C::*get)() const, void (C::*set)(V)) {
      static_assert(std::is_base_of_v<C, T>, "the accessors must be members of the component or a base");
      ComponentField field;
      field.name = std::move(name);
      field.get = [get](const Component& c, const ReferenceResolver*) -> nlohmann::json {
        return FieldCodec<V>::ToJson((static_cast<const T&>(c).*get)());
      };
      field.set = [set](Component& c, const nlohmann::json& j, const ReferenceResolver*) {
        (static_cast<T&>(c).*set)(FieldCodec<V>::FromJson(j));
      };
      type_->fields.push_back(std::move(field));
      return *this;
    }

    template <class R>
    Builder& Method(std::string name, R (T::*method)(std::string)) {
      type_->methods[std::move(name)] = [method](Component& c, const std::string& arg) {
        (static_cast<T&>(c).*method)(arg);
      };
      return *this;
    }
    template <class R>
    Builder& Method(std::string name, R (T::*method)(const std::string&)) {
      type_->methods[std::move(name)] = [method](Component& c, const std::string& arg) {
        (static_cast<T&>(c).*method)(arg);
      };
      return *this;
    }
    template <class R>
    Builder& Method(std::string name, R (T::*method)()) {
      type_->methods[std::move(name)] = [method](Component& c, const std::string&) { (static_cast<T&>(c).*method)(); };
      return *this;
    }

   private:
    ComponentType* type_;
  };

  // Registering a name again replaces the earlier entry (its fields start empty again).
  template <class T>
  static Builder<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>, "only components register");
    ComponentType& type = Add(std::move(name), typeid(T));
    if constexpr (std::is_default_constructible_v<T>)
      type.create = [](SceneObject& owner) -> Component* { return owner.AddComponent<T>(); };
    return Builder<T>(type);
  }

  static const ComponentType* Find(std::string_view name);
  static const ComponentType* Find(const std::type_info& type);
  static std::vector<const ComponentType*> All();
  // False when the component's type has no such method.
  static bool CallMethod(Component& component, std::string_view method, const std::string& argument);
  // The field's JSON value; nullopt when the type or field is unknown. Reference fields read
  // and write absolute paths ("root/child") through the loaded scenes.
  static std::optional<nlohmann::json> GetField(const Component& component, std::string_view field);
  // Throws FieldError for an unknown field or a value that does not fit.
  static void SetField(Component& component, std::string_view field, const nlohmann::json& value);

 private:
  static ComponentType& Add(std::string name, std::type_index type);
};

}  // namespace skiff::engine

#include "engine/SceneFile.h"
