// AnalyticsAgent: the SDK's entry component. It owns one AnalyticsSdk for the scene object it
// sits on, so the SDK lives as long as that object; the application's quit and the component's
// end are the SDK's clean end (the end event, and no crash reported at the next start). At the
// quit the queue is flushed for a bounded time, so a session's last events are not left behind.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/analytics/AnalyticsSdk.h"

namespace skiff::engine {

class AnalyticsAgent : public Component {
 public:
  // Starts (or starts again with) the SDK; throws what AnalyticsSdk's constructor throws.
  AnalyticsSdk& Begin(AnalyticsConfig config) {
    sdk_.reset();
    sdk_ = std::make_unique<AnalyticsSdk>(std::move(config));
    return *sdk_;
  }
  AnalyticsSdk* sdk() const { return sdk_.get(); }

  // The end event, then what the queue holds goes out while the collector answers (bounded).
  void OnApplicationQuit() override {
    if (!sdk_) return;
    sdk_->End();
    sdk_->Flush(std::chrono::milliseconds(sdk_->config().quitFlushMs));
  }
  void OnDestroy() override { sdk_.reset(); }

 private:
  std::unique_ptr<AnalyticsSdk> sdk_;
};

}  // namespace skiff::engine
