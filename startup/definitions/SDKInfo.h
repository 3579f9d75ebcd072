// SDKInfo: holds the information block that the native shell hands over at boot, a list of
// {"token": key, "content": value} objects, as a key/value dictionary that the boot scene may
// pre-fill (field "SdkParameterDict"). The framework reads a handful of keys (content server
// address, channel folders, application version, inset width); Lua reads any others through
// GetInfo. The application version is parsed once per process and cached, so the block must
// be set before its first read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SerializableDictionary.h"
#include "core/Singleton.h"
#include "startup/definitions/SDKContentList.h"
#include "startup/definitions/Version.h"

namespace skiff {

using SDKDictionary = SerializableDictionary<std::string, std::string>;

class SDKInfo : public Singleton<SDKInfo> {
 public:
  using SDKContent = skiff::SDKContent;

  SDKDictionary SdkParameterDict;

  // Takes the whole block; empty text is ignored. Throws SDKContentFormatError when the text
  // is not a JSON array of objects with string "token" and "content" members (any case).
  void SetInfo(std::string_view content);
  // Stores one entry, replacing an existing value.
  void SetInfo(const std::string& token, const std::string& content);
  // The value, or "" when absent.
  std::string GetInfo(std::string_view token) const;

  // The block's "InsetWidth" when it is a decimal int, looked up once; else the default
  // (50 once the component has started).
  int GetInsetWidth();

  // The lowercase hex MD5 digest of the empty text.
  std::string Sign() const;

  // GetInfo of the instance, or "" when there is none.
  static std::string HotFixUrl();
  static std::string HF_Debug();
  static std::string HF_Release();

  // The application version from the block's "Version"; 1.0.0.0 when there is no instance or
  // the text does not parse. Fixed at the first read.
  static skiff::Version Version();
  static void ResetVersionForTests();

  void Start() override;

 private:
  bool TryGetInsetWidth = false;
  bool insetWidthFromBlock_ = false;  // a value read from the block outlives Start's default
  int InsetWidth = 0;
};

}  // namespace skiff
