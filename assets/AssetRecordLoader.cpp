// The start-up load of the record table, apart from the records so that only the run time links
// the web.
#include "assets/AssetRecordLoader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "assets/formats/AssetRecord.h"
#include "engine/Log.h"
#include "engine/web/WebRequest.h"
#include "files/FileUtility.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/StartFailure.h"

namespace skiff {
namespace {

using engine::Log;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

engine::Task<> AssetRecordLoader::LoadAssetRecord() {
  const std::string path = FileUtility::GetDataFileFullPath(AppDefine::AssetRecordsFileName());
  try {
    std::string text;
    if (AppDefine::PlatformID() == 2) text = co_await WebRequestString(path);
    else text = ReadWholeFile(path);
    if (text.empty()) {
      Log::Error("Load AssetRecords Error");
      co_return;
    }
    // The old table goes before parsing: a malformed file leaves an empty table.
    if (!AssetRecordMgr::m_AssetRecordInfoDict)
      AssetRecordMgr::m_AssetRecordInfoDict = std::make_unique<AssetRecordTable>();
    AssetRecordMgr::m_AssetRecordInfoDict->clear();
    *AssetRecordMgr::m_AssetRecordInfoDict = AssetRecordMgr::ParseAssetRecords(text);
  } catch (const std::exception& e) {
    Log::Exception(e);
    // Without its records the game finds none of its assets: the start cannot go on.
    StartFailure::Report("the asset records", "cannot read " + path + ": " + e.what());
  }
}

engine::Task<std::string> AssetRecordLoader::WebRequestString(std::string url) {
  if (AppDefine::PlatformID() == 1) url = "file://" + url;
  auto request = engine::WebRequest::Get(url);
  co_await request->Wait();
  if (request->result() == engine::WebRequestResult::Success) co_return request->text();
  co_return std::string();
}

}  // namespace skiff
