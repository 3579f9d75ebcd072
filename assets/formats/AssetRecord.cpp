#include "assets/formats/AssetRecord.h"

#include <simdjson.h>

#include <stdexcept>
#include <unordered_set>

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/bundle/Assets.h"

namespace skiff {
namespace {

using engine::Log;

std::unordered_set<std::string, RecordKeyHash, std::equal_to<>>& InternedKeys() {
  static std::unordered_set<std::string, RecordKeyHash, std::equal_to<>> keys;
  return keys;
}

}  // namespace

std::string AssetRecord::ToAssetRecordKey(std::string_view fileName) {
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

AssetRecordTable AssetRecordMgr::ParseAssetRecords(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (auto error = parser.parse(padded).get(root))
    throw std::runtime_error(std::string("AssetRecords.json: ") + simdjson::error_message(error));
  simdjson::dom::object object;
  if (root.get(object)) throw std::runtime_error("AssetRecords.json: the top level is not an object");
  AssetRecordTable table;
  table.reserve(object.size());
  for (auto field : object) {
    simdjson::dom::object value;
    if (field.value.get(value))
      throw std::runtime_error("AssetRecords.json: the record of " + std::string(field.key) + " is not an object");
    AssetRecord record;
    std::string_view text;
    if (!value["ABN"].get(text)) record.ABN = text;
    if (!value["RP"].get(text)) record.RP = text;
    table.insert_or_assign(std::string(field.key), std::move(record));
  }
  return table;
}

const AssetRecord* AssetRecordMgr::GetAssetRecordInfoByAsset(std::string_view assetRecordKey) {
  if (m_AssetRecordInfoDict) {
    auto it = m_AssetRecordInfoDict->find(assetRecordKey);
    if (it != m_AssetRecordInfoDict->end()) return &it->second;
  }
  Log::Error(
      StringExtensions::Format("Can't find asset record key[{0}] in AssetRecords, please check it!", assetRecordKey));
  return nullptr;
}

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

bool AssetRecordMgr::CheckAssetName(std::string_view name, std::string_view Extension, std::string& formatResult) {
  formatResult = AssetNameFormat(name, Extension);
  return m_AssetRecordInfoDict && m_AssetRecordInfoDict->contains(std::string_view(formatResult));
}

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
