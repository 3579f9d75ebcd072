// DemoCollector: the demo server's analytics collector, the game-independent half of POST /track.
//
// Accept takes one batch document (docs/analytics.md) and keeps each event whose id it has not
// seen, in arrival order: the SDK delivers at least once, so a batch may come twice. A body that
// is not such a document is refused with 400, which the SDK takes as "drop this batch".
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace skiff::demo {

struct CollectorReply {
  int status = 200;
  std::string infoLine;   // what the server prints for the request
  std::string errorLine;  // or why it refused it
};

class DemoCollector {
 public:
  CollectorReply Accept(const std::string& body);
  // The names of the distinct events received, in arrival order.
  const std::vector<std::string>& eventNames() const { return m_names; }
  std::size_t duplicates() const { return m_duplicates; }

 private:
  std::unordered_set<std::string> m_seen;
  std::vector<std::string> m_names;
  std::size_t m_duplicates = 0;
};

}  // namespace skiff::demo
