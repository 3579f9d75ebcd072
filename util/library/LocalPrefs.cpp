// LocalPrefs: straight calls into the engine's preference store.
#include "util/library/LocalPrefs.h"

#include "engine/prefs/PreferenceStore.h"

namespace skiff {

namespace {
// Asked for on each call, so no reference is kept here.
engine::PreferenceStore& Store() { return engine::PreferenceStore::Default(); }
}  // namespace

void LocalPrefs::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
int LocalPrefs::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
void LocalPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
std::string LocalPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  return Store().GetString(key, defaultValue);
}
void LocalPrefs::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
float LocalPrefs::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
// Empties the whole process-wide store, including values set through PrefsUtility, which writes to
// the same one.
void LocalPrefs::DeleteAll() { Store().DeleteAll(); }
// Removes the key from the store itself, unlike PrefsUtility::DeleteKey, which touches only its
// PrefsDic table.
void LocalPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
bool LocalPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
// The setters above do not call this; a caller that wants an explicit save makes it itself.
void LocalPrefs::Save() { Store().Save(); }

}  // namespace skiff
