// The forbidden words of a language ship as a content text asset named ShieldWordListName(n)
// ("ShieldWord_2" for English: the GameLanguage value), one word per line. Loading adds them to
// ShieldWord::Instance() beside the words already there (Lua's own included) and rebuilds
// nothing else: the tree grows as words are added.
#pragma once

#include <cstddef>
#include <string>

#include "engine/Task.h"

namespace skiff {

std::string ShieldWordListName(int language);
// The count of words that were new; 0 when the asset is missing (the facade logs it).
engine::Task<std::size_t> LoadShieldWordList(int language);

}  // namespace skiff
