// JSON text of a property value, through nlohmann's writer (it escapes strings correctly).
#include "engine/analytics/AnalyticsValue.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace skiff::engine {

namespace {

nlohmann::json ToDocument(const AnalyticsValue& value) {
  switch (value.kind()) {
    case AnalyticsValue::Kind::Null:
      return nullptr;
    case AnalyticsValue::Kind::Boolean:
      return value.as<bool>();
    case AnalyticsValue::Kind::Integer:
      return value.as<std::int64_t>();
    case AnalyticsValue::Kind::Number: {
      double number = value.as<double>();
      if (!std::isfinite(number)) return nullptr;
      return number;
    }
    case AnalyticsValue::Kind::String:
      return value.as<std::string>();
    case AnalyticsValue::Kind::List: {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& item : value.as<AnalyticsValue::List>()) list.push_back(ToDocument(item));
      return list;
    }
    case AnalyticsValue::Kind::Dictionary: {
      nlohmann::json dictionary = nlohmann::json::object();
      for (const auto& [key, item] : value.as<AnalyticsValue::Dictionary>()) dictionary[key] = ToDocument(item);
      return dictionary;
    }
  }
  return nullptr;
}

}  // namespace

std::string AnalyticsValue::ToJson() const {
  // Invalid UTF-8 in a Lua string is replaced rather than refused: an event is never lost to it.
  return ToDocument(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace skiff::engine
