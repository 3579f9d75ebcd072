/*
 * Scores a mistyped name against each known one by edit distance and turns the nearest within
 * reach into a hint or a fallback text. The functions keep no state between calls.
 */
#include "engine/ClosestName.h"

#include <algorithm>

namespace skiff::engine {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows: the one being filled, the previous one, and the one before it for swaps.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
      // Swapped neighbours cost one step on top of the prefixes before both: "ab" to "ba" takes
      // before[0] + 1 = 1, where two replacements would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // After both swaps previous holds the row just filled, before the one above it, and current a
    // stale row to overwrite.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::optional<std::string> ClosestName(std::string_view typed, const std::vector<std::string>& known) {
  const std::size_t reach = std::max<std::size_t>(2, typed.size() / 3);
  std::optional<std::string> best;
  // Starting one past reach lets the strict comparison accept a distance equal to reach; on a tie
  // the earlier name stays.
  std::size_t bestDistance = reach + 1;
  for (const auto& name : known) {
    const std::size_t distance = EditDistance(typed, name);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = name;
    }
  }
  return best;
}

std::string DidYouMean(std::string_view typed, const std::vector<std::string>& known, std::string_view otherwise) {
  if (auto name = ClosestName(typed, known)) return " (did you mean " + *name + "?)";
  return std::string(otherwise);
}

}  // namespace skiff::engine
