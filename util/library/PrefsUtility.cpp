// PrefsUtility over the engine's preference store; see PrefsUtility.h.
#include "util/library/PrefsUtility.h"

#include "engine/prefs/PreferenceStore.h"
#include "files/FileUtility.h"
#include "startup/definitions/AppDefine.h"

namespace skiff {

namespace {

// The same store LocalPrefs uses, so a key set through one class is read back through the other.
engine::PreferenceStore& Store() { return engine::PreferenceStore::Default(); }

}  // namespace

float PrefsUtility::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
int PrefsUtility::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
std::string PrefsUtility::GetString(std::string_view key, std::string_view defaultValue) {
  return Store().GetString(key, defaultValue);
}
void PrefsUtility::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
void PrefsUtility::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
void PrefsUtility::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }

void PrefsUtility::DeleteKey(std::string_view key) {
  // The map's default comparison takes only std::string keys, hence the copy. A key that is not
  // there is ignored.
  const auto it = PrefsDic.find(std::string(key));
  if (it != PrefsDic.end()) PrefsDic.erase(it);
}

void PrefsUtility::Init() {
  const std::optional<std::string> text = FileUtility::ReadFileTextByFullName(std::string(kLocalPrefsFile));
  if (!text || text->empty()) return;  // no local file: nothing to try

  nlohmann::json root;
  // Parse errors are rethrown as PrefsFileError, so a caller has one type to catch for bad
  // content.
  try {
    root = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& error) {
    throw PrefsFileError(std::string(kLocalPrefsFile) + ": not valid JSON: " + error.what());
  }
  // An array or a bare number is valid JSON but has no member names to fill the table with.
  if (!root.is_object()) throw PrefsFileError(std::string(kLocalPrefsFile) + ": must be a JSON object");
  // Filled aside and moved in last, so a failure on the way leaves the previous PrefsDic whole.
  std::map<std::string, nlohmann::json> table;
  for (auto it = root.begin(); it != root.end(); ++it) table.emplace(it.key(), it.value());
  PrefsDic = std::move(table);
}

std::filesystem::path PrefsUtility::StoreFile() {
  return AppDefine::HostSettings().persistentDataFolder / std::string(kStoreFileName);
}

void PrefsUtility::OpenStore() {
  const std::filesystem::path file = StoreFile();
  // With an empty data folder the path is just "prefs.sqlite" and has no parent to create.
  // Otherwise the folder must exist before the store opens its file.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  Store().Open(file);
}

}  // namespace skiff
