/*
 * Turns the JSON text of the record table into a hash table and answers whether a given key is in
 * it. Parsing copies what it keeps and throws at the first error, so a caller gets a whole table
 * or none. Lookups by name join the name and an extension into a key, intern it and test it
 * against the one shared table, which is empty until a table is set and absent after Clean.
 * Scene-object names that were found are also cached, and later calls for them bypass the table.
 */
#include "assets/formats/AssetRecord.h"

#include <simdjson.h>

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/bundle/Assets.h"

namespace skiff {
namespace {

using engine::Log;

// The set is node-based, so a reference to a key stays valid while the set grows. Nothing here
// erases a key, which is what lets AssetNameFormat hand out references.
std::unordered_set<std::string, RecordKeyHash, std::equal_to<>>& InternedKeys() {
  static std::unordered_set<std::string, RecordKeyHash, std::equal_to<>> keys;
  return keys;
}

}  // namespace

std::string AssetRecord::ToAssetRecordKey(std::string_view fileName) {
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  // Both kinds of separator are slashes by now, so one search is enough. A name without a folder
  // comes back whole; one that ends in a separator gives an empty key.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On demand: the records are read straight off the text into the table, with no document tree
// in between (the tree cost more than the table). Every value that is not read as a string is
// still walked to its end, so a malformed file fails as a whole just as a full parse would.
namespace {

namespace ondemand = simdjson::ondemand;

[[noreturn]] void Malformed(simdjson::error_code error) {
  throw std::runtime_error(std::string("AssetRecords.json: ") + simdjson::error_message(error));
}

void Check(simdjson::error_code error) {
  if (error) Malformed(error);
}

// Walks a value that is not used, checking that it is well formed.
void SkipChecked(ondemand::value value) {
  ondemand::json_type type;
  // The type is judged from the value's first character alone, so the getters and loops below do
  // the real checking and move the parser past the value.
  Check(value.type().get(type));
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      Check(value.get_object().get(object));
      for (auto member : object) {
        ondemand::field field;
        Check(std::move(member).get(field));
        std::string_view key;
        Check(field.unescaped_key().get(key));
        SkipChecked(field.value());
      }
      break;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      Check(value.get_array().get(array));
      for (auto element : array) {
        ondemand::value item;
        Check(std::move(element).get(item));
        SkipChecked(item);
      }
      break;
    }
    case ondemand::json_type::string: {
      std::string_view text;
      Check(value.get_string().get(text));
      break;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      Check(value.get_number().get(number));
      break;
    }
    case ondemand::json_type::boolean: {
      bool flag;
      Check(value.get_bool().get(flag));
      break;
    }
    case ondemand::json_type::null: {
      bool isNull = false;
      Check(value.is_null().get(isNull));
      // A word such as "nope" also starts like null and gets this far; it is refused either by the
      // error above or by this test.
      if (!isNull) Malformed(simdjson::N_ATOM_ERROR);
      break;
    }
  }
}

// The first ABN and the first RP of a record, when they are strings; anything else is skipped.
AssetRecord ReadRecord(ondemand::object object) {
  AssetRecord record;
  // The flags mark a key as seen even when its value is not a string. For {"ABN": 1, "ABN": "x"}
  // the 1 is skipped, the second ABN is no longer a candidate, and ABN stays empty.
  bool sawBundle = false, sawPath = false;
  for (auto member : object) {
    ondemand::field field;
    Check(std::move(member).get(field));
    std::string_view name;
    Check(field.unescaped_key().get(name));
    std::string* into = nullptr;
    if (name == "ABN" && !sawBundle) {
      sawBundle = true;
      into = &record.ABN;
    } else if (name == "RP" && !sawPath) {
      sawPath = true;
      into = &record.RP;
    }
    ondemand::value value = field.value();
    std::string_view text;
    if (into != nullptr) {
      // A wrong type leaves the value unread, so SkipChecked can still walk it. Any other error
      // means broken text and ends the parse.
      const auto error = value.get_string().get(text);
      if (!error) {
        into->assign(text);
        continue;
      }
      if (error != simdjson::INCORRECT_TYPE) Malformed(error);
    }
    SkipChecked(value);
  }
  return record;
}

}  // namespace

AssetRecordTable AssetRecordMgr::ParseAssetRecords(std::string_view json) {
  ondemand::parser parser;
  // simdjson reads a little past the end of its input, hence the padded copy. Parser and copy must
  // both outlive the document, which only refers to them.
  simdjson::padded_string padded(json);
  ondemand::document document;
  Check(parser.iterate(padded).get(document));
  ondemand::object object;
  if (const auto error = document.get_object().get(object)) {
    if (error != simdjson::INCORRECT_TYPE) Malformed(error);
    throw std::runtime_error("AssetRecords.json: the top level is not an object");
  }
  AssetRecordTable table;
  // Counting is a skim of the structure, far cheaper than growing the table 17 times.
  std::size_t count = 0;
  // Counting rewinds the object, so the loop below still starts at the first field.
  Check(object.count_fields().get(count));
  table.reserve(count);
  for (auto member : object) {
    ondemand::field field;
    Check(std::move(member).get(field));
    std::string_view key;
    Check(field.unescaped_key().get(key));
    std::string name(key);
    ondemand::object record;
    if (const auto error = field.value().get_object().get(record)) {
      if (error != simdjson::INCORRECT_TYPE) Malformed(error);
      throw std::runtime_error("AssetRecords.json: the record of " + name + " is not an object");
    }
    // A repeated record key replaces the earlier record as a whole: the last record wins, whereas
    // inside one record the first ABN and RP win.
    table.insert_or_assign(std::move(name), ReadRecord(record));
  }
  // Past the table's closing brace there must be nothing left.
  const char* after = nullptr;
  // At the end of the input the parser reports OUT_OF_BOUNDS instead of a location, so any other
  // answer means that text follows the table.
  if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS) Malformed(simdjson::TRAILING_CONTENT);
  return table;
}

// A missing table and a missing key are both logged and give nullptr. The pointer refers into the
// table, so it must not be kept across Clean or the setting of another table.
const AssetRecord* AssetRecordMgr::GetAssetRecordInfoByAsset(std::string_view assetRecordKey) {
  if (m_AssetRecordInfoDict) {
    auto it = m_AssetRecordInfoDict->find(assetRecordKey);
    if (it != m_AssetRecordInfoDict->end()) return &it->second;
  }
  Log::Error(
      StringExtensions::Format("Can't find asset record key[{0}] in AssetRecords, please check it!", assetRecordKey));
  return nullptr;
}

// The joined text is looked up as a view first, and only an unknown key is copied into the set.
// The result refers to the interned string, not to the buffer, so the next call does not change
// it; resNameFormat is overwritten each time.
const std::string& AssetRecordMgr::AssetNameFormat(std::string_view assetName, std::string_view ext) {
  static std::string builder;
  builder.assign(assetName);
  builder.append(ext);
  auto& keys = InternedKeys();
  auto it = keys.find(std::string_view(builder));
  if (it == keys.end()) it = keys.emplace(builder).first;
  resNameFormat = *it;
  return *it;
}

// The key is written to formatResult even when the answer is false.
bool AssetRecordMgr::CheckAssetName(std::string_view name, std::string_view Extension, std::string& formatResult) {
  formatResult = AssetNameFormat(name, Extension);
  return m_AssetRecordInfoDict && m_AssetRecordInfoDict->contains(std::string_view(formatResult));
}

// The order of the extensions is their priority: with ".mp3", ".wav", ".ogg" and records for
// hit.wav and hit.ogg, the result is hit.wav. After a miss formatResult holds the last key tried,
// or is empty when there was no table or no extension.
bool AssetRecordMgr::CheckAssetName(std::string_view name, const ExtensionList& Extension, std::string& formatResult) {
  hasAsset = false;
  formatResult.clear();
  if (!m_AssetRecordInfoDict) return false;
  for (const auto& ext : Extension) {
    formatResult = AssetNameFormat(name, ext);
    if (m_AssetRecordInfoDict->contains(std::string_view(formatResult))) {
      hasAsset = true;
      break;
    }
  }
  return hasAsset;
}

void AssetRecordMgr::Clean() {
  if (m_AssetRecordInfoDict) m_AssetRecordInfoDict->clear();
  m_AssetRecordInfoDict.reset();
}

const ExtensionList AssetName::TextureExtensionList = engine::ExtensionsOf(engine::AssetType::Texture);

// Only names that were found are cached, so a missing one is looked up and logged on every call.
// CurrentResName then holds the key that was tried, not the previous result.
bool AssetName::RecordAssetName(std::string_view assetName) {
  if (auto it = assetNameDict.find(assetName); it != assetNameDict.end()) {
    CurrentResName = it->second;
    return true;
  }
  if (AssetRecordMgr::CheckAssetName(assetName, SceneObjectExtension, CurrentResName)) {
    assetNameDict.emplace(std::string(assetName), CurrentResName);
    return true;
  }
  Log::Error(StringExtensions::Format("SceneObject: {0} has not found", assetName));
  return false;
}

}  // namespace skiff
