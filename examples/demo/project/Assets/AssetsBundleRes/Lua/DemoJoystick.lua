-- The demo's joystick: a virtual joystick over the lobby, driven by pointer input the script
-- injects into the event system (a press, a drag 200 px to the right, a hold, the release), moves
-- a plain image, the lobby's character, by a fixed step for every move the joystick raises. Moves
-- come one a frame while the drag lasts, so the distance does not depend on the frames' length.

local DemoJoystick = {}

local kStep = 4
local kDrag = 200
local kHoldFrames = 10
local kFinger = 1

local function Child(parent, name, size)
  local object = SceneObject.Create(name, parent)
  local rect = object:AddComponent("RectTransform")
  rect.sizeDelta = Vector2.New(size, size)
  local image = object:AddComponent("Image")
  -- Only the touch area takes the pointer: what is drawn on it must not catch the press.
  image.raycastTarget = false
  return object, rect, image
end

-- Builds the joystick and the character on a canvas above the lobby; onDone runs after the report.
function DemoJoystick.Start(onDone)
  local root = SceneObject.Create("DemoJoystick", nil)
  root:AddComponent("RectTransform")
  local canvas = root:AddComponent("Canvas")
  canvas.sortingOrder = 100
  local area = SceneObject.Create("JoyArea", root)
  local areaRect = area:AddComponent("RectTransform")
  -- The lower left corner only: the lobby's card and chat link take injected input meanwhile.
  areaRect.anchorMin = Vector2.New(0, 0)
  areaRect.anchorMax = Vector2.New(0, 0)
  areaRect.pivot = Vector2.New(0, 0)
  areaRect.anchoredPosition = Vector2.New(0, 0)
  areaRect.sizeDelta = Vector2.New(480, 360)
  area:AddComponent("Image").color = Color.New(1, 1, 1, 0.01)
  local joy = area:AddComponent("VirtualJoystick.Joy")
  local field = area:AddComponent("VirtualJoystick.JoyField")
  local bg, bgRect = Child(area, "JoyBg", 160)
  local _, handleRect = Child(bg, "JoyHandle", 60)
  field._virtualJoystick = joy
  field._bgRectTrans = bgRect
  field._handleRectTrans = handleRect
  field._canvasGroup = area:AddComponent("CanvasGroup")
  joy._rectField = areaRect
  joy._virtualJoystickAppearance = field
  local hero = Child(root, "Hero", 48)
  local state = { frame = 0, moves = 0, joy = joy, hero = hero, root = root, onDone = onDone }
  joy:AddMoveListener(function(direction)
    state.moves = state.moves + 1
    state.direction = direction
    hero.transform.position = hero.transform.position + Vector3(direction.x, direction.y, 0) * kStep
  end)
  DemoJoystick.state = state
end

-- Polled each frame by the lobby procedure: the injected drag, then the report. The drag is a
-- touch of its own finger, so the lobby's other injected input (the card, the chat link) can run
-- at the same time.
function DemoJoystick.Update()
  local state = DemoJoystick.state
  if state == nil then return end
  local events = EventSystem.current
  if events == nil then
    DemoJoystick.state = nil
    RuntimeDebug.Log("demo: joystick: no event system to drive it")
    state.onDone()
    return
  end
  state.frame = state.frame + 1
  local centre = state.joy:GetComponent("RectTransform"):GetScreenRect().center
  if state.frame == 1 then
    state.from = state.hero.transform.position
    events:TouchDown(kFinger, centre.x, centre.y)
  elseif state.frame == 2 then
    events:TouchMove(kFinger, centre.x + kDrag, centre.y)
  elseif state.frame == 2 + kHoldFrames then
    events:TouchUp(kFinger, centre.x + kDrag, centre.y)
  elseif state.frame == 4 + kHoldFrames then
    DemoJoystick.state = nil
    local moved = state.hero.transform.position - state.from
    local direction = state.direction or Vector2.New(0, 0)
    RuntimeDebug.Log(string.format(
      "demo: joystick: a drag of %d px moved the character %.1f px (%d moves of direction (%.2f, %.2f))",
      kDrag, moved.magnitude, state.moves, direction.x, direction.y))
    Object.Destroy(state.root)
    state.onDone()
  end
end

return DemoJoystick
