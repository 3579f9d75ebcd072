// SDKInfo: the information block and the values the framework derives from it.
#include "startup/definitions/SDKInfo.h"

#include <openssl/evp.h>

#include <charconv>
#include <mutex>

#include "engine/Log.h"
#include "util/RuntimeDebug.h"

namespace skiff {

namespace {

// Guards gVersion, which stays empty until the first call of Version().
std::mutex gVersionMutex;
std::optional<skiff::Version> gVersion;

std::string InstanceInfo(std::string_view token) {
  const SDKInfo* info = SDKInfo::Instance();
  return info == nullptr ? std::string() : info->GetInfo(token);
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte gives two digits, high half first, so 0x0a becomes "0a" and the 16-byte digest
  // becomes 32 characters.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

// Accepts blanks around the number and one leading plus: " +12 " gives 12. Empty text, "12px" and
// values beyond int give nullopt.
std::optional<int> ParseDecimalInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars takes a minus sign but not a plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void SDKInfo::SetInfo(std::string_view content) {
  if (content.empty()) return;
  RuntimeDebug::LogError(std::string(content));
  // The whole block is parsed before anything is stored, so a malformed one throws with the
  // dictionary unchanged.
  const std::optional<std::vector<SDKContent>> list = ParseSDKContentList(content);
  if (!list) {
    engine::Log::Error("SDKContentList is null");
    return;
  }
  if (list->empty()) {
    engine::Log::Error("SDKContentList Count is 0");
    return;
  }
  // Entries are stored in order, so the last of several with the same token wins. Keys absent from
  // the block keep their earlier values.
  for (const SDKContent& entry : *list) SetInfo(entry.token, entry.content);
}

void SDKInfo::SetInfo(const std::string& token, const std::string& content) {
  RuntimeDebug::LogErrorFormat("Token:{0} Content:{1}", token, content);
  SdkParameterDict.insert_or_assign(token, content);
}

std::string SDKInfo::GetInfo(std::string_view token) const {
  const auto it = SdkParameterDict.find(std::string(token));
  return it == SdkParameterDict.end() ? std::string() : it->second;
}

int SDKInfo::GetInsetWidth() {
  if (TryGetInsetWidth) return InsetWidth;
  // Set before the lookup, so a missing or unreadable value is not looked up again, and a block
  // that arrives later no longer changes the width.
  TryGetInsetWidth = true;
  const std::string text = GetInfo("InsetWidth");
  if (!text.empty()) {
    if (const std::optional<int> width = ParseDecimalInt(text)) {
      InsetWidth = *width;
      insetWidthFromBlock_ = true;
    }
  }
  return InsetWidth;
}

void SDKInfo::Start() {
  // GetInsetWidth may run before Start. A width of 30 already read from the block then survives,
  // whereas without one the result goes from 0 to 50 here.
  if (!insetWidthFromBlock_) InsetWidth = 50;
}

std::string SDKInfo::Sign() const { return Md5Hex(""); }

std::string SDKInfo::HotFixUrl() { return InstanceInfo("HotFixUrl"); }
std::string SDKInfo::HF_Debug() { return InstanceInfo("HF_Debug"); }
std::string SDKInfo::HF_Release() { return InstanceInfo("HF_Release"); }

skiff::Version SDKInfo::Version() {
  // Held through the lookup as well, so threads that race for the first read all get the one value
  // computed.
  std::lock_guard lock(gVersionMutex);
  if (gVersion) return *gVersion;
  skiff::Version version(1, 0, 0, 0);
  if (const SDKInfo* info = Instance()) {
    const std::string text = info->GetInfo("Version");
    RuntimeDebug::LogErrorFormat("SDKInfo.Version：{0}", text);
    if (const auto parsed = skiff::Version::TryParse(text)) version = *parsed;
  }
  gVersion = version;
  return version;
}

void SDKInfo::ResetVersionForTests() {
  std::lock_guard lock(gVersionMutex);
  gVersion.reset();
}

}  // namespace skiff
