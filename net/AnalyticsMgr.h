// AnalyticsMgr: the game's analytics events, from Lua, on the engine's analytics SDK.
//
// Each operation logs through RuntimeDebug, then calls the SDK of the AnalyticsAgent component
// that Init puts on the manager's own object (StartAnalytics on a child "AnalyticsAgent"). The
// SDK's files go to the "Analytics" folder of the persistent data folder. Calls before a start
// log one error and do nothing else. Main thread only.
#pragma once

#include <filesystem>
#include <string>

#include "core/Singleton.h"
#include "engine/Ref.h"
#include "engine/analytics/AnalyticsAgent.h"
#include "engine/analytics/AnalyticsValue.h"

namespace skiff {

class AnalyticsMgr : public Singleton<AnalyticsMgr> {
 public:
  using Data = engine::AnalyticsValue::Dictionary;
  using DataArray = engine::AnalyticsValue::List;

  // Automatic events Init switches on: start, end and first installation.
  static constexpr int kInitAutoTrackMask = 35;

  void Init(const std::string& appID, const std::string& server);
  void StartAnalytics(const std::string& appID, const std::string& server);
  void Login(const std::string& name);
  void Logout();
  void SetSuperProperties(const Data& superProperties);
  void DoTrack(const std::string& eventName, const Data& properties);
  static Data CreateData() { return {}; }
  static DataArray CreateDataArray() { return {}; }

  // The running SDK, or nullptr before a start.
  engine::AnalyticsSdk* sdk() const;

  // Where the SDK keeps its files; empty (the default): {persistent data folder}/Analytics.
  static inline std::filesystem::path folderOverride;
  // Settings each start takes (retry cap, time-outs, seed...); app id, server and folder are
  // filled in by the start.
  static engine::AnalyticsConfig& settings();

  // The registered manager, made on a persistent object "AnalyticsMgr" when there is none.
  static AnalyticsMgr* GetOrCreate();

 private:
  engine::AnalyticsSdk* StartOn(engine::SceneObject& host, const std::string& appID, const std::string& server);
  engine::AnalyticsSdk* Started(const char* operation) const;

  engine::Ref<engine::AnalyticsAgent> agent_;
};

}  // namespace skiff
