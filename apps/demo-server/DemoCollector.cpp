// The collector's parsing and deduplication; nlohmann's reader stays in this file.
#include "apps/demo-server/DemoCollector.h"

#include <nlohmann/json.hpp>

namespace skiff::demo {

// Both loops matter: the first checks every event before the second stores one, so a refused batch
// leaves the collector's state untouched. An empty events array is accepted and reports 0 new
// events.
CollectorReply DemoCollector::Accept(const std::string& body) {
  // With exceptions off, malformed JSON yields a discarded value that is not an object, so it
  // takes the 400 path below.
  nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (!document.is_object() || !document.contains("events") || !document["events"].is_array())
    return {400, "", "analytics: refused a /track body that is not a batch document"};
  std::size_t fresh = 0;
  std::size_t repeated = 0;
  std::string names;
  for (const auto& event : document["events"]) {
    if (!event.is_object() || !event.contains("id") || !event["id"].is_string() || !event.contains("name") ||
        !event["name"].is_string())
      return {400, "", "analytics: refused a batch with an event without a text id and name"};
  }
  for (const auto& event : document["events"]) {
    const std::string id = event["id"].get<std::string>();
    // Ids repeated within one batch count too: a, b, a on a new collector gives 2 fresh and 1
    // repeated.
    if (!m_seen.insert(id).second) {
      ++repeated;
      continue;
    }
    ++fresh;
    m_names.push_back(event["name"].get<std::string>());
    names += (names.empty() ? "" : ", ") + m_names.back();
  }
  m_duplicates += repeated;
  std::string line = "analytics: " + std::to_string(fresh) + " new event(s)";
  if (repeated > 0) line += ", " + std::to_string(repeated) + " already received";
  if (!names.empty()) line += ": " + names;
  return {200, line, ""};
}

}  // namespace skiff::demo
