// iOSConfig: the settings the content tool uses when it prepares the iOS project (SDK name,
// framework and library folders, signing identities). No run-time code reads it; it is a
// JSON data asset like GameConfig, members missing from the file keep their empty defaults.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skiff {

struct iOSConfig {
  std::string sdkName;
  std::vector<std::string> frameworkDir;
  std::vector<std::string> libDir;
  std::vector<std::string> orgframeworks;
  std::vector<std::string> frameworks;
  std::vector<std::string> embedframeworks;
  std::vector<std::string> tbds;
  std::vector<std::string> otherFiles;
  std::string codesignDev;
  std::string codesignDis;
  std::string provisionDev;
  std::string provisionDis;
  std::string DevelopmentTeam;
  std::string BundleIdentifier;

  bool operator==(const iOSConfig&) const = default;

  // Throws std::runtime_error on invalid JSON or a member of the wrong type.
  static iOSConfig FromJson(std::string_view text);
  // Members in declaration order.
  std::string ToJson() const;
};

}  // namespace skiff
