// How Lua reaches the movements. Movements cross as IMovement handles whatever their kind; the
// Create operations' vectors are plain Vector3 values (the ref ones only read), the curve group a
// list of names, and CreateLua's values the script's own table, handed to its "Awake" element by
// element. The write-only members of the host (Loop, Source, ...) read back in Lua as well.
//
// Tween animations cross as TweenAnimation whatever their kind (each kind has its constructors
// and value fields); an animation made in Lua is Lua's and kills its tween when collected.
// UITweenAnimation's record is a live view: a script changes uiTweenParameter, then ResetPlay.
//
// Sequence data crosses as a shared record (SequenceFrameData.New() makes one a flip-book can
// hold); the flip-books' counters are readable and writable as the public fields they are.
#include "motion/wrap_motion.h"

#include <string>
#include <vector>

#include "engine/Animation.h"
#include "engine/bundle/Assets.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRenderer.h"
#include "lua/bindings/BindEvent.h"
#include "motion/Cameras.h"
#include "motion/FrameAnimation.h"
#include "motion/IMovementMgr.h"
#include "motion/TweenAnimation.h"
#include "motion/UITweenAnimation.h"
#include "motion/VirtualJoystick.h"
#include "motion/internal/CameraScript.h"

namespace skiff {

using namespace engine::lua;

namespace {

// Registers the tweens, flip-books, cameras, joystick and movements with Lua. BindMotion is the
// entry point: it runs three local helpers, one for each family, and then binds the movement
// handle and its manager itself. Most members are passed to the binder as plain pointers, and a
// property given only a getter is read-only for scripts. Lambdas adapt the calls whose C++ types
// do not cross directly, turning null containers into nil, enums into ints and Lua tables into
// argument lists. No state is kept here; everything goes into the LuaState that is passed along.
void BindTweenAnimations(LuaState& s) {
  using engine::Color;
  using engine::SceneObject;
  using engine::Vector3;
  using A = TweenAnimation;
  using State = A::AnimationState;
  BindEnum<TweenType>(s, "TweenType",
                      {{"Delay", TweenType::Delay},
                       {"MoveToLocal", TweenType::MoveToLocal},
                       {"MoveFromToLocal", TweenType::MoveFromToLocal},
                       {"MoveTo", TweenType::MoveTo},
                       {"MoveFromTo", TweenType::MoveFromTo},
                       {"ScaleTo", TweenType::ScaleTo},
                       {"ScaleFromTo", TweenType::ScaleFromTo},
                       {"RotateTo", TweenType::RotateTo},
                       {"RotateFromTo", TweenType::RotateFromTo},
                       {"RotateToLocal", TweenType::RotateToLocal},
                       {"RotateFromToLocal", TweenType::RotateFromToLocal},
                       {"ValueTo", TweenType::ValueTo},
                       {"ColorTo", TweenType::ColorTo}});
  // These are the values that the loopType argument of the tween constructors below expects.
  BindEnum<TweenLoopType>(
      s, "TweenLoopType",
      {{"Once", TweenLoopType::Once}, {"Loop", TweenLoopType::Loop}, {"PingPong", TweenLoopType::PingPong}});
  BindEnum<TweenFlag>(s, "TweenFlag",
                      {{"Sequence", TweenFlag::Sequence}, {"Repeat", TweenFlag::Repeat}, {"Spawn", TweenFlag::Spawn}});

  // Members bound here reach the concrete tweens through their Base declarations, so they are not
  // listed again further down. The target is a Ref and crosses as a raw pointer. The curve is
  // optional: assigning nil clears it, and an absent curve reads as nil. State has no setter, so
  // scripts can watch progress but change it only through methods such as Play, Stop or Cancel.
  BindClass<A>(s, "TweenAnimation")
      .Field("callback", &A::callback)
      .Property(
          "target", [](const A& a) { return a.target.get(); }, [](A& a, SceneObject* object) { a.target = object; })
      .Property(
          "curve", [](const A& a) { return a.curve; },
          [](A& a, std::optional<engine::AnimationCurve> curve) { a.curve = std::move(curve); })
      .Field("updateTime", &A::updateTime)
      .Field("loopType", &A::loopType)
      .Field("hasFrom", &A::hasFrom)
      .Property("State", [](const A& a) { return a.State(); })
      .Method("Play", &A::Play, Params{})
      .Method("Stop", &A::Stop, Params{"reset"})
      .Method("Cancel", &A::Cancel, Params{"obj"})
      .Method("CallBack", &A::CallBack, Params{})
      .Method("CreatTween", &A::CreatTween, Params{})
      .Method("ResetObjectState", &A::ResetObjectState, Params{})
      .Method("ImmediatelyComplete", &A::ImmediatelyComplete, Params{})
      .Method("GetAnimationAllTime", &A::GetAnimationAllTime, Params{})
      .Method("StopProtection", &A::StopProtection, Params{"frame"})
      .Method("SetLoop", &A::SetLoop, Params{});
  // The dotted name places the enum under TweenAnimation, next to the State property whose values
  // it names.
  BindEnum<State>(s, "TweenAnimation.AnimationState",
                  {{"Init", State::Init}, {"Playing", State::Playing}, {"Complete", State::Complete}});

  // A delay has a target but no end values and no loop type in its constructor, so its second
  // argument is the delay itself and the third is the use flag.
  BindClass<TweenDelay>(s, "TweenDelay")
      .Base<A>()
      .Constructor<SceneObject*, float, bool>(Params{"target", "delay", "use"})
      .Field("delayTime", &TweenDelay::delayTime)
      .Field("timeCount", &TweenDelay::timeCount);
  // The two constructors share target and a first vector, and the third argument tells them apart.
  // With six arguments the vectors are from and to, as in (obj, a, b, 2, loop, true). With five,
  // as in (obj, b, 2, loop, true), the single vector is the destination and no start is given.
  BindClass<TweenMoveTo>(s, "TweenMoveTo")
      .Base<A>()
      .Constructor<SceneObject*, Vector3, Vector3, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "t", "loopType", "use"})
      .Constructor<SceneObject*, Vector3, float, TweenLoopType, bool>(Params{"target", "to", "t", "loopType", "use"})
      .Field("moveTo", &TweenMoveTo::moveTo)
      .Field("from", &TweenMoveTo::from)
      .Field("speed", &TweenMoveTo::speed)
      .Field("time", &TweenMoveTo::time);
  // Fields such as moveTo, from, speed and time come from TweenMoveTo through Base. Constructors
  // are not inherited, so both forms are declared again with the same argument order.
  BindClass<TweenMoveToLocal>(s, "TweenMoveToLocal")
      .Base<TweenMoveTo>()
      .Constructor<SceneObject*, Vector3, Vector3, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "t", "loopType", "use"})
      .Constructor<SceneObject*, Vector3, float, TweenLoopType, bool>(Params{"target", "to", "t", "loopType", "use"});
  // Scaling derives straight from TweenAnimation, not from TweenMoveTo, so it binds its own from,
  // speed and time. Its isfrom is a separate member from the hasFrom of the base, and setting one
  // does not set the other.
  BindClass<TweenScaleLocal>(s, "TweenScaleLocal")
      .Base<A>()
      .Constructor<SceneObject*, Vector3, Vector3, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "t", "loopType", "use"})
      .Constructor<SceneObject*, Vector3, float, TweenLoopType, bool>(Params{"target", "to", "t", "loopType", "use"})
      .Field("scaleTo", &TweenScaleLocal::scaleTo)
      .Field("from", &TweenScaleLocal::from)
      .Field("speed", &TweenScaleLocal::speed)
      .Field("time", &TweenScaleLocal::time)
      .Field("isfrom", &TweenScaleLocal::isfrom);
  // In the short constructor the vector is named v, while the field to read afterwards is called
  // to. Unlike the move and scale tweens, no speed field is bound here.
  BindClass<TweenRotateTo>(s, "TweenRotateTo")
      .Base<A>()
      .Constructor<SceneObject*, Vector3, Vector3, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "t", "loopType", "use"})
      .Constructor<SceneObject*, Vector3, float, TweenLoopType, bool>(Params{"target", "v", "t", "loopType", "use"})
      .Field("to", &TweenRotateTo::to)
      .Field("from", &TweenRotateTo::from)
      .Field("time", &TweenRotateTo::time);
  // Adds only its own constructors; to, from and time are the members of TweenRotateTo.
  BindClass<TweenRotateToLocal>(s, "TweenRotateToLocal")
      .Base<TweenRotateTo>()
      .Constructor<SceneObject*, Vector3, Vector3, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "t", "loopType", "use"})
      .Constructor<SceneObject*, Vector3, float, TweenLoopType, bool>(Params{"target", "v", "t", "loopType", "use"});
  // There is a single constructor, since a number has no object state to start from: both ends
  // must be given. The three floats follow each other as from, to, time, so swapping them still
  // binds without an error.
  BindClass<TweenValue>(s, "TweenValue")
      .Base<A>()
      .Constructor<SceneObject*, float, float, float, TweenLoopType, bool>(
          Params{"target", "from", "to", "time", "loopType", "use"})
      .Field("from", &TweenValue::from)
      .Field("to", &TweenValue::to)
      .Field("time", &TweenValue::time);
  // The callback comes second, ahead of the three floats, and receives a float. It is also bound
  // as the field call, so a script can replace it after construction, and curValue can be read at
  // any moment without waiting for a call.
  BindClass<TweenValueCallBcak>(s, "TweenValueCallBcak")
      .Base<A>()
      .Constructor<SceneObject*, Callback<float>, float, float, float, TweenLoopType, bool>(
          Params{"target", "call", "from", "to", "time", "loopType", "use"})
      .Field("call", &TweenValueCallBcak::call)
      .Field("from", &TweenValueCallBcak::from)
      .Field("to", &TweenValueCallBcak::to)
      .Field("time", &TweenValueCallBcak::time)
      .Field("curValue", &TweenValueCallBcak::curValue);
  // Has the same argument order as the float version, but both ends and the callback argument are
  // Color values, so a script applies the colour itself inside call.
  BindClass<TweenColorTo>(s, "TweenColorTo")
      .Base<A>()
      .Constructor<SceneObject*, Callback<Color>, Color, Color, float, TweenLoopType, bool>(
          Params{"target", "call", "from", "to", "time", "loopType", "use"})
      .Field("call", &TweenColorTo::call)
      .Field("from", &TweenColorTo::from)
      .Field("to", &TweenColorTo::to)
      .Field("time", &TweenColorTo::time);

  using P = TweenParameter;
  // The constructor takes nothing, so a script creates the record and then fills in fields. The
  // from and to ends exist three times, with the prefix v, f or c, beside a single type, and
  // actionFloat sits among the same fields.
  BindClass<P>(s, "TweenParameter")
      .Constructor<>(Params{})
      .Field("type", &P::type)
      .Field("delay", &P::delay)
      .Field("duration", &P::duration)
      .Field("loopType", &P::loopType)
      .Field("vFrom", &P::vFrom)
      .Field("vTo", &P::vTo)
      .Field("fFrom", &P::fFrom)
      .Field("fTo", &P::fTo)
      .Field("cFrom", &P::cFrom)
      .Field("cTo", &P::cTo)
      .Field("isAutoDestruction", &P::isAutoDestruction)
      .Field("actionFloat", &P::actionFloat);

  using U = UITweenAnimation;
  // The completion action can be given either as the argument of Play or separately through
  // setOnComplete. State and loop type are methods here, not properties as on TweenAnimation, so
  // scripts must call them with parentheses.
  BindClass<U>(s, "UITweenAnimation")
      .Base<engine::Component>()
      .Field("playOnEnable", &U::playOnEnable)
      .Field("uiTweenParameter", &U::uiTweenParameter)
      .Field("updateTime", &U::updateTime)
      .Method("Play", &U::Play, Params{"action"})
      .Method("ResetPlay", &U::ResetPlay, Params{})
      .Method("Reset", &U::Reset, Params{})
      .Method("Stop", &U::Stop, Params{})
      .Method("setOnComplete", &U::setOnComplete, Params{"action"})
      .Method("GetAnimationState", &U::GetAnimationState, Params{})
      .Method("GetAnimationLoopType", &U::GetAnimationLoopType, Params{})
      .Method("GetData", &U::GetData, Params{});
}

// Binds one flip-book component type. The counters live in SequenceFrameBase, and a pointer to
// such a member has the base as its class, so FlipBookField turns it into one usable for F. The
// spriteRenderer member is named through F itself, so every F must provide it along with Reset.
template <class F>
void BindFlipBook(LuaState& s, const std::string& name) {
  // BindClass of F depends on the template parameter, so Base needs the template keyword; without
  // it the compiler reads the angle bracket as a less-than sign.
  BindClass<F>(s, name)
      .template Base<engine::Component>()
      .Field("spriteRenderer", &F::spriteRenderer)
      .Field("loop", FlipBookField<F>(&SequenceFrameBase::loop))
      .Field("asset", FlipBookField<F>(&SequenceFrameBase::asset))
      .Field("rate", FlipBookField<F>(&SequenceFrameBase::rate))
      .Field("frameIndex", FlipBookField<F>(&SequenceFrameBase::frameIndex))
      .Field("allCount", FlipBookField<F>(&SequenceFrameBase::allCount))
      .Field("active", FlipBookField<F>(&SequenceFrameBase::active))
      .Field("scale", FlipBookField<F>(&SequenceFrameBase::scale))
      .Field("filter", FlipBookField<F>(&SequenceFrameBase::filter))
      .Method("Reset", &F::Reset, Params{});
}

// Binds the frame data, the two flip-books that play it and the remaining animation components.
// Two of the record types get a static New in place of a constructor, and the two differ in what
// New returns.
void BindFrameAnimation(LuaState& s) {
  using D = SequenceFrameData;
  // New returns a shared_ptr, so the script and a flip-book whose asset is set to the record can
  // own it together, and it lives until the last of them lets go.
  BindClass<D>(s, "SequenceFrameData")
      .Static(
          "New", [] { return std::make_shared<D>(); }, Params{})
      .Field("atlasName", &D::atlasName)
      .Field("prefixName", &D::prefixName)
      .Field("frameName", &D::frameName)
      .Field("frameRate", &D::frameRate)
      .Method("GetFrameName", &D::GetFrameName, Params{"index"});
  // Both instantiations give Lua the same member names, so a script can treat the two components
  // alike apart from the kind of spriteRenderer they hold.
  BindFlipBook<SequenceFrame>(s, "SequenceFrame");
  BindFlipBook<SequenceImageFrame>(s, "SequenceImageFrame");

  // No methods are bound: scripts configure the component purely through its three fields.
  BindClass<AnimationDelay>(s, "AnimationDelay")
      .Base<engine::Component>()
      .Field("m_waittime", &AnimationDelay::m_waittime)
      .Field("localScale", &AnimationDelay::localScale)
      .Field("isRealTime", &AnimationDelay::isRealTime);

  using G = GraphicAnimation;
  // New returns a plain value with default contents here, not a shared pointer as
  // SequenceFrameData does, so do not count on shared ownership.
  BindClass<G::Data>(s, "GraphicAnimation.Data")
      .Static(
          "New", [] { return G::Data{}; }, Params{})
      .Field("name", &G::Data::name)
      .Field("type", &G::Data::type)
      .Field("enable", &G::Data::enable);
  // Property is the name of a data member of GraphicAnimation, bound with Field; it is unrelated
  // to the binder's own Property call.
  BindClass<G>(s, "GraphicAnimation").Base<engine::Component>().Field("Property", &G::Property);

  using S = SpriteAnimation;
  // Writable properties go through setters such as SetNamePrefix and SetLoop, so an assignment in
  // Lua runs the component's code and does not merely store a value. The members frames and
  // isPlaying have no setter; playback is changed through Play, Pause and ResetToBeginning.
  BindClass<S>(s, "SpriteAnimation")
      .Base<engine::Component>()
      .Property("frames", &S::frames)
      .Property("framesPerSecond", &S::framesPerSecond, &S::SetFramesPerSecond)
      .Property("namePrefix", &S::namePrefix, &S::SetNamePrefix)
      .Property("loop", &S::loop, &S::SetLoop)
      .Property("isPlaying", &S::isPlaying)
      .Property("color", &S::color, &S::SetColor)
      .Method("Play", &S::Play, Params{})
      .Method("Pause", &S::Pause, Params{})
      .Method("ResetToBeginning", &S::ResetToBeginning, Params{})
      .Method("RebuildSpriteList", &S::RebuildSpriteList, Params{});
  BindEnum<S::SAType>(s, "SpriteAnimation.SAType", {{"Image", S::SAType::Image}, {"SPR", S::SAType::SPR}});
}

// Binds the camera rigs, the joystick and a few small movers. Several classes expose Instance
// through a function that is called on each read, so a script gets the current instance and not
// the one present when binding ran.
void BindCameras(LuaState& s) {
  using engine::Camera;
  using engine::Color;
  using engine::Component;
  using engine::Vector2;
  using engine::Vector3;
  using T = TargetCamera;
  // Most settings are plain fields, so writing one stores the number without running rig code.
  // Target is different: assigning it calls SetTarget. The height and width sizes have only
  // getters, and a script cannot assign them.
  BindClass<T>(s, "TargetCamera")
      .Base<Component>()
      .StaticProperty("Instance", [] { return T::Instance(); })
      .Field("MainCamera", &T::MainCamera)
      .Field("SceneCamera", &T::SceneCamera)
      .Field("angleUp", &T::angleUp)
      .Field("angleRight", &T::angleRight)
      .Field("distance", &T::distance)
      .Field("offset", &T::offset)
      .Field("fov", &T::fov)
      .Field("orthographic", &T::orthographic)
      .Field("orthographicSize", &T::orthographicSize)
      .Property("cameraHeightSize", &T::cameraHeightSize)
      .Property("cameraWidthSize", &T::cameraWidthSize)
      .Field("nearPlane", &T::nearPlane)
      .Field("farPlane", &T::farPlane)
      .Field("TransparencySortMode", &T::TransparencySortMode)
      .Field("TransparencySortAxis", &T::TransparencySortAxis)
      .Field("canMove", &T::canMove)
      .Field("lerpTime", &T::lerpTime)
      .Property("Target", &T::Target, &T::SetTarget)
      .Field("curve", &T::curve)
      .Field("cameraData", &T::cameraData)
      .Method(
          "BindLuaScript",
          [](T& rig, const std::string& luaScript) -> LuaValue {
            // The C++ method reports success as a bool, but the script wants the environment to
            // work with, so failure becomes nil and success becomes the table of the script just
            // bound. The environment is fetched after binding because it belongs to that script.
            if (!rig.BindLuaScript(luaScript)) return LuaValue();
            return LuaValue(motion_internal::ScriptEnvOf(rig));
          },
          Params{"luaScript"})
      .Method("UnBindLuaScript", &T::UnBindLuaScript, Params{})
      .Method(
          "GetsCameracriptEnv",
          [](const T& rig) -> LuaValue {
            // Without a valid environment the result is nil, so a script can test it directly
            // before indexing.
            LuaTable env = motion_internal::ScriptEnvOf(rig);
            return env.valid() ? LuaValue(env) : LuaValue();
          },
          Params{})
      .Method("SetDistance", &T::SetDistance, Params{"dis"})
      .Method("SetCameraOrthographic", &T::SetCameraOrthographic, Params{})
      .Method("UpdateTwoFIngerMove", &T::UpdateTwoFIngerMove, Params{"scale"})
      .Method("FinishTwoFingerMove", &T::FinishTwoFingerMove, Params{})
      .Method("GetCurve", &T::GetCurve, Params{"value"})
      .Property("CameraStack",
                [](const T& rig) -> std::optional<std::vector<Camera*>> {
                  // The stack is reached by pointer and may be null, so a missing stack has to be
                  // told apart from an empty one.
                  auto* stack = rig.CameraStack();
                  // No stack gives nil, whereas a stack without live cameras gives an empty list.
                  if (stack == nullptr) return std::nullopt;
                  std::vector<Camera*> cameras;
                  // Entries whose camera is gone are left out, so positions can shift: a stack of
                  // A, null, B becomes a list of two, with B at Lua index 2. The list is a fresh
                  // copy, and editing it in Lua does not change the rig's stack.
                  for (const auto& c : *stack)
                    if (c) cameras.push_back(c.get());
                  return cameras;
                })
      .Method(
          "PlanePoint",
          [](const T& rig) {
            // The corners are copied into a vector in their original order, since a list is the
            // form that crosses to Lua. Each call takes a new snapshot, so fetch it again after
            // the camera moves.
            const auto corners = rig.PlanePoint();
            return std::vector<Vector3>(corners.begin(), corners.end());
          },
          Params{})
      .Method("OnPointerClick", &T::OnPointerClick, Params{"eventData"})
      .Method("OnPointerDown", &T::OnPointerDown, Params{"eventData"})
      .Method("OnPointerUp", &T::OnPointerUp, Params{"eventData"})
      .Method("OnMove", &T::OnMove, Params{"eventData"});

  // The field fontCamera can be reassigned, while the Camera property is only a getter.
  BindClass<FontCamera>(s, "FontCamera")
      .Base<Component>()
      .StaticProperty("Instance", [] { return FontCamera::Instance(); })
      .Field("fontCamera", &FontCamera::fontCamera)
      .Property("Camera", &FontCamera::Camera);
  // Has no members of its own in Lua; registering it still gives scripts the type and the
  // Component members.
  BindClass<LookAtCamera>(s, "LookAtCamera").Base<Component>();
  BindClass<SceneUIRoot>(s, "SceneUIRoot")
      .Base<Component>()
      .StaticProperty("Instance", [] { return SceneUIRoot::Instance(); })
      .Field("canvas", &SceneUIRoot::canvas)
      .Method("SetParent", &SceneUIRoot::SetParent, Params{"child"});
  using V = VolumeProfileControl;
  // The volume can be assigned, but vComponent is read-only. Colour changes go through
  // SetVignetteColor, whose arguments carry the start, the end and the timing together.
  BindClass<V>(s, "VolumeProfileControl")
      .Base<Component>()
      .StaticProperty("Instance", [] { return V::Instance(); })
      .Field("sceneCamera", &V::sceneCamera)
      .Field("volume", &V::volume)
      .Property("vComponent", &V::vComponent)
      .Method("SetVignetteColor", &V::SetVignetteColor, Params{"from", "to", "times", "duration", "ease"});

  // The two event types differ in payload: JoyEventPress delivers two Vector2 values, background
  // position first and press position second, and JoyEventVector3 delivers one Vector3.
  lua::BindEvent<Vector2, Vector2>(s, "JoyEventPress", Params{"bgPos", "pressPosition"});
  lua::BindEvent<Vector3>(s, "JoyEventVector3");
  using VirtualJoystick::Joy;
  using VirtualJoystick::JoyField;
  // The properties _bgPos, _bJoy and _moveDir keep their underscored names in Lua but map to
  // getters without setters, so a script can observe the stick but not steer it by assignment.
  // Listeners are added and removed in pairs with AddMoveListener and SubMoveListener. The drag
  // handlers are callable too, which lets a script feed in pointer events itself.
  BindClass<Joy>(s, "VirtualJoystick.Joy")
      .Base<Component>()
      .Field("PointerDownEvent", &Joy::PointerDownEvent)
      .Field("DragEvent", &Joy::DragEvent)
      .Field("PointerUpEvent", &Joy::PointerUpEvent)
      .Field("OnMove", &Joy::OnMove)
      .Field("_bgRectTrans", &Joy::_bgRectTrans)
      .Field("_virtualJoystickAppearance", &Joy::_virtualJoystickAppearance)
      .Field("_rectField", &Joy::_rectField)
      .Property("_bgPos", &Joy::bgPos)
      .Property("_bJoy", &Joy::bJoy)
      .Property("_moveDir", &Joy::moveDir)
      .Method("AddMoveListener", &Joy::AddMoveListener, Params{"action"})
      .Method("SubMoveListener", &Joy::SubMoveListener, Params{"action"})
      .Method("OnBeginDrag", &Joy::OnBeginDrag, Params{"eventData"})
      .Method("OnDrag", &Joy::OnDrag, Params{"eventData"})
      .Method("OnEndDrag", &Joy::OnEndDrag, Params{"eventData"});
  // The links to the joystick, the rects and the canvas group are fields a script can wire up. The
  // three position properties are only getters.
  BindClass<JoyField>(s, "VirtualJoystick.JoyField")
      .Base<Component>()
      .Field("_virtualJoystick", &JoyField::_virtualJoystick)
      .Field("_bgRectTrans", &JoyField::_bgRectTrans)
      .Field("_handleRectTrans", &JoyField::_handleRectTrans)
      .Field("_canvasGroup", &JoyField::_canvasGroup)
      .Field("_hideAlpha", &JoyField::_hideAlpha)
      .Field("HandleAndBgMaxDistance", &JoyField::HandleAndBgMaxDistance)
      .Property("_bgDefaultPos", &JoyField::bgDefaultPos)
      .Property("BgPos", &JoyField::BgPos)
      .Property("HandlePos", &JoyField::HandlePos);
  // Begin is static and is given the animator, so scripts start a move without holding a MyMove
  // first.
  BindClass<MyMove>(s, "MyMove")
      .Base<Component>()
      .Static("Begin", &MyMove::Begin, Params{"animator", "curSpeed", "target", "time", "excessTime"})
      .Property("_accelerated", &MyMove::accelerated);
  // Begin has no callback parameter; the completion handler is the instance field
  // callWhenFinished.
  BindClass<MyRotate>(s, "MyRotate")
      .Base<Component>()
      .Field("callWhenFinished", &MyRotate::callWhenFinished)
      .Static("Begin", &MyRotate::Begin, Params{"obj", "to", "time"});
  BindClass<RotateAxis>(s, "RotateAxis").Base<Component>().Field("angle", &RotateAxis::angle);
}

}  // namespace

// The only function here visible outside this translation unit; the helpers sit in an anonymous
// namespace. A new family of classes has to be called from this body to reach Lua.
void BindMotion(LuaState& s) {
  BindTweenAnimations(s);
  BindFrameAnimation(s);
  BindCameras(s);
  using engine::Transform;
  using engine::Vector3;
  using PopFunc = IMovement::PopFunc;
  using M = IMovement;

  // State is cast to int on reading and back to the enum on writing, so scripts deal in the
  // numbers published in iMovementState below. Loop, Source, Speed and the others go through
  // accessor pairs, so an assignment runs the movement's own setter. In contrast, onUpdate and
  // assetName are plain fields.
  BindClass<M>(s, "IMovement")
      .Property(
          "State", [](const M& m) { return static_cast<int>(m.State); },
          [](M& m, int state) { m.State = static_cast<M::iMovementState>(state); })
      .Property("Loop", &M::GetLoop, &M::SetLoop)
      .Property("Source", &M::GetSource, &M::SetSource)
      .Property("Target", &M::GetTarget, &M::SetTarget)
      .Property("Speed", &M::GetSpeed, &M::SetSpeed)
      .Property("MoveTime", &M::GetMoveTime, &M::SetMoveTime)
      .Property("SFrom", &M::GetSFrom, &M::SetSFrom)
      .Property("STo", &M::GetSTo, &M::SetSTo)
      .Field("onUpdate", &M::onUpdate)
      .Field("assetName", &M::assetName)
      .Method("Return", &M::Return, Params{})
      .Method("OnDead", &M::OnDead, Params{});
  // Builds the name table by hand with plain integers, the same form the State property returns,
  // so a test such as m.State == IMovement.iMovementState.Dead compares number with number.
  LuaTable states = s.NewTable();
  states.RawSet("None", static_cast<int>(M::iMovementState::None));
  states.RawSet("Active", static_cast<int>(M::iMovementState::Active));
  states.RawSet("Dead", static_cast<int>(M::iMovementState::Dead));
  // Must follow the IMovement binding above, because it looks up the global that binding creates;
  // any earlier there would be no table to attach the names to.
  s.GetGlobal("IMovement").As<LuaTable>().RawSet("iMovementState", states);

  // The parameter lists are close but not interchangeable. Line, point, UI and Bezier movements
  // take a time, whereas follow and curve movements take a speed in the same place. The 2D forms
  // that accept flipY put it just before popFunc, which shifts the later arguments by one.
  // CreateLast stops at popFunc and has no sFrom or sTo.
  BindClass<IMovementMgr>(s, "IMovementMgr")
      .Static("CreateLine", &IMovementMgr::CreateLine,
              Params{"asset", "source", "target", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateLine2D", &IMovementMgr::CreateLine2D,
              Params{"asset", "source", "target", "time", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreatePoint", &IMovementMgr::CreatePoint,
              Params{"asset", "sPoint", "ePoint", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateUI", &IMovementMgr::CreateUI,
              Params{"asset", "source", "lStart", "lEnd", "time", "popFunc", "sFrom", "sTo"})
      .Static("CreateFollow", &IMovementMgr::CreateFollow,
              Params{"asset", "source", "target", "speed", "popFunc", "sFrom", "sTo"})
      .Static("CreateFollow2D", &IMovementMgr::CreateFollow2D,
              Params{"asset", "source", "target", "speed", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateCurve2D", &IMovementMgr::CreateCurve2D,
              Params{"asset", "source", "target", "speed", "curve", "flipY", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateCurve2DGroup",
          [](std::string asset, Transform* source, Transform* target, float speed, std::vector<std::string> curves,
             bool flipY, PopFunc popFunc, float sFrom, float sTo) {
            // Unlike the neighbouring Create wrappers, this one returns nothing, so a script gets
            // no handle to the group and must rely on popFunc. The curve names arrive as a Lua
            // list converted to a vector.
            IMovementMgr::CreateCurve2DGroup(asset, source, target, speed, curves, flipY, std::move(popFunc), sFrom,
                                             sTo);
          },
          Params{"asset", "source", "target", "speed", "curves", "flipY", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateBezier",
          [](std::string asset, Transform* source, Transform* target, float time, Vector3 cS, Vector3 cE,
             PopFunc popFunc, float sFrom, float sTo) {
            // The arguments are the lambda's own copies, so they can be passed on as named
            // variables where a reference is expected, and nothing flows back to the script's
            // values. The popFunc copy is not needed afterwards and is moved.
            return IMovementMgr::CreateBezier(asset, source, target, time, cS, cE, std::move(popFunc), sFrom, sTo);
          },
          Params{"asset", "source", "target", "time", "cS", "cE", "popFunc", "sFrom", "sTo"})
      .Static(
          "CreateBezier2D",
          [](std::string asset, Transform* source, Transform* target, float time, Vector3 control, bool flipY,
             PopFunc popFunc, float sFrom, float sTo) {
            // The 2D form takes one control point in place of cS and cE, followed by flipY;
            // otherwise it forwards in the same way.
            return IMovementMgr::CreateBezier2D(asset, source, target, time, control, flipY, std::move(popFunc), sFrom,
                                                sTo);
          },
          Params{"asset", "source", "target", "time", "control", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateNoMove2D", &IMovementMgr::CreateNoMove2D,
              Params{"asset", "source", "time", "flipY", "popFunc", "sFrom", "sTo"})
      .Static("CreateLast", &IMovementMgr::CreateLast, Params{"asset", "source", "popFunc"})
      .Static(
          "CreateLua",
          [](std::string asset, std::optional<LuaTable> args) {
            // Starts empty, so nil or an omitted table still creates the movement, just with no
            // values.
            ObjectArgs values;
            // Both checks are needed: the optional may be empty, and a table handle may exist
            // without referring to a table. With args {5, "a", true} the loop appends three values
            // in that order, each kept as a LuaValue whatever its type.
            if (args && args->valid())
              for (auto& value : args->ToList<LuaValue>()) values.emplace_back(std::move(value));
            // The values are only passed along for this call; the script's table is not handed
            // over itself.
            return IMovementMgr::CreateLua(asset, values);
          },
          Params{"asset", "args"})
      .Static("Recycle", &IMovementMgr::Recycle, Params{"movement"})
      .Static("RemoveDead", &IMovementMgr::RemoveDead, Params{"movement"})
      .Static("ClearAll", &IMovementMgr::ClearAll, Params{})
      .Static("GetMovementPool", &IMovementMgr::GetMovementPool, Params{"asset"})
      // It changes nothing, so the table is not even read.
      .Static(
          "SetPoolLimitDict", [](std::optional<LuaTable>) { IMovementMgr::SetPoolLimitDict({}); }, Params{"dict"})
      .Static(
          "Update", [] { IMovementMgr::Update(); }, Params{});
}

}  // namespace skiff
