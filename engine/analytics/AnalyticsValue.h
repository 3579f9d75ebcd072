// A property value of an analytics event: null, boolean, integer, number, string, or a nested
// list or dictionary of them. Kept free of any JSON library so that callers' headers stay light;
// ToJson writes the one text form the queue stores and the collector receives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace skiff::engine {

class AnalyticsValue {
 public:
  using List = std::vector<AnalyticsValue>;
  using Dictionary = std::map<std::string, AnalyticsValue>;
  enum class Kind { Null, Boolean, Integer, Number, String, List, Dictionary };

  AnalyticsValue() = default;
  AnalyticsValue(std::nullptr_t) {}
  AnalyticsValue(bool value) : data_(value) {}
  AnalyticsValue(int value) : data_(static_cast<std::int64_t>(value)) {}
  AnalyticsValue(std::int64_t value) : data_(value) {}
  AnalyticsValue(double value) : data_(value) {}
  AnalyticsValue(const char* value) : data_(std::string(value)) {}
  AnalyticsValue(std::string value) : data_(std::move(value)) {}
  AnalyticsValue(List value) : data_(std::move(value)) {}
  AnalyticsValue(Dictionary value) : data_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  template <class T>
  const T& as() const {
    return std::get<T>(data_);
  }
  template <class T>
  T& as() {
    return std::get<T>(data_);
  }

  // Compact JSON; a number that is not finite is written as null (JSON has no form for it).
  std::string ToJson() const;

  friend bool operator==(const AnalyticsValue&, const AnalyticsValue&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Dictionary> data_;
};

}  // namespace skiff::engine
