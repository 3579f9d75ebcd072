// AnalyticsMgr's operations: the log line first, then the SDK.
#include "net/AnalyticsMgr.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "startup/definitions/AppDefine.h"
#include "util/RuntimeDebug.h"

namespace skiff {

// A function-local static, built on first use and shared by reference: a caller's change here
// reaches the next start, not an SDK that is already running.
engine::AnalyticsConfig& AnalyticsMgr::settings() {
  static engine::AnalyticsConfig config;
  return config;
}

// The host object is kept across scene loads before the component is added, so a manager made here
// survives a scene change.
AnalyticsMgr* AnalyticsMgr::GetOrCreate() {
  if (AnalyticsMgr* existing = Instance()) return existing;
  engine::SceneObject* host = engine::SceneObject::Create("AnalyticsMgr");
  host->DontDestroyOnLoad();
  return host->AddComponent<AnalyticsMgr>();
}

engine::AnalyticsSdk* AnalyticsMgr::sdk() const {
  engine::AnalyticsAgent* agent = agent_.get();
  return agent != nullptr ? agent->sdk() : nullptr;
}

// Shared by Init and StartAnalytics. It returns the running SDK, or nullptr after logging when the
// start throws a standard exception, so callers must check the result.
engine::AnalyticsSdk* AnalyticsMgr::StartOn(engine::SceneObject& host, const std::string& appID,
                                            const std::string& server) {
  // Works on a copy, so the app id, server and folder of this start do not leak into the shared
  // settings.
  engine::AnalyticsConfig config = settings();
  config.appId = appID;
  config.server = server;
  config.folder =
      folderOverride.empty() ? AppDefine::HostSettings().persistentDataFolder / "Analytics" : folderOverride;
  engine::AnalyticsAgent* agent = agent_.get();
  // One agent is tracked at a time. A second start on the same object reuses it, while a start on
  // another object destroys it first: Init followed by StartAnalytics moves the agent from the
  // manager's object to the child.
  if (agent == nullptr || &agent->sceneObject() != &host) {
    if (agent != nullptr) engine::Destroy(agent);
    agent = host.AddComponent<engine::AnalyticsAgent>();
    agent_ = engine::Ref<engine::AnalyticsAgent>(agent);
  }
  try {
    return &agent->Begin(std::move(config));
  } catch (const std::exception& e) {
    RuntimeDebug::LogError(std::string("AnalyticsMgr: the analytics SDK did not start: ") + e.what());
    return nullptr;
  }
}

// The common guard of the operations below: they call the SDK only when this returns non-null, and
// the operation name tells the log which call came too early.
engine::AnalyticsSdk* AnalyticsMgr::Started(const char* operation) const {
  engine::AnalyticsSdk* running = sdk();
  if (running == nullptr)
    engine::Log::Error(std::string("AnalyticsMgr.") + operation + ": analytics not started (call Init first); ignored");
  return running;
}

void AnalyticsMgr::Init(const std::string& appID, const std::string& server) {
  RuntimeDebug::LogErrorFormat("AN Init appid:{0} server:{1}", appID, server);
  // Automatic tracking is switched on only after a successful start; StartAnalytics leaves it
  // untouched.
  if (engine::AnalyticsSdk* started = StartOn(sceneObject(), appID, server))
    started->EnableAutoTrack(kInitAutoTrackMask);
}

void AnalyticsMgr::StartAnalytics(const std::string& appID, const std::string& server) {
  // The child is new on each call, so StartOn never finds its agent there and replaces any earlier
  // one.
  engine::SceneObject* child = engine::SceneObject::Create("AnalyticsAgent", &sceneObject());
  child->transform().SetLocalPosition({0, 0, 0});
  StartOn(*child, appID, server);
}

void AnalyticsMgr::Login(const std::string& name) {
  RuntimeDebug::LogErrorFormat("AN Login:{0}", name);
  if (auto* running = Started("Login")) running->Login(name);
}

void AnalyticsMgr::Logout() {
  RuntimeDebug::LogError("AN Logout");
  if (auto* running = Started("Logout")) running->Logout();
}

void AnalyticsMgr::SetSuperProperties(const Data& superProperties) {
  RuntimeDebug::LogError("AN Do SetSuperProperties");
  if (auto* running = Started("SetSuperProperties")) running->SetSuperProperties(superProperties);
}

void AnalyticsMgr::DoTrack(const std::string& eventName, const Data& properties) {
  RuntimeDebug::LogErrorFormat("AN DoTrack Event:{0}", eventName);
  if (auto* running = Started("DoTrack")) running->Track(eventName, properties);
}

}  // namespace skiff
