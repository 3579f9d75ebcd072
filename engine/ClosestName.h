// The nearest known name to a mistyped one, for command lines that answer "did you mean ...?".
//
// Distance is the optimal string alignment distance (insert, delete, replace, swap two
// neighbours: one step each), so "--fraems" is one step from "--frames". A name further than a
// third of its length (at least two steps) is not offered: a guess that far off misleads more
// than it helps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::engine {

std::size_t EditDistance(std::string_view a, std::string_view b);

// The first of the closest `known` names within reach of `typed`, or nothing.
std::optional<std::string> ClosestName(std::string_view typed, const std::vector<std::string>& known);

// " (did you mean NAME?)" for the closest name, else `otherwise`.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& known, std::string_view otherwise = "");

}  // namespace skiff::engine
