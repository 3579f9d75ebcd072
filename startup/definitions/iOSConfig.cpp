// iOSConfig from and to JSON; see iOSConfig.h.
#include "startup/definitions/iOSConfig.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace skiff {

namespace {

// Each member once, in order, for reading and writing alike.
template <class Visit>
void ForEachMember(iOSConfig& c, Visit&& visit) {
  // The strings are the JSON keys and the order of the calls is the order ToJson writes. A new
  // member needs a line here, or it is neither read nor saved. Fields are strings or string lists,
  // so the visitor must accept both.
  visit("sdkName", c.sdkName);
  visit("frameworkDir", c.frameworkDir);
  visit("libDir", c.libDir);
  visit("orgframeworks", c.orgframeworks);
  visit("frameworks", c.frameworks);
  visit("embedframeworks", c.embedframeworks);
  visit("tbds", c.tbds);
  visit("otherFiles", c.otherFiles);
  visit("codesignDev", c.codesignDev);
  visit("codesignDis", c.codesignDis);
  visit("provisionDev", c.provisionDev);
  visit("provisionDis", c.provisionDis);
  visit("DevelopmentTeam", c.DevelopmentTeam);
  visit("BundleIdentifier", c.BundleIdentifier);
}

[[noreturn]] void WrongType(const char* name) {
  throw std::runtime_error(std::string("iOSConfig: member \"") + name + "\" has the wrong type");
}

}  // namespace

iOSConfig iOSConfig::FromJson(std::string_view text) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(std::string("iOSConfig: not valid JSON: ") + error.what());
  }
  if (!root.is_object()) throw std::runtime_error("iOSConfig: must be a JSON object");
  iOSConfig config;
  ForEachMember(config, [&](const char* name, auto& field) {
    const auto it = root.find(name);
    // An absent member keeps its default, but one present as null goes on to the type check and is
    // refused. Keys in the file that match no member are ignored.
    if (it == root.end()) return;
    using Field = std::decay_t<decltype(field)>;
    // Chosen at compile time, because each branch compiles only for its own kind of field.
    if constexpr (std::is_same_v<Field, std::string>) {
      if (!it->is_string()) WrongType(name);
      field = it->template get<std::string>();
    } else {
      if (!it->is_array()) WrongType(name);
      for (const auto& item : *it) {
        // One item that is not a string rejects the whole file; config is local, so no partly
        // filled result gets out.
        if (!item.is_string()) WrongType(name);
        field.push_back(item.template get<std::string>());
      }
    }
  });
  return config;
}

std::string iOSConfig::ToJson() const {
  // ordered_json keeps insertion order, where plain json would sort the keys.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  // ForEachMember takes a non-const reference, which a const method cannot give for *this, so a
  // copy is visited.
  iOSConfig copy = *this;
  ForEachMember(copy, [&](const char* name, auto& field) { root[name] = field; });
  return root.dump(2);
}

}  // namespace skiff
