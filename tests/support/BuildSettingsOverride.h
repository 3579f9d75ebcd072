// Build settings for one test: a settings text (usually the committed one) with some members
// replaced, written to a scratch file and put in force through SKIFF_BUILD_SETTINGS for this
// process and the children it starts; the variable's previous value comes back at the end.
// Settings already read in this process are cached: the caller resets them
// (BuildSettings::ResetForTests) when it reads them itself.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/support/Support.h"

namespace skiff::test {

class BuildSettingsOverride {
 public:
  BuildSettingsOverride(std::string_view baseJson, const nlohmann::json& changes) {
    nlohmann::json settings = nlohmann::json::parse(baseJson);
    for (const auto& [name, value] : changes.items()) settings[name] = value;
    file_ = dir_ / "build-settings.json";
    WriteFile(file_, settings.dump(2));
    if (const char* old = std::getenv("SKIFF_BUILD_SETTINGS")) previous_ = old;
    ::setenv("SKIFF_BUILD_SETTINGS", file_.c_str(), 1);
  }
  ~BuildSettingsOverride() {
    if (previous_) ::setenv("SKIFF_BUILD_SETTINGS", previous_->c_str(), 1);
    else ::unsetenv("SKIFF_BUILD_SETTINGS");
  }
  BuildSettingsOverride(const BuildSettingsOverride&) = delete;
  BuildSettingsOverride& operator=(const BuildSettingsOverride&) = delete;

  const std::string& file() const { return file_; }

 private:
  TempDir dir_{"skiff-build-settings"};
  std::string file_;
  std::optional<std::string> previous_;
};

}  // namespace skiff::test
