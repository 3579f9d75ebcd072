// AnalyticsAgent: the SDK's entry component. It owns one AnalyticsSdk for the scene object it
// sits on, so the SDK lives as long as that object; the application's quit and the component's
// end are the SDK's clean end (the end event, and no crash reported at the next start).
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

  void OnApplicationQuit() override {
    if (sdk_) sdk_->End();
  }
  void OnDestroy() override { sdk_.reset(); }

 private:
  std::unique_ptr<AnalyticsSdk> sdk_;
};

}  // namespace skiff::engine
