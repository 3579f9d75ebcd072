// Records: plain structs stored as JSON objects inside a serialised field, with a field table of
// their own. A struct becomes one by naming its fields once:
//
//   struct SceneBackLayer {
//     AssetRef<Sprite> sprite;
//     float speed = 1;
//     static void Fields(RecordFields<SceneBackLayer>& f) {
//       f.Field("sprite", &SceneBackLayer::sprite).Field("speed", &SceneBackLayer::speed);
//     }
//   };
//
// Each member goes through its own FieldCodec, so records nest, hold asset references and come in
// lists (std::vector<SceneBackLayer> is an array of objects). A missing member keeps the struct's
// default; an unknown one is refused, as a misspelt name would otherwise be silently lost. The
// record is built aside and handed over whole, so a bad member changes nothing. A record holds
// no object or component references (Ref<T>, T*): those are read through the reference resolver
// that only a component's own fields are given, so such a target is a field of the component
// beside the record.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Reflection.h"

namespace skiff::engine {

template <class T>
class RecordFields {
 public:
  template <class M>
  RecordFields& Field(std::string name, M T::*member) {
    entries_.push_back({std::move(name), [member](const T& record) { return FieldCodec<M>::ToJson(record.*member); },
                        [member](T& record, const nlohmann::json& j) { record.*member = FieldCodec<M>::FromJson(j); }});
    return *this;
  }

  nlohmann::json ToJson(const T& record) const {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& entry : entries_) j[entry.name] = entry.get(record);
    return j;
  }

  T FromJson(const nlohmann::json& j) const {
    if (!j.is_object()) throw FieldError("expected an object, got " + j.dump());
    for (const auto& [name, value] : j.items())
      if (!Find(name)) throw FieldError("no field \"" + name + "\" in this record");
    T record{};
    for (const auto& entry : entries_) {
      auto it = j.find(entry.name);
      if (it == j.end()) continue;
      try {
        entry.set(record, *it);
      } catch (const FieldError& e) {
        throw FieldError("field \"" + entry.name + "\": " + e.what());
      }
    }
    return record;
  }

  // The table of T, built once from T::Fields.
  static const RecordFields& Of() {
    static const RecordFields table = [] {
      RecordFields fields;
      T::Fields(fields);
      return fields;
    }();
    return table;
  }

 private:
  struct Entry {
    std::string name;
    std::function<nlohmann::json(const T&)> get;
    std::function<void(T&, const nlohmann::json&)> set;
  };
  const Entry* Find(const std::string& name) const {
    for (const auto& entry : entries_)
      if (entry.name == name) return &entry;
    return nullptr;
  }
  std::vector<Entry> entries_;
};

template <class T>
concept FieldRecord = requires(RecordFields<T>& fields) {
  T::Fields(fields);
};

template <class T>
struct FieldCodec<T, std::enable_if_t<FieldRecord<T>>> {
  static nlohmann::json ToJson(const T& record) { return RecordFields<T>::Of().ToJson(record); }
  static T FromJson(const nlohmann::json& j) { return RecordFields<T>::Of().FromJson(j); }
};

}  // namespace skiff::engine
