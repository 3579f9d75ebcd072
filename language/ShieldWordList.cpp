/*
 * Builds a language's asset name, awaits that asset and adds its text to the shared word list; a
 * missing asset leaves the list untouched.
 */
#include "language/ShieldWordList.h"

#include "assets/ResourcesMgr.h"
#include "engine/text/ShieldWord.h"

namespace skiff {

std::string ShieldWordListName(int language) { return "ShieldWord_" + std::to_string(language); }

engine::Task<std::size_t> LoadShieldWordList(int language) {
  auto asset = co_await ResourcesMgr::LoadConfigAsync(ShieldWordListName(language));
  if (!asset) co_return 0;
  co_return engine::ShieldWord::Instance().AddWords(asset->text());
}

}  // namespace skiff
