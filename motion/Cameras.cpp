/*
 * Builds the camera rig, poses it from its public fields and passes input on to a bound Lua
 * script. The other components find the rig through TargetCamera::Instance() when they wake or
 * start, and do not look again, so the rig has to be awake before them. Each frame Update only
 * calls the script, while LateUpdate writes the pose and then calls the script once more. The
 * vignette control works apart from the rig, on a camera and volume of its own, through two tweens
 * that share one colour.
 */
#include "motion/Cameras.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/animation/CurveCodec.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Screen.h"
#include "lua/LuaManager.h"
#include "lua/ScriptFunctions.h"
#include "motion/internal/CameraScript.h"
#include "util/library/Utility_Scene.h"

namespace skiff {

using engine::Camera;
using engine::Color;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using engine::lua::LuaFunction;
using engine::lua::LuaTable;

// Holds the bound script's environment together with the hooks read from it, so that both are
// replaced or released in one step.
struct TargetCamera::Script {
  LuaTable scriptEnv;
  LuaFunction luaSetup, luaUpdate, luaLateUpdate, luaInputScale, luaFinishInputScale, luaPointerClick, luaPointerDown,
      luaPointerUp, luaMove;
};

namespace {

// Pairs the name a script gives a function with the member that keeps it. The table is read once,
// while binding, so a script that later assigns a new Update is still called through the old one.
// A new hook needs a member, a row here and a call site.
constexpr lua::ScriptHook<TargetCamera::Script> kRigHooks[] = {
    {"Setup", &TargetCamera::Script::luaSetup},
    {"Update", &TargetCamera::Script::luaUpdate},
    {"LateUpdate", &TargetCamera::Script::luaLateUpdate},
    {"UpdateInputScale", &TargetCamera::Script::luaInputScale},
    {"FinishInputScale", &TargetCamera::Script::luaFinishInputScale},
    {"OnPointerClick", &TargetCamera::Script::luaPointerClick},
    {"OnPointerDown", &TargetCamera::Script::luaPointerDown},
    {"OnPointerUp", &TargetCamera::Script::luaPointerUp},
    {"OnMove", &TargetCamera::Script::luaMove},
};

// The child of that name, made when the template has none.
Transform* ChildNamed(Transform& parent, std::string_view name) {
  if (Transform* found = parent.Find(name)) return found;
  return &engine::SceneObject::Create(std::string(name), &parent.sceneObject())->transform();
}

// Where a ray meets the plane; the plane's point when the ray runs along it.
Vector3 RayPlane(Vector3 rayOrigin, Vector3 rayDirection, Vector3 planePoint, Vector3 planeNormal) {
  // Both vectors are normalised, so this is the cosine of the angle between them and the limit
  // below means the same for vectors of any length.
  const float along = Vector3::Dot(rayDirection.normalized(), planeNormal.normalized());
  if (std::fabs(along) < 1e-6f) return planePoint;
  const Vector3 v = planePoint - rayOrigin;
  // From (0, 10, 0) straight down to the ground, along is -1 and the dot product is -10, so the
  // distance is 10 and the hit is the origin. A ray pointing away from the plane gets a negative
  // distance and a point behind its start.
  const float distance = Vector3::Dot(v, planeNormal.normalized()) / along;
  return rayOrigin + rayDirection.normalized() * distance;
}

}  // namespace

// A rig without a script gives a default LuaTable, so the caller has to allow for a table that
// refers to nothing.
engine::lua::LuaTable motion_internal::ScriptEnvOf(const TargetCamera& rig) {
  return rig.script() != nullptr ? rig.script()->scriptEnv : LuaTable();
}

// Both are defined here, after Script, because unique_ptr must see the complete type to delete it.
TargetCamera::TargetCamera() = default;
TargetCamera::~TargetCamera() = default;

void TargetCamera::Awake() {
  Singleton<TargetCamera>::Awake();
  // A second rig stops here, before it builds pivots or replaces the published camera.
  if (!IsRegisteredInstance()) return;
  sceneObject().DontDestroyOnLoad();
  // Order matters from here on: Right hangs below Up, the scene camera below Right, and the later
  // defaults are taken from the scene camera.
  up_ = ChildNamed(transform(), "Up");
  right_ = ChildNamed(*up_, "Right");
  if (!SceneCamera) {
    engine::SceneObject& holder = ChildNamed(*right_, "SceneCamera")->sceneObject();
    Camera* camera = holder.GetComponent<Camera>();
    SceneCamera = camera != nullptr ? camera : holder.AddComponent<Camera>();
  }
  // A camera named by the template is kept; the scene camera only fills an empty slot.
  if (!MainCamera) MainCamera = SceneCamera;
  if (!cameraData) {
    // The data comes from the scene camera's object, even when the template names a different main
    // camera.
    engine::SceneObject& holder = SceneCamera->sceneObject();
    engine::CameraData* data = holder.GetComponent<engine::CameraData>();
    cameraData = data != nullptr ? data : holder.AddComponent<engine::CameraData>();
  }
  Utility::MainCamera = MainCamera.get();
  cameraData->transparencySortMode = TransparencySortMode;
  cameraData->transparencySortAxis = TransparencySortAxis;
  // Turns pixels into world units at 100 to the unit. A screen 1080 high gives 10.8, and the
  // orthographic size, being half the view's height, becomes 5.4; this replaces the value the
  // template set. It is worked out once, so a later change of resolution is not followed.
  cameraHeightSize_ = static_cast<float>(engine::Screen::height()) / 100.0f;
  orthographicSize = cameraHeightSize_ / 2.0f;
  SceneCamera->orthographicSize = orthographicSize;
  cameraWidthSize_ = static_cast<float>(engine::Screen::width()) / 100.0f;
}

bool TargetCamera::BindLuaScript(const std::string& luaScript) {
  if (luaScript.empty() || luaScript == curLuaScript_) return false;
  curLuaScript_ = luaScript;
  engine::lua::LuaState* state = LuaManager::LuaState();
  if (state == nullptr) return false;
  auto bytes = LuaManager::Instance().LoadCustomLuaFile(luaScript);
  if (!bytes) {
    engine::Log::Error("TargetCamera: cannot find Lua script '" + luaScript + "'");
    return false;
  }
  // Built aside and swapped in whole, so a script that fails to run leaves the old binding.
  auto next = std::make_unique<Script>();
  next->scriptEnv = state->NewEnvironment();
  // Set before the script runs, so that its top-level code can already use the rig.
  next->scriptEnv.Set("this", this);
  state->DoString(*bytes, luaScript, &next->scriptEnv);
  // The hooks exist only once the script has run and defined them, so they are read after
  // DoString.
  lua::ReadHooks(*next, next->scriptEnv, kRigHooks);
  // Swapped in before Setup is called, so a Setup that asks the rig for its environment gets the
  // new one. The old script's handles are released here.
  script_ = std::move(next);
  lua::CallIfPresent(script_->luaSetup);
  return true;
}

// Writes fixed values straight to the camera: a size of 6 shows 12 units from top to bottom. The
// rig's own orthographicSize field keeps its value, and that field is the one FontCamera copies.
void TargetCamera::SetCameraOrthographic() {
  Camera* camera = SceneCamera.get();
  if (camera == nullptr) return;
  camera->orthographic = true;
  camera->orthographicSize = 6.0f;
  camera->nearClipPlane = 0.0f;
  camera->farClipPlane = 20.0f;
}

void TargetCamera::UpdateTwoFIngerMove(float scale) {
  // Stored before the hook runs, so a script that reads inputscale during the call gets the
  // current scale.
  inputscale_ = scale;
  if (script_) lua::CallIfPresent(script_->luaInputScale, scale);
}

void TargetCamera::FinishTwoFingerMove() {
  // Back to 1, the neutral scale, before the hook runs; a script that needs the last pinch value
  // must have kept it from UpdateInputScale.
  inputscale_ = 1.0f;
  if (script_) lua::CallIfPresent(script_->luaFinishInputScale);
}

std::vector<engine::Ref<Camera>>* TargetCamera::CameraStack() const {
  return cameraData ? cameraData->cameraStack() : nullptr;
}

std::array<Vector3, 4> TargetCamera::ViewCorners(float d) const {
  const Camera& camera = *SceneCamera;
  const Transform& t = camera.transform();
  const Vector3 c = t.position();
  const Vector3 o = transform().position();
  const Vector3 f = t.TransformDirection(Vector3::forward());
  const Vector3 r = t.TransformDirection({1, 0, 0});
  const Vector3 u = t.TransformDirection({0, 1, 0});
  // The field of view is the full vertical angle in degrees, so half of it in radians gives half
  // the view's height at depth d. With 60 degrees and d = 10, h is about 5.77, and an aspect of
  // 16:9 makes w about 10.26.
  const float h = std::tan(camera.fieldOfView * 0.5f * 0.017453292f) * d;
  const float w = h * camera.aspect();
  const Vector3 m = (c - o) + f * d;
  return {m + u * h - r * w, m + u * h + r * w, m - u * h + r * w, m - u * h - r * w};
}

std::array<Vector3, 4> TargetCamera::PlanePoint() const {
  std::array<Vector3, 4> corners{};
  // Without a scene camera the result is four zero vectors, which a caller cannot tell from real
  // corners at the origin. The check also protects ViewCorners, which uses the camera without
  // testing it.
  if (!SceneCamera) return corners;
  const Vector3 c = SceneCamera->transform().position();
  corners = ViewCorners(SceneCamera->farClipPlane);
  for (Vector3& k : corners) k = RayPlane(c, k - c, Vector3{}, {0, 1, 0});
  return corners;
}

// The four input handlers only forward the event to its hook; while no script is bound, the event
// is dropped.
void TargetCamera::OnPointerClick(engine::PointerEventData& eventData) {
  if (script_) lua::CallIfPresent(script_->luaPointerClick, eventData);
}
void TargetCamera::OnPointerDown(engine::PointerEventData& eventData) {
  if (script_) lua::CallIfPresent(script_->luaPointerDown, eventData);
}
void TargetCamera::OnPointerUp(engine::PointerEventData& eventData) {
  if (script_) lua::CallIfPresent(script_->luaPointerUp, eventData);
}
void TargetCamera::OnMove(engine::AxisEventData& eventData) {
  if (script_) lua::CallIfPresent(script_->luaMove, eventData);
}

void TargetCamera::Update() {
  if (MainCamera && script_) lua::CallIfPresent(script_->luaUpdate);
}

// Rebuilds the pose from the public fields on each call, so a script steers by changing angleUp,
// angleRight, distance, offset or fov. Rotations or positions set directly on the pivots, the rig
// or the scene camera are overwritten.
void TargetCamera::LateUpdate() {
  if (!MainCamera) return;
  // Yaw sits on the outer pivot and pitch on the inner one, so the pitch axis turns with the yaw
  // and the horizon stays level.
  if (up_) up_->SetLocalRotation(Quaternion::Euler(0, angleUp, 0));
  if (right_) right_->SetLocalRotation(Quaternion::Euler(angleRight, 0, 0));
  // Without a target the rig orbits the world origin plus the offset.
  targetPosition_ = (target_ ? target_->position() : Vector3{}) + offset;
  transform().SetLocalPosition(targetPosition_);
  if (SceneCamera) {
    // Moves the camera back along its own view axis, which keeps the rig's position in the centre.
    // With the default angles of 45 and distance of 30, the camera ends up at about (-15, 21.2,
    // -15) from the rig.
    SceneCamera->transform().SetLocalPosition({0, 0, -distance});
    SceneCamera->fieldOfView = fov;
  }
  // Called last, so the script sees this frame's finished pose and can still adjust it.
  if (script_) lua::CallIfPresent(script_->luaLateUpdate);
}

void TargetCamera::OnDestroy() {
  script_.reset();
  // Clears the published camera only when this is the registered rig and the camera is still its
  // own; otherwise destroying a duplicate would take the camera away from the live rig.
  if (IsRegisteredInstance() && Utility::MainCamera.get() == MainCamera.get()) Utility::MainCamera.reset();
  Singleton<TargetCamera>::OnDestroy();
}

void FontCamera::Awake() {
  Singleton<FontCamera>::Awake();
  if (!IsRegisteredInstance()) return;
  fontCamera = sceneObject().GetComponent<engine::Camera>();
  // Without a camera on its own object the component has nothing to stack, so it removes itself.
  if (!fontCamera) {
    engine::Destroy(this);
    return;
  }
  TargetCamera* rig = TargetCamera::Instance();
  if (rig == nullptr) {
    engine::Log::Error("FontCamera: no TargetCamera to join");
    return;
  }
  if (rig->cameraData && rig->cameraData->camera() != nullptr) rig->cameraData->camera()->AddToStack(fontCamera.get());
  // Copied once, so later changes to the rig's size do not reach this camera.
  fontCamera->orthographicSize = rig->orthographicSize;
}

void FontCamera::OnDestroy() {
  TargetCamera* rig = TargetCamera::Instance();
  // The rig may already be gone, so each link is tested again. A duplicate left Awake before
  // looking up its camera.
  if (rig != nullptr && rig->cameraData && rig->cameraData->camera() != nullptr && fontCamera)
    rig->cameraData->camera()->RemoveFromStack(fontCamera.get());
  Singleton<FontCamera>::OnDestroy();
}

void LookAtCamera::Start() {
  TargetCamera* rig = TargetCamera::Instance();
  // Without a rig or its scene camera, the object keeps the rotation it has.
  if (rig == nullptr || !rig->SceneCamera) return;
  const Vector3 f = rig->SceneCamera->transform().TransformDirection(Vector3::forward()).normalized();
  // Yaw about y, then pitch about x, is the one rotation whose forward is f without roll.
  const float yaw = std::atan2(f.x, f.z) * 57.29578f;
  // The clamp keeps rounding in the normalised vector from pushing asin out of its range and
  // returning NaN. A forward of (0, -0.707, 0.707) gives yaw 0 and pitch 45, since looking down is
  // a positive pitch.
  const float pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f)) * 57.29578f;
  transform().SetRotation(Quaternion::Euler(pitch, yaw, 0));
}

void SceneUIRoot::Awake() {
  Singleton<SceneUIRoot>::Awake();
  if (!IsRegisteredInstance()) return;
  sceneObject().DontDestroyOnLoad();
  canvas = sceneObject().GetComponent<engine::Canvas>();
  if (!canvas) canvas = sceneObject().AddComponent<engine::Canvas>();
  canvas->renderMode = engine::RenderMode::ScreenSpaceCamera;
  TargetCamera* rig = TargetCamera::Instance();
  if (rig == nullptr) {
    engine::Log::Error("SceneUIRoot: no TargetCamera to draw through");
    return;
  }
  // Taken once: a main camera assigned to the rig later does not reach the canvas.
  canvas->worldCamera = rig->MainCamera;
}

void SceneUIRoot::SetParent(Transform* child) {
  if (child != nullptr) child->SetParent(&transform(), true);
}

// Points into the volume, so the result must not be kept longer than the volume lives.
engine::VolumeProfile* VolumeProfileControl::profile() const { return volume ? &volume->profile : nullptr; }

engine::Vignette* VolumeProfileControl::vComponent() const {
  engine::VolumeProfile* p = profile();
  return p ? p->Get<engine::Vignette>() : nullptr;
}

// Asking can change the scene: a camera object without CameraData is given one. The result is null
// only when no camera is set.
engine::CameraData* VolumeProfileControl::SceneCameraData() const {
  if (!sceneCamera) return nullptr;
  engine::SceneObject& holder = sceneCamera->sceneObject();
  engine::CameraData* data = holder.GetComponent<engine::CameraData>();
  return data != nullptr ? data : holder.AddComponent<engine::CameraData>();
}

// Without a volume or a vignette in its profile this does nothing, so the tweens can run before
// either is there.
void VolumeProfileControl::SetColor(Color from, Color to, float v) {
  if (engine::Vignette* vignette = vComponent()) vignette->color = Color::Lerp(from, to, v);
}

void VolumeProfileControl::Start() {
  if (engine::CameraData* data = SceneCameraData())
    data->volumeFrameworkUpdateMode = engine::VolumeFrameworkUpdateMode::EveryFrame;
  // The tween holds a Ref, not a bare this, so a step that runs after the component is destroyed
  // finds it empty and does nothing.
  engine::Ref<VolumeProfileControl> self(this);
  // Fades from black to red over 0.3 seconds and back, without end. It keeps running under a
  // requested colour and merely holds back its writes, so it resumes wherever its own cycle has
  // got to.
  pulse_ = engine::Tweens::Float(0.0f, 1.0f, 0.3f, Callback<float>::FromFunction([self](float v) {
                                   // A colour asked for wins over the idle pulse while it runs.
                                   if (self && !self->colorTween_.IsActive())
                                     self->SetColor({0, 0, 0, 1}, {1, 0, 0, 1}, v);
                                 }))
               .SetEase(engine::Ease::Linear)
               .SetLoops(-1, engine::LoopType::Yoyo)
               .SetTarget(this);
}

void VolumeProfileControl::SetVignetteColor(Color from, Color to, int times, float duration, engine::Ease ease) {
  engine::CameraData* data = SceneCameraData();
  if (data != nullptr) data->volumeFrameworkUpdateMode = engine::VolumeFrameworkUpdateMode::EveryFrame;
  engine::Ref<VolumeProfileControl> self(this);
  // The camera's data can be destroyed before the tween completes, so the completion callback
  // tests this Ref first.
  engine::Ref<engine::CameraData> dataRef(data);
  // Ends a request still in progress; otherwise two tweens would write the same colour in turn.
  colorTween_.Kill();
  colorTween_ = engine::Tweens::Float(0.0f, 1.0f, duration, Callback<float>::FromFunction([self, from, to](float v) {
                                        if (self) self->SetColor(from, to, v);
                                      }))
                    .SetEase(ease)
                    .SetLoops(times, engine::LoopType::Yoyo)
                    .SetTarget(this)
                    .OnComplete(Callback<>::FromFunction([dataRef] {
                      if (dataRef)
                        dataRef->volumeFrameworkUpdateMode = engine::VolumeFrameworkUpdateMode::UsePipelineSettings;
                    }));
}

void VolumeProfileControl::OnDestroy() {
  // The pulse has no end of its own, so it has to be stopped here.
  pulse_.Kill();
  colorTween_.Kill();
  Singleton<VolumeProfileControl>::OnDestroy();
}

// The strings are the keys by which templates name components and fields, so they must stay in
// step with the templates. FontCamera and SceneUIRoot register no fields because Awake finds their
// camera and canvas.
void RegisterCameraComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<TargetCamera>("TargetCamera")
      .Field("MainCamera", &TargetCamera::MainCamera)
      .Field("SceneCamera", &TargetCamera::SceneCamera)
      .Field("angleUp", &TargetCamera::angleUp)
      .Field("angleRight", &TargetCamera::angleRight)
      .Field("distance", &TargetCamera::distance)
      .Field("offset", &TargetCamera::offset)
      .Field("fov", &TargetCamera::fov)
      .Field("orthographic", &TargetCamera::orthographic)
      .Field("orthographicSize", &TargetCamera::orthographicSize)
      .Field("nearPlane", &TargetCamera::nearPlane)
      .Field("farPlane", &TargetCamera::farPlane)
      .Field("TransparencySortMode", &TargetCamera::TransparencySortMode)
      .Field("TransparencySortAxis", &TargetCamera::TransparencySortAxis)
      .Field("canMove", &TargetCamera::canMove)
      .Field("lerpTime", &TargetCamera::lerpTime)
      .Field("curve", &TargetCamera::curve)
      .Field("cameraData", &TargetCamera::cameraData);
  ComponentRegistry::Register<FontCamera>("FontCamera");
  ComponentRegistry::Register<LookAtCamera>("LookAtCamera");
  ComponentRegistry::Register<SceneUIRoot>("SceneUIRoot");
  ComponentRegistry::Register<VolumeProfileControl>("VolumeProfileControl")
      .Field("sceneCamera", &VolumeProfileControl::sceneCamera)
      .Field("volume", &VolumeProfileControl::volume);
}

}  // namespace skiff
