// The asset record table's load at start-up: AssetRecords.json from the data folder, read from
// disk, or fetched with a web request on the platform whose data folder is a web address. The
// records themselves are assets/formats (the content tool writes them and links no web).
#pragma once

#include <string>

#include "engine/Task.h"

namespace skiff {

class AssetRecordLoader {
 public:
  // Reads AssetRecords.json from the data folder and replaces AssetRecordMgr's table.
  static engine::Task<> LoadAssetRecord();
  // GET of a text: the body on success, "" otherwise.
  static engine::Task<std::string> WebRequestString(std::string url);
};

}  // namespace skiff
