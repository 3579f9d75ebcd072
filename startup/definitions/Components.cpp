/*
 * Lets scene files carry an SDKInfo: registration ties the field name to the member, and the codec
 * turns its dictionary into a JSON object and back.
 */
#include "startup/definitions/Components.h"

#include "engine/Reflection.h"
#include "startup/definitions/SDKInfo.h"

// The dictionary in a scene file: a JSON object of key to text.
template <>
struct skiff::engine::FieldCodec<skiff::SDKDictionary> {
  static nlohmann::json ToJson(const skiff::SDKDictionary& dictionary) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : dictionary) object[key] = value;
    return object;
  }
  static skiff::SDKDictionary FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw FieldError("expected an object of texts, got " + j.dump());
    skiff::SDKDictionary dictionary;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // One value that is not a string rejects the whole field; numbers are not converted to text.
      if (!it->is_string()) throw FieldError("expected a text for \"" + it.key() + "\", got " + it->dump());
      dictionary.AddNode(it.key(), it->get<std::string>());
    }
    // Called after the last AddNode, so it sees the complete dictionary.
    dictionary.OnAfterDeserialize();
    return dictionary;
  }
};

namespace skiff {

void RegisterDefinitionComponents() {
  engine::ComponentRegistry::Register<SDKInfo>("SDKInfo").Field("SdkParameterDict", &SDKInfo::SdkParameterDict);
}

}  // namespace skiff
